/*
 * Checks sendUpstream and parseUpstreamAddress against a local TestHttpServer. One test reuses a
 * shared connection set, and each answer records the client's port to show whether a socket was
 * reused. Another gives up on answers over the byte limit or past the deadline, with 502 and 504.
 * The last accepts only absolute http and https addresses and splits off their path.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "MakerServer/UpstreamClient.hpp"
#include "TestHttpServer.hpp"

namespace orvane::server::testing {
namespace {

using namespace std::chrono_literals;

TEST(UpstreamClient, KeepsTheConnectionOpenAndOpensANewOneAfterTheUpstreamClosedIt) {
    TestHttpServer upstream;
    std::mutex mutex;
    std::vector<int> clientPorts;
    // The upstream closes idle connections after 1 s.
    upstream.routes().set_keep_alive_timeout(1);
    upstream.routes().Get("/port",
                          [&](const httplib::Request& request, httplib::Response& response) {
                              const std::lock_guard lock(mutex);
                              // The client's source port shows which TCP connection carried each
                              // request.
                              clientPorts.push_back(request.remote_port);
                              response.set_content("ok", "text/plain");
                          });
    upstream.start();

    UpstreamOptions options;
    options.timeout = 2'000ms;
    // The shared connection set lives in options and serves all three sends, which is how the test
    // expects the second send to reuse the first's socket.
    options.connections = makeUpstreamConnections();
    const auto send = [&] {
        return sendUpstream({"GET", upstream.url() + "/port", {}, {}, {}}, options);
    };
    for (int i = 0; i < 2; ++i) {
        auto reply = send();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply.value().body, "ok");
    }
    // The upstream drops the idle connection after its keep-alive time.
    std::this_thread::sleep_for(1'600ms);
    auto afterClose = send();
    // The send must still succeed on a new connection rather than fail on the stale one.
    ASSERT_TRUE(afterClose) << afterClose.error().text;
    EXPECT_EQ(afterClose.value().status, 200);

    const std::lock_guard lock(mutex);
    ASSERT_EQ(clientPorts.size(), 3u);
    EXPECT_EQ(clientPorts[0], clientPorts[1]);
    // The first two ports match because the socket was reused, and the third differs because a new
    // connection was opened.
    EXPECT_NE(clientPorts[1], clientPorts[2]);
}

TEST(UpstreamClient, AnAnswerTooLongOrTooSlowIsGivenUp) {
    TestHttpServer upstream;
    upstream.routes().Get("/long", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(std::string(100'000, 'x'), "text/plain");
    });
    // Each piece arrives well within the read timeout, the whole answer never in time.
    upstream.routes().Get("/dribble", [](const httplib::Request&, httplib::Response& response) {
        // The content arrives 10 bytes every 50 ms until offset reaches 10 000, which takes about
        // 50 s. Each gap stays well under the 2 s timeout, but the 400 ms deadline ends the wait
        // after about 8 pieces.
        response.set_chunked_content_provider(
            "text/plain", [](std::size_t offset, httplib::DataSink& sink) {
                std::this_thread::sleep_for(50ms);
                return offset < 10'000 && sink.write("abcdefghij", 10);
            });
    });
    upstream.routes().Get("/short", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("ok", "text/plain");
    });
    upstream.start();

    UpstreamOptions options;
    options.timeout = 2'000ms;
    options.deadline = 400ms;
    // The 100 000-byte answer exceeds 65 536 bytes, so it is refused with 502.
    options.maxAnswerBytes = 64 * 1024;
    const struct {
        std::string path;
        int status;  // 0: answered
    } cases[] = {{"/long", 502}, {"/dribble", 504}, {"/short", 0}};
    for (const auto& each : cases) {
        auto reply = sendUpstream({"GET", upstream.url() + each.path, {}, {}, {}}, options);
        if (each.status == 0) {
            ASSERT_TRUE(reply) << reply.error().text;
            EXPECT_EQ(reply.value().body, "ok");
            continue;
        }
        ASSERT_FALSE(reply) << each.path;
        EXPECT_EQ(reply.error().status, each.status) << each.path;
    }
}

TEST(UpstreamClient, AcceptsOnlyAbsoluteHttpAddressesAndSplitsOffTheirPath) {
    auto address = parseUpstreamAddress("https://api.example.com:8443/base/");
    ASSERT_TRUE(address);
    EXPECT_EQ(address.value().origin, "https://api.example.com:8443");
    // The trailing slash is dropped from the path prefix.
    EXPECT_EQ(address.value().pathPrefix, "/base");
    // Refused: a missing scheme, a non-http scheme, no host, user info, a query, a fragment, and
    // an empty host before a port.
    for (const std::string bad : {"api.example.com", "ftp://host", "https://", "https://u:p@host",
                                  "https://host/?q=1", "https://host/#x", "http://:80"}) {
        EXPECT_FALSE(parseUpstreamAddress(bad)) << bad;
    }
}

}  // namespace
}  // namespace orvane::server::testing
