#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "MakerServer/HttpReply.hpp"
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
    std::string_view body;  // not owned: it outlives the call
    std::string contentType;
};

struct UpstreamOptions {
    std::chrono::milliseconds timeout{30'000};  // connecting, and each read and write
    std::string caCertFile;                     // empty: the system's trusted roots
};

// Sends one request and returns whatever status the upstream answered. A request that got no
// answer fails with 504 when it ran out of time and 502 otherwise; the text never holds the
// request's headers.
Result<HttpReply, HttpFailure> sendUpstream(const UpstreamRequest& request,
                                            const UpstreamOptions& options);

}  // namespace orvane::server
