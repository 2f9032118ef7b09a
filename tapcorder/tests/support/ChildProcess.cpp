/*
 * Starts a program with posix_spawnp, its standard input, output and error tied to pipes whose
 * other ends this object keeps. Output is read line by line through pending_. wait reaps the child
 * once and caches its exit code, which signal and the destructor check. The destructor closes the
 * input before waiting, so a child that reads to the end of its input can finish.
 */
#include "support/ChildProcess.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <stdexcept>

extern char** environ;

namespace orvane::tapcorder::testing {
namespace {

// Sets fd to -1 afterwards, so a second call does nothing.
void closeIfOpen(int& fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv,
                           const std::vector<std::string>& environment) {
    int input[2];
    int output[2];
    int error[2];
    // O_CLOEXEC keeps the parent's pipe ends out of the child. The dup2 actions below give the
    // child fresh copies on 0, 1 and 2, which do not carry the flag.
    if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0 ||
        ::pipe2(error, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");

    // Entries are keyed by the text before the first '='. A given entry such as "DISPLAY="
    // therefore replaces the inherited one of that name instead of adding a second.
    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        variables[text.substr(0, text.find('='))] = text;
    }
    for (const auto& text : environment)
        variables[text.substr(0, text.find('='))] = text;
    std::vector<char*> envp;
    for (auto& [name, text] : variables)
        envp.push_back(text.data());
    envp.push_back(nullptr);
    std::vector<std::string> arguments = argv;
    std::vector<char*> args;
    for (auto& argument : arguments)
        args.push_back(argument.data());
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    posix_spawn_file_actions_adddup2(&actions, error[1], 2);
    // posix_spawnp looks args[0] up in PATH and returns an error number instead of setting errno.
    const int spawned = posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ::close(output[1]);
    ::close(error[1]);
    // The child's ends were closed just above, so reads of its output meet end of file once the
    // child exits.
    input_ = input[1];
    output_ = output[0];
    error_ = error[0];
    if (spawned != 0)
        throw std::runtime_error("cannot start " + argv.at(0) + ": " + std::strerror(spawned));
}

ChildProcess::~ChildProcess() {
    closeInput();
    if (!exitCode_)
        wait();
    closeIfOpen(output_);
    closeIfOpen(error_);
}

void ChildProcess::writeInput(const std::string& text) {
    if (::write(input_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        throw std::runtime_error("writing the child's input failed");
}

void ChildProcess::closeInput() {
    closeIfOpen(input_);
}

void ChildProcess::closeOutput() {
    closeIfOpen(output_);
}

// Buffered lines come first. The timeout applies to each wait for more data, and a last piece with
// no line feed is never returned.
std::optional<std::string> ChildProcess::nextLine(int timeoutMs) {
    for (;;) {
        if (const auto end = pending_.find('\n'); end != std::string::npos) {
            std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return line;
        }
        if (output_ < 0)
            return std::nullopt;
        pollfd waiting{output_, POLLIN, 0};
        if (::poll(&waiting, 1, timeoutMs) <= 0)
            return std::nullopt;
        char chunk[4096];
        const ssize_t got = ::read(output_, chunk, sizeof chunk);
        if (got <= 0)
            return std::nullopt;
        pending_.append(chunk, static_cast<std::size_t>(got));
    }
}

int ChildProcess::wait() {
    rusage ignored{};
    return wait(ignored);
}

// Only before reaping, since after that the pid may belong to another process.
void ChildProcess::signal(int number) {
    if (!exitCode_)
        ::kill(pid_, number);
}

int ChildProcess::wait(rusage& usage) {
    if (exitCode_)
        return *exitCode_;
    int status = 0;
    while (::wait4(pid_, &status, 0, &usage) < 0) {
        if (errno != EINTR)
            break;
    }
    // A child killed by SIGTERM (15) gives 143.
    exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return *exitCode_;
}

std::vector<std::string> ChildProcess::remainingLines() {
    std::vector<std::string> lines;
    while (auto line = nextLine())
        lines.push_back(*line);
    return lines;
}

// Reads until end of file, which comes only once every writer of the child's error pipe has closed
// it.
std::string ChildProcess::errorText() {
    std::string text;
    char chunk[4096];
    ssize_t got;
    while ((got = ::read(error_, chunk, sizeof chunk)) > 0)
        text.append(chunk, static_cast<std::size_t>(got));
    return text;
}

// std::system runs the line through the shell. The result is -1 when the shell did not exit
// normally.
int runCommand(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace orvane::tapcorder::testing
