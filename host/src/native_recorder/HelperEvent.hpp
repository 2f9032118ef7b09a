#pragma once

#include <string>
#include <variant>

namespace orvane {

// The host's model of one event line of the capture helper.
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

// The event as the payload of `native-recording-event`: a compact JSON object with `type` first,
// then the variant's fields in their fixed order; numbers in their shortest exact form.
std::string toPayloadJson(const HelperEvent& event);

}  // namespace orvane
