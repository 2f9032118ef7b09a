#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <variant>

#include "PlatformError.hpp"
#include "common/Result.hpp"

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

// Converts a finished recording to an M4A file (AAC-LC in MPEG-4 with the M4A brand).
namespace Transcoder {

// The AAC bit rate for each channel of the output.
inline constexpr long bitRatePerChannel = 64'000;

// Converts the WAV file at `source` into `destination`, keeping its sample rate and channels.
// An existing destination is removed first; the source is never touched. A failed export may
// leave a partial file at the destination.
Status<TranscodeFailure> wavToM4A(const std::filesystem::path& source,
                                  const std::filesystem::path& destination);

}  // namespace Transcoder
}  // namespace orvane::tapcorder
