#pragma once

#include <string_view>

#include "StopFlag.hpp"

namespace orvane::tapcorder {

// Whether one control line asks for the stop: the line without its line end and surrounding
// blanks is exactly "stop".
bool isStopLine(std::string_view line);

// Reads control lines from `fd` until a stop line or the end of input, then sets `flag`.
void readControlInput(int fd, StopFlag& flag);

}  // namespace orvane::tapcorder
