/*
 * Formats one finished request as a single space-separated log line, and supplies a sink that
 * writes those lines to standard error from any thread.
 */
#include "MakerServer/RequestLog.hpp"

#include <cctype>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace orvane::server {
namespace {

// Control characters of a client's path would let it forge log lines.
std::string printable(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Spaces also become '?', so every field stays one word; e.g. path "/a b" is logged as
        // "/a?b".
        out += (byte < 0x20 || byte == 0x7f || byte == ' ') ? '?' : c;
    }
    return out;
}

}  // namespace

std::string requestLogLine(const LoggedRequest& request, std::chrono::system_clock::time_point at) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(at);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return std::string(stamp) + " " + printable(request.remoteAddress) + " " +
           printable(request.method) + " " + printable(request.path) + " " +
           std::to_string(request.status) + " " + std::to_string(request.bodyBytes) + " " +
           std::to_string(request.duration.count()) + "ms";
}

LogSink standardErrorSink() {
    return [](const std::string& line) {
        // Static inside the lambda, so every sink this function returns shares one lock. The line
        // gets its newline before locking and goes out in a single fwrite.
        static std::mutex mutex;
        const std::string whole = line + "\n";
        const std::lock_guard lock(mutex);
        std::fwrite(whole.data(), 1, whole.size(), stderr);
        std::fflush(stderr);
    };
}

}  // namespace orvane::server
