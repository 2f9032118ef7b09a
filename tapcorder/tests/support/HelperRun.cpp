/*
 * Runs TapcorderMain::main on a thread of its own against a scripted platform, with three pipes
 * standing in for its standard streams. When main returns, the thread closes the output and error
 * write ends, so readers here meet end of file. exitCode takes the future's result once and caches
 * it, and remainingLines and errorText wait for it first.
 */
#include "support/HelperRun.hpp"

#include <poll.h>
#include <unistd.h>

#include <stdexcept>

#include "Tapcorder/TapcorderMain.hpp"

namespace orvane::tapcorder::testing {
namespace {

void closeIfOpen(int& fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

}  // namespace

HelperRun::HelperRun(std::vector<std::string> arguments,
                     std::shared_ptr<ScriptedCapturePlatform> platform) {
    if (::pipe(input_) != 0 || ::pipe(output_) != 0 || ::pipe(error_) != 0)
        throw std::runtime_error("pipe failed");
    // The helper reads input_[0] and writes output_[1] and error_[1]; this object uses the other
    // ends.
    const HelperChannels channels{input_[0], output_[1], error_[1]};
    exit_ = std::async(std::launch::async,
                       [arguments = std::move(arguments), platform, channels, this] {
                           // The factory hands main the same platform the test holds, so the test
                           // sees every call main makes.
                           const int code = TapcorderMain::main(
                               arguments, [platform] { return platform; }, channels);
                           ::close(output_[1]);
                           ::close(error_[1]);
                           return code;
                       });
}

// Closing the input first lets a helper that reads to the end of its input return before the wait.
HelperRun::~HelperRun() {
    closeInput();
    if (!exitCode_)
        exitCode();
    closeIfOpen(input_[0]);
    closeIfOpen(output_[0]);
    closeIfOpen(error_[0]);
}

void HelperRun::writeInput(const std::string& text) {
    if (::write(input_[1], text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        throw std::runtime_error("writing the helper's input failed");
}

void HelperRun::closeInput() {
    closeIfOpen(input_[1]);
}

std::optional<std::string> HelperRun::nextLine(int timeoutMs) {
    for (;;) {
        if (const auto end = pending_.find('\n'); end != std::string::npos) {
            std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return line;
        }
        pollfd waiting{output_[0], POLLIN, 0};
        if (::poll(&waiting, 1, timeoutMs) <= 0)
            return std::nullopt;
        char chunk[4096];
        const ssize_t got = ::read(output_[0], chunk, sizeof chunk);
        if (got <= 0)
            return std::nullopt;
        pending_.append(chunk, static_cast<std::size_t>(got));
    }
}

// A future's get works only once, hence the cache.
int HelperRun::exitCode() {
    if (!exitCode_)
        exitCode_ = exit_.get();
    return *exitCode_;
}

// With the run over, the loop stops at end of file rather than at a timeout.
std::vector<std::string> HelperRun::remainingLines() {
    exitCode();
    std::vector<std::string> lines;
    while (auto line = nextLine())
        lines.push_back(*line);
    return lines;
}

std::string HelperRun::errorText() {
    exitCode();
    std::string text;
    char chunk[4096];
    ssize_t got;
    while ((got = ::read(error_[0], chunk, sizeof chunk)) > 0)
        text.append(chunk, static_cast<std::size_t>(got));
    return text;
}

}  // namespace orvane::tapcorder::testing
