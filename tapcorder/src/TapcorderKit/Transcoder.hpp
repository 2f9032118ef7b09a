#pragma once

#include <filesystem>

#include "TapcorderKit/TranscodeError.hpp"
#include "common/Result.hpp"

namespace orvane::tapcorder {

// Converts a finished recording to an M4A file (AAC-LC in MPEG-4 with the M4A brand).
namespace Transcoder {

// Converts the WAV file at `source` into `destination`, keeping its sample rate and channels.
// An existing destination is never replaced: the conversion fails instead. The file is written
// under a temporary name and named only once complete, so a failed conversion leaves nothing
// at the destination; the source is never touched.
Status<TranscodeFailure> wavToM4A(const std::filesystem::path& source,
                                  const std::filesystem::path& destination);

}  // namespace Transcoder
}  // namespace orvane::tapcorder
