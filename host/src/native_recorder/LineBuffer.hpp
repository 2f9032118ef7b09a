#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// Collects a child's output, which arrives in chunks cut anywhere, into lines. Lines are cut as
// bytes, so a character split between two chunks stays whole.
class LineBuffer {
  public:
    // Appends a chunk; returns the lines it completed, each with its line feed removed.
    std::vector<std::string> append(std::string_view chunk);

    // What is left after the last line feed; the buffer is empty afterwards.
    std::string takeRest();

  private:
    std::string pending_;
};

}  // namespace orvane
