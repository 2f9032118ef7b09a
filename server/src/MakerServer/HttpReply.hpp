#pragma once

#include <string>

namespace orvane::server {

// An answer of the server to one request, built by the handlers apart from the HTTP library.
struct HttpReply {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
};

// A failure on the way to an answer: the status to answer with and its text.
struct HttpFailure {
    int status = 502;
    std::string text;
};

inline HttpReply replyOf(const HttpFailure& failure) {
    return HttpReply{failure.status, failure.text, "text/plain; charset=utf-8"};
}

}  // namespace orvane::server
