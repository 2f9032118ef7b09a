#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// One line of the helper's standard output (bytes, without its line feed) as the payload of
// `native-recording-event`: decoded as UTF-8 with invalid sequences replaced, trimmed, and read
// as an event. Blank lines and lines that are no valid event give nothing.
std::optional<std::string> eventPayloadOfLine(std::string_view line);

// The text (valid UTF-8) with white space (as Unicode defines it) removed at both ends.
std::string_view trimWhitespace(std::string_view text);

}  // namespace orvane
