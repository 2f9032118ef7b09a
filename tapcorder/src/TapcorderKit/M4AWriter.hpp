#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

#include "TapcorderKit/Mp4AudioFile.hpp"
#include "TapcorderKit/PlatformError.hpp"
#include "TapcorderKit/TranscodeError.hpp"
#include "common/Result.hpp"

namespace orvane::tapcorder {

// What the writer is fed: signed 16-bit samples interleaved by frame, at this rate and with this
// many channels in their usual order (left, right, …), as in the recording's WAV file.
struct M4AInput {
    int sampleRate = 48000;
    int channels = 2;

    static M4AInput interleaved16(int sampleRate, int channels);
};

// Encodes AAC-LC into an MPEG-4 file with the M4A brand while samples arrive. The file is
// written under a hidden temporary name beside its destination and gets its name only when it
// is complete and checked (`commit`); a writer dropped before that removes its file, so an
// empty or partial M4A file is never left under the destination's name.
class M4AWriter {
  public:
    // The AAC bit rate for each channel of the output.
    static constexpr long bitRatePerChannel = 64'000;
    // How far the finished file's duration may be from the expected one.
    static constexpr double durationTolerance = 0.05;

    // Fails with `exportFailed` when no encoder can be set up for the input (nothing is
    // created then), or with the file error of the temporary file.
    static Result<std::unique_ptr<M4AWriter>, TranscodeFailure> create(
        const std::filesystem::path& destination, const M4AInput& input);
    ~M4AWriter();
    M4AWriter(const M4AWriter&) = delete;
    M4AWriter& operator=(const M4AWriter&) = delete;

    Status<PlatformError> writeInterleaved16(std::span<const std::int16_t> samples);

    // Flushes the encoder, finishes and closes the file, checks that it lasts
    // `expectedSeconds` (within the tolerance) and gives it the destination's name, which must
    // not exist. On failure the temporary file is removed.
    Status<PlatformError> commit(double expectedSeconds);

    // Frames written so far.
    std::int64_t framesWritten() const;

  private:
    struct Session;
    explicit M4AWriter(std::unique_ptr<Session> session);
    std::unique_ptr<Session> session_;
};

}  // namespace orvane::tapcorder
