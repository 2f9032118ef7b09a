#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace orvane::tapcorder::testing {

// Writes a 16-bit stereo WAV file with a sine tone on each channel.
void writeStereoToneWav(const std::filesystem::path& path, std::uint32_t sampleRate, double seconds,
                        double leftHz, double rightHz);

struct DecodedAudio {
    int sampleRate = 0;
    std::vector<std::vector<float>> channels;  // one vector of samples per channel
    std::string error;                         // empty when decoding worked
};

// Decodes any audio file FFmpeg can read into float samples per channel.
DecodedAudio decodeAudioFile(const std::filesystem::path& path);

// The power of one frequency in a signal (Goertzel), for telling tones apart.
double tonePower(const std::vector<float>& samples, int sampleRate, double hz);

// The samples from `from` to `to` seconds (as far as there are any).
std::vector<float> slice(const std::vector<float>& samples, int rate, double from, double to);
double meanSquare(const std::vector<float>& samples);
// The share of a signal's power that one frequency holds: about 0.5 for a pure sine. Measured
// over 100 ms blocks, so that a phase jump (a rebuild, a dropped frame) does not cancel it out.
double toneShare(const std::vector<float>& samples, int rate, double hz);

// A fresh, empty folder under the system's temporary folder, removed with the object.
class TemporaryFolder {
  public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

}  // namespace orvane::tapcorder::testing
