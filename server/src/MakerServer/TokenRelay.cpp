/*
 * Fetches a short-lived streaming token on a caller's behalf. relay checks the caller's key and
 * requested lifetime locally, then forwards one GET to the token service with the key as
 * Authorization, and returns the service's answer.
 */
#include "MakerServer/TokenRelay.hpp"

#include <algorithm>

#include "common/StreamingTokenRules.hpp"

namespace orvane::server {
namespace {

// A token answer that is too long, or that takes longer than one read may, is not waited for.
UpstreamOptions tokenOptions(UpstreamOptions options) {
    options.maxAnswerBytes = streaming_token::kMaxAnswerBytes;
    options.answerTooLongText = std::string(streaming_token::kAnswerTooLargeText);
    // E.g. a 60 s deadline with a 30 s timeout becomes 30 s, so the whole exchange ends within one
    // read's limit.
    options.deadline = std::min(options.deadline, options.timeout);
    return options;
}

}  // namespace

TokenRelay::TokenRelay(std::string serviceUrl, UpstreamOptions options)
    : serviceUrl_(std::move(serviceUrl)), options_(tokenOptions(std::move(options))) {}

HttpReply TokenRelay::relay(const std::string& apiKey, const std::string& lifetime) const {
    namespace rules = streaming_token;
    if (!rules::isUsableApiKey(apiKey))
        return replyOf({401, std::string(rules::kMissingKeyText)});
    const auto seconds = rules::lifetimeOf(lifetime);
    if (!seconds)
        return replyOf({400, std::string(rules::kLifetimeText)});

    UpstreamRequest request{"GET",
                            serviceUrl_ + rules::serviceRequestTarget(*seconds),
                            {{"Authorization", apiKey}},
                            {},
                            {}};
    auto answer = sendUpstream(request, options_);
    if (!answer)
        return replyOf(answer.error());
    HttpReply reply = std::move(answer.value());
    // Filled in only when the upstream gave no Content-Type; a given one is passed through.
    if (reply.contentType.empty())
        reply.contentType = "application/json";
    return reply;
}

}  // namespace orvane::server
