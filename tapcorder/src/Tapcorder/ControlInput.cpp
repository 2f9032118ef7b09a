#include "Tapcorder/ControlInput.hpp"

#include <fcntl.h>
#include <poll.h>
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

namespace {

// Waits until `fd` can be read; false when one of the others became readable first.
bool waitForInput(int fd, int other, int another) {
    pollfd watched[3] = {{fd, POLLIN, 0}, {other, POLLIN, 0}, {another, POLLIN, 0}};
    for (;;) {
        if (::poll(watched, 3, -1) < 0) {
            if (errno == EINTR)
                continue;
            return true;  // let the read report what is wrong
        }
        if (watched[1].revents != 0 || watched[2].revents != 0)
            return false;
        if (watched[0].revents != 0)
            return true;
    }
}

// Reads control lines until a stop line, the end of input, or a stop signal or quit request,
// then sets the flag.
void readControlInput(int fd, int stopSignal, StopFlag& flag, int quit) {
    std::string pending;
    char chunk[512];
    for (;;) {
        if (!waitForInput(fd, stopSignal, quit))
            break;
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

}  // namespace

ControlInputReader::ControlInputReader(int input, int stopSignal, StopFlag& flag) {
    if (::pipe2(quit_, O_CLOEXEC) != 0)
        quit_[0] = quit_[1] = -1;
    thread_ = std::thread([input, stopSignal, &flag, quit = quit_[0]] {
        readControlInput(input, stopSignal, flag, quit);
    });
}

ControlInputReader::~ControlInputReader() {
    if (quit_[1] >= 0)
        ::close(quit_[1]);  // the reading end sees the end of the pipe
    thread_.join();
    if (quit_[0] >= 0)
        ::close(quit_[0]);
}

}  // namespace orvane::tapcorder
