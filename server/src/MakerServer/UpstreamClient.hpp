#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "MakerServer/HttpReply.hpp"
#include "MakerServer/RequestBody.hpp"
#include "common/Result.hpp"

namespace orvane::server {

// An upstream base address split into what a connection needs and the path put before every
// request path ("https://api.example.com/base" → "https://api.example.com" and "/base").
struct UpstreamAddress {
    std::string origin;
    std::string pathPrefix;
};

// Accepts absolute http and https addresses with a host and no query, fragment or user name.
Result<UpstreamAddress, std::string> parseUpstreamAddress(const std::string& url);

struct UpstreamRequest {
    std::string method;  // "GET", "POST" or "PUT"
    std::string url;     // absolute
    std::vector<std::pair<std::string, std::string>> headers;
    BodyPart body;  // sent piece by piece: a large body is never held in memory whole
    std::string contentType;
};

// Kept-alive connections to the upstreams, shared by the requests of one server; closed when the
// last holder lets go.
class UpstreamConnections;
std::shared_ptr<UpstreamConnections> makeUpstreamConnections();

struct UpstreamOptions {
    std::chrono::milliseconds timeout{30'000};         // connecting, and each read and write
    std::string caCertFile;                            // empty: the system's trusted roots
    std::chrono::milliseconds deadline{120'000};       // the whole exchange, answer included
    std::size_t maxAnswerBytes = 16u * 1024u * 1024u;  // a longer answer is not read on
    std::string answerTooLongText = "upstream answer too long";  // the 502's text then
    std::shared_ptr<UpstreamConnections> connections;  // none: a new connection per request
};

// Sends one request and returns whatever status the upstream answered. The answer is read as it
// arrives and given up once longer than maxAnswerBytes (502) or past the deadline (504). A
// request that got no answer fails with 504 when it ran out of time and 502 otherwise; the text
// never holds the request's headers.
Result<HttpReply, HttpFailure> sendUpstream(const UpstreamRequest& request,
                                            const UpstreamOptions& options);

}  // namespace orvane::server
