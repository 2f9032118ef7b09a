#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "TapcorderKit/PlatformError.hpp"

namespace orvane::tapcorder {

struct TranscodeError {
    enum class Case { exportFailed };
    Case kind;
    std::string text;

    static TranscodeError exportFailed(std::string text) {
        return TranscodeError{Case::exportFailed, std::move(text)};
    }
};

std::string_view caseName(TranscodeError::Case kind);

using TranscodeFailure = std::variant<TranscodeError, PlatformError>;

// The failure as one line of text: `exportFailed("…")`, or the platform's error text.
std::string describe(const TranscodeFailure& failure);

// The text of the export failure raised when no encoder can be set up for the input.
inline constexpr const char* noExportSessionText = "could not create export session";

}  // namespace orvane::tapcorder
