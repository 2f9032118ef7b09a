/*
 * Maps the helper's arguments to one of three invocations; a final "--out" with nothing after it
 * yields PrintUsage, e.g. {"--out"} asks for the usage text, not a recording.
 */
#include "Tapcorder/CommandLine.hpp"

#include <algorithm>

namespace orvane::tapcorder {

Invocation parseCommandLine(const std::vector<std::string>& arguments) {
    if (std::find(arguments.begin(), arguments.end(), "--version") != arguments.end())
        return PrintVersion{};
    const auto out = std::find(arguments.begin(), arguments.end(), "--out");
    if (out == arguments.end() || out + 1 == arguments.end())
        return PrintUsage{};
    return RecordInto{*(out + 1)};
}

}  // namespace orvane::tapcorder
