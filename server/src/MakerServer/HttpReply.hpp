#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace orvane::server {

// An answer of the server to one request, built by the handlers apart from the HTTP library.
struct HttpReply {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    std::string retryAfter{};  // the Retry-After header of an upstream's answer; empty when none
};

// A failure on the way to an answer: the status to answer with and its text.
struct HttpFailure {
    int status = 502;
    std::string text;
};

// A refusal or failure as the services answer theirs: {"error": text}.
inline HttpReply replyOf(const HttpFailure& failure) {
    return HttpReply{failure.status, nlohmann::json{{"error", failure.text}}.dump(
                                         -1, ' ', false, nlohmann::json::error_handler_t::replace)};
}

}  // namespace orvane::server
