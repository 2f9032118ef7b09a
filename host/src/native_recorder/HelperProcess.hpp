#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/Result.hpp"
#include "common/UniqueFd.hpp"

namespace orvane {

// A running helper as the recording state holds it: its process id and the writing end of its
// standard input. Dropping the handle closes that pipe, which the helper takes as a stop; it
// never terminates the process.
class HelperHandle {
  public:
    HelperHandle(pid_t pid, UniqueFd input, std::uint64_t run)
        : pid_(pid), input_(std::move(input)), run_(run) {}

    // Writes all bytes to the helper's standard input, repeating partial and interrupted
    // writes. A helper that has gone gives the write's error text instead of a signal.
    Status<std::string> write(std::string_view bytes);

    pid_t pid() const { return pid_; }
    // Tells the runs of the helper apart.
    std::uint64_t run() const { return run_; }

  private:
    pid_t pid_;
    UniqueFd input_;
    std::uint64_t run_;
};

// The reading side of a helper run: its process id (to learn how it ended) and the pipes of its
// standard output and standard error.
struct HelperOutput {
    pid_t pid = -1;
    UniqueFd output;
    UniqueFd error;
};

struct LaunchedHelper {
    HelperHandle handle;
    HelperOutput output;
};

// Starts `program` with `arguments`, the environment inherited, pipes on its standard input,
// output and error, and no other descriptor of the host. It starts in the open folder
// `workingFolder`, or in the host's working folder when that is -1.
Result<LaunchedHelper, std::string> launchHelper(const std::string& program,
                                                 const std::vector<std::string>& arguments,
                                                 std::uint64_t run, int workingFolder = -1);

// The system's English text for an error number.
std::string errorText(int error);

}  // namespace orvane
