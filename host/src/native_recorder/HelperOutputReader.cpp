/*
 * Drains a helper's standard output and standard error on the calling thread by polling both pipes
 * and splitting each into lines, then reaps the process. Output lines become event payloads, and
 * error lines are passed on as decoded text. Once both pipes close, the unterminated rests are
 * flushed and ended fires. A non-zero exit code or an end by a signal then adds a closing error
 * event.
 */
#include "native_recorder/HelperOutputReader.hpp"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <optional>

#include "common/HelperEvent.hpp"
#include "common/Utf8.hpp"
#include "native_recorder/HelperLine.hpp"
#include "native_recorder/LineBuffer.hpp"

namespace orvane {
namespace {

struct Stream {
    UniqueFd fd;
    LineBuffer lines;
};

// How the helper ended: its exit code or the number of the signal that ended it (neither when
// it could not be learnt).
struct HelperEnd {
    std::optional<int> exitCode;
    std::optional<int> signal;
};

// Retries waitpid when a signal interrupts it. Any other failure, or a status that is neither an
// exit nor a signal, leaves both fields empty, so no exit event follows.
HelperEnd waitForEnd(pid_t pid) {
    int status = 0;
    pid_t waited = -1;
    do {
        waited = ::waitpid(pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
    if (waited != pid)
        return {};
    if (WIFEXITED(status))
        return {WEXITSTATUS(status), std::nullopt};
    if (WIFSIGNALED(status))
        return {std::nullopt, WTERMSIG(status)};
    return {};
}

}  // namespace

std::string exitCodeEventPayload(int code) {
    return helperEventPayload(
        helper_event::Error{"sidecar exited with code " + std::to_string(code)});
}

std::string exitSignalEventPayload(int signal) {
    return helperEventPayload(
        helper_event::Error{"sidecar exited with signal " + std::to_string(signal)});
}

void readHelperOutput(HelperOutput output, const HelperOutputSinks& sinks) {
    Stream out{std::move(output.output), {}};
    Stream err{std::move(output.error), {}};
    const auto handleOutputLine = [&sinks](std::string_view line) {
        if (auto payload = eventPayloadOfLine(line))
            sinks.event(*payload);
    };
    const auto handleErrorLine = [&sinks](std::string_view line) {
        sinks.errorLine(decodeUtf8Lossy(line));
    };

    std::array<char, 65536> chunk{};
    while (out.fd.valid() || err.fd.valid()) {
        // The watched set is rebuilt on every turn, so a stream reset in the previous turn is
        // reflected in what poll watches.
        std::array<pollfd, 2> watched{{{out.fd.get(), POLLIN, 0}, {err.fd.get(), POLLIN, 0}}};
        if (::poll(watched.data(), watched.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            break;  // cannot wait on the pipes any more: treat them as closed
        }
        for (std::size_t i = 0; i < watched.size(); ++i) {
            // A non-zero revents can also mean hang-up or error, not only readable data. The read
            // below then returns 0 or fails, and the stream is closed.
            if (watched[i].revents == 0)
                continue;
            Stream& stream = i == 0 ? out : err;
            const ssize_t got = ::read(stream.fd.get(), chunk.data(), chunk.size());
            if (got < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (got <= 0) {
                stream.fd.reset();  // closed, or a read error: nothing more comes from it
                continue;
            }
            const std::string_view bytes(chunk.data(), static_cast<std::size_t>(got));
            // Only the lines that append hands back are handled now; what it holds back is
            // collected by takeRest once the pipes close.
            for (const auto& line : stream.lines.append(bytes))
                i == 0 ? handleOutputLine(line) : handleErrorLine(line);
        }
    }

    // The process is reaped only after both pipes have closed, so the wait follows the helper's
    // last output.
    const HelperEnd end = waitForEnd(output.pid);
    // The output rest is passed on even when empty. An empty line trims to nothing and yields no
    // event.
    handleOutputLine(out.lines.takeRest());
    if (const std::string rest = err.lines.takeRest(); !rest.empty())
        handleErrorLine(rest);
    // ended fires before the exit events, as HelperOutputSinks requires.
    sinks.ended();
    if (end.exitCode && *end.exitCode != 0)
        sinks.event(exitCodeEventPayload(*end.exitCode));
    // Killed or crashed: the window must leave its recording state all the same.
    if (end.signal)
        sinks.event(exitSignalEventPayload(*end.signal));
}

}  // namespace orvane
