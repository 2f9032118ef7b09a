#include "native_recorder/HelperProcess.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

extern char** environ;

namespace orvane {
namespace {

struct Pipe {
    UniqueFd read;
    UniqueFd write;
};

Result<Pipe, int> makePipe() {
    std::array<int, 2> ends{};
    if (::pipe2(ends.data(), O_CLOEXEC) != 0)
        return errno;
    return Pipe{UniqueFd(ends[0]), UniqueFd(ends[1])};
}

// Keeps SIGPIPE from ending the host while writing to a pipe whose reader is gone: the signal is
// blocked on this thread and one that the write raised is taken back before unblocking.
class SigpipeGuard {
  public:
    SigpipeGuard() {
        sigemptyset(&pipeOnly_);
        sigaddset(&pipeOnly_, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        alreadyPending_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipeOnly_, &previous_);
    }
    ~SigpipeGuard() {
        if (raised_ && !alreadyPending_) {
            const timespec noWait{};
            while (sigtimedwait(&pipeOnly_, nullptr, &noWait) == -1 && errno == EINTR) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    SigpipeGuard(const SigpipeGuard&) = delete;
    SigpipeGuard& operator=(const SigpipeGuard&) = delete;

    void noteBrokenPipe() { raised_ = true; }

  private:
    sigset_t pipeOnly_{};
    sigset_t previous_{};
    bool alreadyPending_ = false;
    bool raised_ = false;
};

}  // namespace

std::string errorText(int error) {
    const char* description = strerrordesc_np(error);
    return description != nullptr ? description : "error " + std::to_string(error);
}

Status<std::string> HelperHandle::write(std::string_view bytes) {
    SigpipeGuard guard;
    while (!bytes.empty()) {
        const ssize_t written = ::write(input_.get(), bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            if (error == EPIPE)
                guard.noteBrokenPipe();
            return errorText(error);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

Result<LaunchedHelper, std::string> launchHelper(const std::string& program,
                                                 const std::vector<std::string>& arguments,
                                                 std::uint64_t run, int workingFolder) {
    const auto failed = [&program](int error) {
        return "failed to start " + program + ": " + errorText(error);
    };
    auto input = makePipe();
    if (!input)
        return failed(input.error());
    auto output = makePipe();
    if (!output)
        return failed(output.error());
    auto error = makePipe();
    if (!error)
        return failed(error.error());

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input.value().read.get(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output.value().write.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, error.value().write.get(), STDERR_FILENO);
    // Before the descriptors are closed, the working folder among them.
    if (workingFolder >= 0)
        posix_spawn_file_actions_addfchdir_np(&actions, workingFolder);
    // Only the three standard descriptors reach the helper: none of the host's (the web
    // engine's sockets among them) may outlive the host in it.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    // The helper starts with default signal handling and no blocked signals, whatever this
    // process has set up for itself.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    pid_t pid = -1;
    const int spawned =
        posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0)
        return failed(spawned);

    return LaunchedHelper{
        HelperHandle(pid, std::move(input.value().write), run),
        HelperOutput{pid, std::move(output.value().read), std::move(error.value().read)},
    };
}

}  // namespace orvane
