#pragma once

#include <string>
#include <variant>
#include <vector>

namespace orvane::tapcorder {

struct PrintVersion {};
struct PrintUsage {};
struct RecordInto {
    std::string folder;  // verbatim, as given
};

using Invocation = std::variant<PrintVersion, PrintUsage, RecordInto>;

inline constexpr const char* versionLine = "tapcorder 0.1.0\n";
inline constexpr const char* usageText = "usage: --out <folder>\n";

// What the arguments after the program name ask for: "--version" anywhere wins; otherwise the
// argument after the first "--out" is the folder; everything else is ignored.
Invocation parseCommandLine(const std::vector<std::string>& arguments);

}  // namespace orvane::tapcorder
