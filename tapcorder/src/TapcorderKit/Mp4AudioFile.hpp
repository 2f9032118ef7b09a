#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "TapcorderKit/PlatformError.hpp"
#include "common/Result.hpp"

namespace orvane::tapcorder {

// What the AAC track of an M4A file is made of.
struct AacTrack {
    int sampleRate = 48000;
    int channels = 2;
    long bitRate = 128'000;
    int encoderDelay = 1024;  // priming samples before the first real one
    std::vector<std::uint8_t> audioSpecificConfig;
};

// Writes an MPEG-4 file with the M4A brand holding one AAC-LC track: the file type and the
// start of the media data at once, each encoded frame as it comes, and the index (the movie box)
// at the end, with an edit list that hides the encoder's priming samples. Every write's length
// is checked; failures are errno values.
class Mp4AudioFileWriter {
  public:
    // `handle` is open for writing at offset 0; the writer does not own it.
    Mp4AudioFileWriter(int handle, AacTrack track);

    int begin();
    // One encoded AAC frame of 1024 samples.
    int addFrame(std::span<const std::uint8_t> frame);
    // `inputFrames`: the samples per channel that were encoded, without priming or padding.
    int finish(std::int64_t inputFrames);

  private:
    int write(const std::vector<std::uint8_t>& bytes);

    int handle_;
    AacTrack track_;
    std::vector<std::uint32_t> frameSizes_;
    std::uint64_t mdatStart_ = 0;
    std::uint64_t mdatBytes_ = 0;
};

// The audio duration, in seconds, of an M4A file with one AAC track as its index describes the
// frames stored (less the priming samples its edit list skips). A file without any frame lasts 0.
Result<double, PlatformError> m4aDurationSeconds(const std::filesystem::path& path);

}  // namespace orvane::tapcorder
