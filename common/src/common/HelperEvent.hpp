#pragma once

#include <string>
#include <string_view>
#include <variant>

namespace orvane {

// The events of the capture helper, one JSON line each on its standard output.
namespace helper_event {

struct Started {
    bool operator==(const Started&) const = default;
};

struct Level {
    float mic = 0;
    float system = 0;
    double t = 0;
    bool operator==(const Level&) const = default;
};

struct Done {
    std::string path;
    double t = 0;
    bool operator==(const Done&) const = default;
};

struct Error {
    std::string message;
    bool operator==(const Error&) const = default;
};

}  // namespace helper_event

using HelperEvent = std::variant<helper_event::Started, helper_event::Level, helper_event::Done,
                                 helper_event::Error>;

// The event as the helper writes it: a compact JSON object with `type` first, then the
// variant's fields in their fixed order, numbers in their shortest exact form, the forward slash
// escaped, and a line feed. An event that cannot be written (text that is not UTF-8, a number
// that JSON cannot hold) gives the fixed serialisation-failure line instead.
std::string helperEventLine(const HelperEvent& event);

// The same object as the host passes it on to its page (`native-recording-event`): without the
// line feed, and with the forward slash as it is.
std::string helperEventPayload(const HelperEvent& event);

}  // namespace orvane
