#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "native_recorder/HelperProcess.hpp"

namespace orvane {

// What the reader of one helper run reports, all from its own thread.
struct HelperOutputSinks {
    // The payload of one `native-recording-event`, in the order of the helper's lines.
    std::function<void(const std::string& payload)> event;
    // One line of the helper's standard error, without its line feed.
    std::function<void(std::string_view line)> errorLine;
    // The helper has ended: called after its last event line and before the exit's own event.
    std::function<void()> ended;
};

// Reads the helper's standard output and standard error until both are closed, then learns how
// the helper ended. Each valid event line becomes an event; what is left without a line feed at
// the end is still read as a line. An exit code other than 0, or an end by a signal, adds an
// error event. Runs on the calling thread until the helper has ended.
void readHelperOutput(HelperOutput output, const HelperOutputSinks& sinks);

// The payload of the event that reports a helper's failing exit code.
std::string exitCodeEventPayload(int code);
// The payload of the event that reports a helper ended by a signal (killed, crashed).
std::string exitSignalEventPayload(int signal);

}  // namespace orvane
