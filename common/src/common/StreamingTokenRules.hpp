#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The rules of the streaming-token relay, one set for the desktop host (its page scheme) and the
// maker's server (a page in a browser): the page asks under its own origin with its own API key,
// and the relay asks the streaming service's token endpoint for it.
namespace orvane::streaming_token {

// Where the page asks, under its own origin.
inline constexpr std::string_view kPagePath = "/assemblyai-streaming/v3/token";
// The streaming service's token endpoint, on the streaming interface's host over http(s).
inline constexpr std::string_view kServicePath = "/v3/token";
// The query parameter that carries a token's lifetime, both to the relay and to the service.
inline constexpr std::string_view kLifetimeParameter = "expires_in_seconds";

// The service issues tokens that last 1 to 600 seconds.
inline constexpr int kShortestLifetimeSeconds = 1;
inline constexpr int kLongestLifetimeSeconds = 600;

// How long the service may take to answer (connecting, and each read and write).
inline constexpr int kServiceTimeoutMs = 30'000;
// How long the whole exchange with the service may take, however slowly its answer arrives.
inline constexpr int kServiceDeadlineMs = 15'000;
// A token answer is a few hundred bytes; more is not a token answer.
inline constexpr std::size_t kMaxAnswerBytes = 64 * 1024;

inline constexpr std::string_view kMissingKeyText =
    "Authorization header with the API key is required";
inline constexpr std::string_view kLifetimeText =
    "expires_in_seconds must be a whole number from 1 to 600";
inline constexpr std::string_view kAnswerTooLargeText = "The token service's answer is too large";

// The lifetime the caller asked for, if the text is a whole number (digits only) within the
// service's range.
std::optional<int> lifetimeOf(std::string_view text);

// Whether the caller's key can be passed on in a header: not empty, no control characters.
bool isUsableApiKey(std::string_view key);

// The path and query of the service's token request for `lifetimeSeconds`.
std::string serviceRequestTarget(int lifetimeSeconds);

}  // namespace orvane::streaming_token
