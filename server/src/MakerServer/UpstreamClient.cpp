/*
 * Sends one request to an http or https upstream and turns the outcome into either the upstream's
 * reply or a failure with a status. sendUpstream parses the address and builds the target path. It
 * streams the request body out of a BodyPart and reads the answer through a receiver that enforces
 * the size cap and the deadline. It borrows a client from an UpstreamConnections pool keyed by
 * origin and settings, and gives it back unless the exchange was cut short. Without a shared pool
 * it uses one that lives only for the call. failureOf maps transport errors to 504 or 502.
 */
#include "MakerServer/UpstreamClient.hpp"

#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include <httplib.h>

namespace orvane::server {
namespace {

// Caps only the connection phase: with the default 30 s timeout a connect gets 10 s, while each
// read and write keeps the full 30 s.
constexpr auto kLongestConnect = std::chrono::milliseconds(10'000);
// Bounds the pool: eight distinct keys and 64 idle clients per key; past these, a returned client
// is dropped instead of kept.
constexpr std::size_t kMostKeptOrigins = 8;
constexpr std::size_t kMostIdlePerOrigin = 64;
constexpr std::size_t kUploadChunk = 64 * 1024;

bool isSuccessOfTransfer(httplib::Error error) {
    return error == httplib::Error::Success;
}

// A read or write error within 50 ms of the timeout counts as the timeout itself. With 30,000 ms,
// a read failing at 29,960 ms gives 504, and one failing after 1 s gives 502. A connect timeout is
// always 504.
HttpFailure failureOf(httplib::Error error, std::chrono::steady_clock::duration elapsed,
                      std::chrono::milliseconds timeout) {
    const bool outOfTime = error == httplib::Error::ConnectionTimeout ||
                           ((error == httplib::Error::Read || error == httplib::Error::Write) &&
                            elapsed >= timeout - std::chrono::milliseconds(50));
    if (outOfTime)
        return {504, "upstream service timed out"};
    return {502, "upstream service unreachable: " + httplib::to_string(error)};
}

}  // namespace

// Connections to the upstreams stay open between requests, so that a token costs no new
// connection (over https, no new handshake) while the upstream keeps it alive; the library opens
// a new one when the upstream has closed it. A request takes the most recently used idle client
// of its upstream, or a new one, and gives it back afterwards: no more connections are open than
// requests have been under way at once, and the busiest ones are reused first.

class UpstreamConnections {
  public:
    std::unique_ptr<httplib::Client> take(const std::string& origin,
                                          const UpstreamOptions& options) {
        // Clients are configured when made, so only clients with the same origin, timeout and CA
        // file may stand in for each other.
        const std::string key = keyOf(origin, options);
        {
            const std::lock_guard lock(mutex_);
            auto& idle = idle_[key];
            if (!idle.empty()) {
                // The back holds the client given back last, so the most recently used connection
                // is reused first.
                auto client = std::move(idle.back());
                idle.pop_back();
                return client;
            }
        }
        auto client = std::make_unique<httplib::Client>(origin);
        // Connecting waits at most min(timeout, 10 s); keep-alive lets later requests reuse the
        // socket.
        client->set_connection_timeout(std::min(options.timeout, kLongestConnect));
        client->set_read_timeout(options.timeout);
        client->set_write_timeout(options.timeout);
        client->set_keep_alive(true);
        client->set_tcp_nodelay(true);
        if (!options.caCertFile.empty())
            client->set_ca_cert_path(options.caCertFile);
        return client;
    }

    void giveBack(const std::string& origin, const UpstreamOptions& options,
                  std::unique_ptr<httplib::Client> client) {
        const std::string key = keyOf(origin, options);
        const std::lock_guard lock(mutex_);
        // Presigned upload addresses may name many hosts: the set stays small.
        if (idle_.size() >= kMostKeptOrigins && idle_.find(key) == idle_.end())
            idle_.clear();
        auto& idle = idle_[key];
        // When the list is full, the returned client is not kept and is destroyed with its
        // connection.
        if (idle.size() < kMostIdlePerOrigin)
            idle.push_back(std::move(client));
    }

  private:
    static std::string keyOf(const std::string& origin, const UpstreamOptions& options) {
        // Newlines separate the parts; the origin cannot contain one because the parser rejects
        // whitespace.
        return origin + '\n' + std::to_string(options.timeout.count()) + '\n' + options.caCertFile;
    }

    std::mutex mutex_;
    std::map<std::string, std::vector<std::unique_ptr<httplib::Client>>> idle_;
};

std::shared_ptr<UpstreamConnections> makeUpstreamConnections() {
    return std::make_shared<UpstreamConnections>();
}

Result<UpstreamAddress, std::string> parseUpstreamAddress(const std::string& url) {
    const std::string invalid = "not a usable http/https address: \"" + url + "\"";
    const auto schemeEnd = url.find("://");
    if (schemeEnd == std::string::npos)
        return invalid;
    const std::string scheme = url.substr(0, schemeEnd);
    if (scheme != "http" && scheme != "https")
        return invalid;
    const auto pathStart = url.find('/', schemeEnd + 3);
    // With no path, pathStart is npos and substr takes the rest of the url.
    const std::string authority = url.substr(schemeEnd + 3, pathStart - (schemeEnd + 3));
    std::string path = pathStart == std::string::npos ? "" : url.substr(pathStart);
    if (authority.empty() || authority.find('@') != std::string::npos ||
        url.find_first_of("?# \t\r\n") != std::string::npos || authority.front() == ':')
        return invalid;
    // Trailing slashes are dropped so that the prefix followed by a request path never holds a
    // double slash.
    while (!path.empty() && path.back() == '/')
        path.pop_back();
    return UpstreamAddress{scheme + "://" + authority, path};
}

Result<HttpReply, HttpFailure> sendUpstream(const UpstreamRequest& request,
                                            const UpstreamOptions& options) {
    // The query is cut off first because the parser rejects '?', and it is put back on the target
    // below.
    auto address = parseUpstreamAddress(request.url.substr(0, request.url.find('?')));
    if (!address)
        return HttpFailure{502, "upstream address " + address.error()};
    std::string target = address.value().pathPrefix;
    if (const auto query = request.url.find('?'); query != std::string::npos)
        target += request.url.substr(query);
    // An upstream with no path and the query "?x=1" gives the target "/?x=1"; with neither, the
    // target is "/".
    if (target.empty() || target.front() != '/')
        target.insert(0, "/");

    httplib::Headers headers;
    for (const auto& [name, value] : request.headers)
        headers.emplace(name, value);

    const BodyPart& body = request.body;
    httplib::Request outgoing;
    outgoing.method = request.method;
    outgoing.path = target;
    outgoing.headers = headers;
    if (request.method != "GET") {
        if (!request.contentType.empty())
            outgoing.set_header("Content-Type", request.contentType);
        outgoing.content_length_ = static_cast<std::size_t>(body.size());
        // Each call reads at most 64 KiB from the BodyPart at the offset asked for; a failed or
        // empty read stops the upload. body is held by reference, which stays valid because send
        // returns within this call.
        outgoing.content_provider_ = [&body](std::size_t offset, std::size_t length,
                                             httplib::DataSink& sink) {
            std::vector<char> chunk(std::min(length, kUploadChunk));
            auto read = body.readAt(offset, chunk.data(), chunk.size());
            return read && read.value() > 0 && sink.write(chunk.data(), read.value());
        };
    }
    const auto started = std::chrono::steady_clock::now();
    std::string answer;
    bool tooLong = false;
    bool late = false;
    // The deadline is checked only when answer bytes arrive, so an upstream that sends nothing is
    // bounded by the read timeout instead. An answer of exactly maxAnswerBytes is accepted; one
    // byte more is refused.
    outgoing.content_receiver = [&](const char* data, std::size_t length, std::uint64_t,
                                    std::uint64_t) {
        tooLong = answer.size() + length > options.maxAnswerBytes;
        late = std::chrono::steady_clock::now() - started > options.deadline;
        if (tooLong || late)
            return false;
        answer.append(data, length);
        return true;
    };

    const std::string& origin = address.value().origin;
    // Without a shared pool, the client goes back into this local one and is destroyed on return,
    // so each call opens a new connection.
    UpstreamConnections fresh;
    UpstreamConnections& connections = options.connections ? *options.connections : fresh;
    std::unique_ptr<httplib::Client> kept = connections.take(origin, options);
    httplib::Response response;
    httplib::Error error = httplib::Error::Success;
    const bool sent = kept->send(outgoing, response, error);
    // A client whose exchange was cut short holds a connection in an unknown state.
    if (sent || !(tooLong || late))
        connections.giveBack(origin, options, std::move(kept));
    // The flags are checked before the transfer error: a refusing receiver makes send fail too,
    // and that error would otherwise be reported as 502 unreachable.
    if (tooLong)
        return HttpFailure{502, options.answerTooLongText};
    if (late)
        return HttpFailure{504, "upstream service timed out"};
    if (!sent || !isSuccessOfTransfer(error))
        return failureOf(error, std::chrono::steady_clock::now() - started, options.timeout);
    // The receiver normally collects the body; response.body is used only when it collected
    // nothing.
    return HttpReply{response.status, answer.empty() ? response.body : answer,
                     response.get_header_value("Content-Type"),
                     response.get_header_value("Retry-After")};
}

}  // namespace orvane::server
