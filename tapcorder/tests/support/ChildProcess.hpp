#pragma once

#include <optional>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/types.h>

namespace orvane::tapcorder::testing {

// A program started with pipes for its standard input, output and error.
class ChildProcess {
  public:
    // `environment` entries ("NAME=value") are added to this process's environment.
    ChildProcess(const std::vector<std::string>& argv,
                 const std::vector<std::string>& environment = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    void writeInput(const std::string& text);
    void closeInput();
    // Stops reading the child's standard output: its next write there meets a closed pipe.
    void closeOutput();
    // The next line of standard output, or none at its end or after the timeout.
    std::optional<std::string> nextLine(int timeoutMs = 10000);
    // Waits for the exit; returns the exit code (or 128 + signal).
    int wait();
    // The same, also giving the child's resource usage (CPU time, peak resident size).
    int wait(rusage& usage);
    void signal(int number);
    std::vector<std::string> remainingLines();
    std::string errorText();

  private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    int error_ = -1;
    std::string pending_;
    std::optional<int> exitCode_;
};

// Runs a shell command line of the test and returns its exit status.
int runCommand(const std::string& command);

}  // namespace orvane::tapcorder::testing
