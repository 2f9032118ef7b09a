#include "ControlInput.hpp"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <string>

namespace orvane::tapcorder {
namespace {

bool isBlank(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

}  // namespace

bool isStopLine(std::string_view line) {
    if (!line.empty() && line.back() == '\n')
        line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    while (!line.empty() && isBlank(line.front()))
        line.remove_prefix(1);
    while (!line.empty() && isBlank(line.back()))
        line.remove_suffix(1);
    return line == "stop";
}

void readControlInput(int fd, StopFlag& flag) {
    std::string pending;
    char chunk[512];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;  // end of input (or an unreadable input) stops the recording too
        pending.append(chunk, static_cast<std::size_t>(got));
        std::size_t lineEnd;
        bool stop = false;
        while ((lineEnd = pending.find('\n')) != std::string::npos) {
            stop = stop || isStopLine(std::string_view(pending).substr(0, lineEnd + 1));
            pending.erase(0, lineEnd + 1);
        }
        if (stop)
            break;
        if (pending.size() > 64 * 1024)
            pending.clear();  // a line that long is no control line
    }
    flag.set();
}

}  // namespace orvane::tapcorder
