#pragma once

#include <cstdint>
#include <string>

namespace orvane::tapcorder {

// A failure of the capture engine. It describes itself either as a failed platform step with
// its status, or as a plain message.
struct CaptureError {
    enum class Case { osStatus, message };

    Case kind;
    std::string text;  // the step name, or the message
    std::int32_t status = 0;

    static CaptureError osStatus(std::string step, std::int32_t status) {
        return CaptureError{Case::osStatus, std::move(step), status};
    }
    static CaptureError message(std::string text) {
        return CaptureError{Case::message, std::move(text), 0};
    }

    std::string description() const {
        if (kind == Case::osStatus)
            return text + " failed (OSStatus " + std::to_string(status) + ")";
        return text;
    }

    bool operator==(const CaptureError&) const = default;
};

}  // namespace orvane::tapcorder
