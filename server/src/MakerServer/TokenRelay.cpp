#include "MakerServer/TokenRelay.hpp"

#include <algorithm>
#include <cctype>

namespace orvane::server {
namespace {

// The streaming service issues tokens for 1 to 600 seconds.
constexpr int kLongestLifetime = 600;

bool isLifetime(const std::string& text) {
    if (text.empty() || text.size() > 3 ||
        !std::all_of(text.begin(), text.end(),
                     [](unsigned char c) { return std::isdigit(c) != 0; }))
        return false;
    const int seconds = std::stoi(text);
    return seconds >= 1 && seconds <= kLongestLifetime;
}

bool isHeaderSafe(const std::string& value) {
    return std::none_of(value.begin(), value.end(),
                        [](unsigned char c) { return c < 0x20 || c == 0x7f; });
}

}  // namespace

TokenRelay::TokenRelay(std::string serviceUrl, UpstreamOptions options)
    : serviceUrl_(std::move(serviceUrl)), options_(std::move(options)) {}

HttpReply TokenRelay::relay(const std::string& apiKey, const std::string& lifetime) const {
    if (apiKey.empty() || !isHeaderSafe(apiKey))
        return replyOf({401, "Authorization header with the API key is required"});
    if (!isLifetime(lifetime))
        return replyOf({400, "expires_in_seconds must be a whole number from 1 to 600"});

    UpstreamRequest request{"GET",
                            serviceUrl_ + "/v3/token?expires_in_seconds=" + lifetime,
                            {{"Authorization", apiKey}},
                            {},
                            {}};
    auto answer = sendUpstream(request, options_);
    if (!answer)
        return replyOf(answer.error());
    HttpReply reply = std::move(answer.value());
    if (reply.contentType.empty())
        reply.contentType = "application/json";
    return reply;
}

}  // namespace orvane::server
