#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

namespace orvane::server {

// Where log lines go (standard error in the program, a buffer in tests).
using LogSink = std::function<void(const std::string& line)>;

struct LoggedRequest {
    std::string remoteAddress;
    std::string method;
    std::string path;  // without the query: only the path is ever logged
    int status = 0;
    std::size_t bodyBytes = 0;
    std::chrono::milliseconds duration{0};
};

// One line per request: UTC time, client, method, path, status, answer size, duration. Headers,
// queries and bodies are never part of it, so keys cannot reach the log.
std::string requestLogLine(const LoggedRequest& request, std::chrono::system_clock::time_point at);

// Writes whole lines to standard error, one write per line.
LogSink standardErrorSink();

}  // namespace orvane::server
