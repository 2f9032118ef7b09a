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

// Writes a fragmented MPEG-4 file with the M4A brand holding one AAC-LC track: the file type
// and the index (the movie box, with an edit list that hides the encoder's priming samples) at
// once, then a fragment of about a second at a time, each appended whole, so that a file whose
// writing was cut short (a killed process) plays up to its last fragment. `finish` writes the
// last fragment and turns the file into an ordinary one (see there). Every write's length is
// checked; failures are errno values.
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
    struct Chunk {
        std::uint64_t offset;  // of its first frame in the file
        std::uint32_t frames;
    };

    int write(const std::vector<std::uint8_t>& bytes);
    int writeFragment();
    std::vector<std::uint8_t> movieBox(std::uint32_t movieDuration, bool fragmented) const;

    int handle_;
    AacTrack track_;
    std::uint64_t movieStart_ = 0;
    std::uint64_t fileEnd_ = 0;
    std::vector<std::uint32_t> frameSizes_;  // every frame so far
    std::size_t framesInFragments_ = 0;      // of those, the ones written
    std::vector<std::uint8_t> pendingData_;  // the frames not written yet
    std::vector<Chunk> chunks_;              // one per fragment
    std::vector<std::uint64_t> fragmentStarts_;
};

// The audio duration, in seconds, of an M4A file with one AAC track as its index describes the
// frames stored (less the priming samples its edit list skips). A file without any frame lasts 0.
Result<double, PlatformError> m4aDurationSeconds(const std::filesystem::path& path);

}  // namespace orvane::tapcorder
