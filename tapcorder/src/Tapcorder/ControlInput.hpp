#pragma once

#include <string_view>
#include <thread>

#include "Tapcorder/StopFlag.hpp"

namespace orvane::tapcorder {

// Whether one control line asks for the stop: the line without its line end and surrounding
// blanks is exactly "stop".
bool isStopLine(std::string_view line);

// Reads control lines from `input` on a thread of its own until a stop line, the end of input,
// or `stopSignal` becoming readable (when it is not -1), then sets `flag`. Destroying the reader
// ends the reading (setting the flag too) and waits for its thread.
class ControlInputReader {
  public:
    ControlInputReader(int input, int stopSignal, StopFlag& flag);
    ~ControlInputReader();
    ControlInputReader(const ControlInputReader&) = delete;
    ControlInputReader& operator=(const ControlInputReader&) = delete;

  private:
    int quit_[2] = {-1, -1};
    std::thread thread_;
};

}  // namespace orvane::tapcorder
