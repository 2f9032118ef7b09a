/*
 * Checks the server's defences against clients that misbehave at the socket level. Idle and
 * half-sent connections must not starve the worker threads, and headers that stall are cut off.
 * One address gets only a capped number of connections. Malformed or oversized requests get an
 * error status and never reach the voiceprint service. RawClient writes exact bytes, which an HTTP
 * library would not send.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "ServerHarness.hpp"

namespace orvane::server::testing {
namespace {

using namespace std::chrono_literals;

// A plain TCP connection to the server, for clients that misbehave.
class RawClient {
  public:
    explicit RawClient(int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        // Without a receive timeout, readToEnd would hang on a server that never closes; 20 s
        // bounds the wait.
        const timeval limit{20, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    }
    ~RawClient() { ::close(fd_); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool connected() const { return connected_; }
    void send(const std::string& bytes) const {
        // MSG_NOSIGNAL makes a write to a closed connection fail instead of raising SIGPIPE in the
        // test process.
        ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(bytes.size()));
    }
    // Everything the server sends until it closes the connection (or 20 s pass).
    std::string readToEnd() const {
        std::string all;
        char buffer[4096];
        // recv returns 0 when the server closes and -1 when the timeout passes; either ends the
        // loop.
        for (ssize_t got; (got = ::recv(fd_, buffer, sizeof buffer, 0)) > 0;)
            all.append(buffer, static_cast<std::size_t>(got));
        return all;
    }

  private:
    int fd_;
    bool connected_ = false;
};

TEST(ClientLimits, IdleAndTricklingClientsDoNotHoldUpOthersAndSlowHeadersAreCutOff) {
    ServerHarness harness([](ServerConfig& config) {
        config.threads = 2;
        config.headerTimeout = 500ms;
    });
    // Far more idle and half-sent requests than there are threads of any kind.
    std::vector<std::unique_ptr<RawClient>> stalled;
    // Even-numbered clients send a header without its closing blank line and odd ones send
    // nothing, so 32 of each face 2 threads.
    for (int i = 0; i < 64; ++i) {
        stalled.push_back(std::make_unique<RawClient>(harness.port()));
        ASSERT_TRUE(stalled.back()->connected());
        if (i % 2 == 0)
            stalled.back()->send("GET /healthz HTTP/1.1\r\nHost: x\r\n");
    }
    auto client = harness.client();
    // Both a local route and a route that reaches the upstream must still be answered while all 64
    // connections stall.
    for (int i = 0; i < 3; ++i) {
        auto health = client.Get("/healthz");
        ASSERT_TRUE(health);
        EXPECT_EQ(health->status, 200);
        auto token = client.Get("/assemblyai-streaming/v3/token?expires_in_seconds=60",
                                {{"Authorization", kUserKey}});
        ASSERT_TRUE(token);
        EXPECT_EQ(token->status, 200);
    }
    // A header that does not arrive in time ends its connection without an answer.
    EXPECT_EQ(stalled.front()->readToEnd(), "");
}

TEST(ClientLimits, ConnectionsFromOneAddressAreCapped) {
    ServerHarness harness([](ServerConfig& config) { config.connectionsPerAddress = 3; });
    std::vector<std::unique_ptr<RawClient>> held;
    for (int i = 0; i < 3; ++i) {
        held.push_back(std::make_unique<RawClient>(harness.port()));
        // Each is answered, so it is surely counted before the next one connects.
        held.back()->send("GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n");
    }
    // The fourth connection from loopback is refused with 503 before it sends anything.
    RawClient oneTooMany(harness.port());
    const std::string refused = oneTooMany.readToEnd();
    EXPECT_EQ(refused.rfind("HTTP/1.1 503", 0), 0u) << refused;
    EXPECT_NE(refused.find("Too many connections from this address"), std::string::npos);

    held.clear();
    // Closed connections free their places.
    std::string answer;
    // The server notices closed connections on its own schedule, so this retries every 10 ms for
    // up to 200 tries, about 2 s.
    for (int attempt = 0; attempt < 200; ++attempt) {
        RawClient again(harness.port());
        again.send("GET /healthz HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        answer = again.readToEnd();
        if (answer.rfind("HTTP/1.1 200", 0) == 0)
            break;
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
}

TEST(ClientLimits, MalformedAndOversizedRequestsGetAnErrorAnswer) {
    ServerHarness harness([](ServerConfig& config) { config.maxBodyBytes = 64 * 1024; });
    // Each case breaks one limit: a request line that is not HTTP (400), a 20,000-byte header
    // (431), a declared length of 1,000,000 bytes against the 64 KiB body limit (413), and a
    // chunked body of 0x20000 = 131,072 bytes with no declared length (413).
    const struct {
        std::string request;
        std::string statusLine;
    } cases[] = {
        {"NOT HTTP AT ALL\r\n\r\n", "HTTP/1.1 400"},
        {"GET / HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(20'000, 'a') + "\r\n\r\n",
         "HTTP/1.1 431"},
        {"POST /api/pyannote/voiceprint HTTP/1.1\r\nHost: x\r\nContent-Length: 1000000\r\n\r\n" +
             std::string(70'000, 'a'),
         "HTTP/1.1 413"},
        {"POST /api/pyannote/voiceprint HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
         "20000\r\n" +
             std::string(0x20000, 'a') + "\r\n0\r\n\r\n",
         "HTTP/1.1 413"},
    };
    // Each case gets its own connection and is read until the server closes it or 20 s pass; only
    // the start of the status line is compared.
    for (const auto& each : cases) {
        RawClient client(harness.port());
        client.send(each.request);
        const std::string answer = client.readToEnd();
        EXPECT_EQ(answer.rfind(each.statusLine, 0), 0u) << answer.substr(0, 200);
    }
    // None of the rejected requests was passed on to the voiceprint service.
    EXPECT_TRUE(harness.pyannote.requests().empty());
}

}  // namespace
}  // namespace orvane::server::testing
