#pragma once

#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/ScriptedCapturePlatform.hpp"

namespace orvane::tapcorder::testing {

// Runs the helper's main on a thread of this process with pipes for its standard input,
// output and error, against a scripted platform.
class HelperRun {
  public:
    HelperRun(std::vector<std::string> arguments,
              std::shared_ptr<ScriptedCapturePlatform> platform);
    ~HelperRun();
    HelperRun(const HelperRun&) = delete;
    HelperRun& operator=(const HelperRun&) = delete;

    void writeInput(const std::string& text);
    void closeInput();

    // The next line of standard output (without its line feed), or none when the output ended
    // or nothing came within the timeout.
    std::optional<std::string> nextLine(int timeoutMs = 5000);
    // Waits for the run to end and returns its exit code.
    int exitCode();
    // Everything left on standard output, and standard error, once the run ended.
    std::vector<std::string> remainingLines();
    std::string errorText();

  private:
    int input_[2] = {-1, -1};
    int output_[2] = {-1, -1};
    int error_[2] = {-1, -1};
    std::string pending_;
    std::future<int> exit_;
    std::optional<int> exitCode_;
};

}  // namespace orvane::tapcorder::testing
