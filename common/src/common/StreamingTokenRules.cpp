/*
 * Validates a requested token lifetime and an API key, and builds the service's token request
 * target.
 */
#include "common/StreamingTokenRules.hpp"

#include <algorithm>

namespace orvane::streaming_token {

std::optional<int> lifetimeOf(std::string_view text) {
    // Three digits hold every lifetime in range; a longer text is out of range or padded.
    if (text.empty() || text.size() > 3 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    // Example: "060" passes the length check and reads as 60, while "0" reads as 0 and fails the
    // range check.
    int seconds = 0;
    for (const char c : text)
        seconds = seconds * 10 + (c - '0');
    if (seconds < kShortestLifetimeSeconds || seconds > kLongestLifetimeSeconds)
        return std::nullopt;
    return seconds;
}

bool isUsableApiKey(std::string_view key) {
    // Non-ASCII bytes pass; only C0 controls and DEL are refused.
    return !key.empty() && std::none_of(key.begin(), key.end(),
                                        [](unsigned char c) { return c < 0x20 || c == 0x7f; });
}

std::string serviceRequestTarget(int lifetimeSeconds) {
    // Example: 60 gives "/v3/token?expires_in_seconds=60".
    return std::string(kServicePath) + "?" + std::string(kLifetimeParameter) + "=" +
           std::to_string(lifetimeSeconds);
}

}  // namespace orvane::streaming_token
