/*
 * Turns SIGTERM, SIGINT and SIGHUP into a byte on a non-blocking pipe whose read end is returned;
 * the handler does nothing but write that byte, and the read end is what the control-input reader
 * watches as its stop signal.
 */
#include "Tapcorder/StopSignals.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <initializer_list>

namespace orvane::tapcorder {
namespace {

int signalPipeWriter = -1;

void requestStop(int) {
    // errno is saved and restored so that the interrupted code does not see a value left by the
    // handler's write.
    const int saved = errno;
    const char byte = 's';
    const ssize_t ignored = ::write(signalPipeWriter, &byte, 1);  // full pipe: already asked
    (void)ignored;
    errno = saved;
}

}  // namespace

int installStopSignals() {
    std::signal(SIGPIPE, SIG_IGN);
    int ends[2];
    // O_NONBLOCK makes the handler's write fail on a full pipe instead of blocking inside the
    // handler.
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return -1;
    signalPipeWriter = ends[1];
    struct sigaction action {};
    action.sa_handler = requestStop;
    sigemptyset(&action.sa_mask);
    // SA_RESTART makes system calls interrupted by these signals resume instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    for (const int number : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(number, &action, nullptr);
    return ends[0];
}

}  // namespace orvane::tapcorder
