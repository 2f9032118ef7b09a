/*
 * Checks LiveEncoder, which encodes an M4A file while 16-bit stereo audio is pushed to it. The
 * same pieces are also written to a WavWriter file, which Transcoder converts afterwards, and the
 * two resulting files must match in length, duration and channel content. A second test drives
 * each way finish can fail and checks that none of them leaves a file at the destination.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "TapcorderKit/LiveEncoder.hpp"
#include "TapcorderKit/Transcoder.hpp"
#include "TapcorderKit/WavWriter.hpp"
#include "support/AudioTestFiles.hpp"

namespace orvane::tapcorder {
namespace {

using testing::decodeAudioFile;
using testing::TemporaryFolder;
using testing::tonePower;

// All audio in this file is at 48 kHz, the rate both the encoder and the WAV writer are given.
constexpr std::uint32_t rate = 48000;

// Stereo 16-bit frames: 440 Hz on the left, 1000 Hz on the right, from frame `first` on.
std::vector<std::int16_t> tones(std::size_t first, std::size_t frames) {
    std::vector<std::int16_t> samples;
    for (std::size_t i = first; i < first + frames; ++i) {
        // Time comes from the absolute frame index, so consecutive pieces join without a phase
        // jump that would add energy at other frequencies.
        const double t = static_cast<double>(i) / rate;
        // Amplitude 12000 stays well under 32767, so the tones are never clipped.
        samples.push_back(static_cast<std::int16_t>(12000 * std::sin(2 * M_PI * 440 * t)));
        samples.push_back(static_cast<std::int16_t>(12000 * std::sin(2 * M_PI * 1000 * t)));
    }
    return samples;
}

// The same audio, handed over in callback-sized pieces to the live encoder and to a WAV file
// that is converted afterwards, gives two files of the same length and content.
TEST(LiveEncoder, MakesTheSameFileAsConvertingTheWav) {
    TemporaryFolder folder;
    const auto live = folder.path() / "live.m4a";
    const auto wav = folder.path() / "audio.wav";
    auto encoder = LiveEncoder::start(live, rate);
    ASSERT_TRUE(encoder.ok()) << describe(encoder.error());
    auto writer = WavWriter::create(wav, rate, 2, 16);
    ASSERT_TRUE(writer.ok());
    // 960 frames at 48 kHz is 20 ms; 150 pieces make 144000 frames, exactly 3 s.
    constexpr std::size_t piece = 960;  // 20 ms
    constexpr std::size_t pieces = 150;
    for (std::size_t i = 0; i < pieces; ++i) {
        const auto samples = tones(i * piece, piece);
        encoder.value()->push(samples);
        ASSERT_TRUE(writer.value().append(samples).ok());
    }
    ASSERT_TRUE(writer.value().finalize().ok());
    // For the numbers above this is 144000 / 48000 = 3.0, the length that finish compares against
    // what it encoded.
    const double seconds = static_cast<double>(piece * pieces) / rate;
    const auto finished = encoder.value()->finish(seconds);
    ASSERT_TRUE(finished.ok()) << finished.error().text;
    const auto converted = folder.path() / "converted.m4a";
    ASSERT_TRUE(Transcoder::wavToM4A(wav, converted).ok());

    const auto fromLive = decodeAudioFile(live);
    const auto fromWav = decodeAudioFile(converted);
    ASSERT_EQ(fromLive.error, "");
    ASSERT_EQ(fromWav.error, "");
    ASSERT_EQ(fromLive.channels.size(), 2u);
    EXPECT_EQ(fromLive.sampleRate, 48000);
    EXPECT_EQ(fromLive.channels[0].size(), fromWav.channels[0].size());
    // The decoded length may differ from the 144000 frames pushed by up to 1024 frames of encoder
    // padding or trimming.
    EXPECT_NEAR(static_cast<double>(fromLive.channels[0].size()), seconds * rate, 1024);
    EXPECT_DOUBLE_EQ(m4aDurationSeconds(live).value(), m4aDurationSeconds(converted).value());
    const auto& left = fromLive.channels[0];
    const auto& right = fromLive.channels[1];
    // A hundredfold power ratio shows that each channel kept its own tone and that the channels
    // were neither swapped nor mixed.
    EXPECT_GT(tonePower(left, rate, 440), 100 * tonePower(left, rate, 1000));
    EXPECT_GT(tonePower(right, rate, 1000), 100 * tonePower(right, rate, 440));
    // Only live.m4a, audio.wav and converted.m4a may remain.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()),
                            std::filesystem::directory_iterator()),
              3)
        << "no temporary file is left";
}

// Every way live encoding can fail leaves nothing at the destination, so that the recording
// falls back to converting its WAV file.
TEST(LiveEncoder, AFailureLeavesNoFile) {
    struct Case {
        const char* name;
        double expectedSeconds;
        bool overflow;
        bool occupyDestination;
        const char* expectedText;
    };
    // Each case pushes 0.5 s of audio first. The first case then claims 1.5 s, so the length check
    // fails. The second overruns the encoder's buffer. The third puts a directory at the
    // destination path, and that directory is the one entry expected to remain.
    const Case cases[] = {
        {"shorter than the WAV file", 1.5, false, false, "lasts"},
        {"fell behind", 0.5, true, false, "behind the recording"},
        {"destination taken meanwhile", 0.5, false, true, "File exists"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder;
        const auto destination = folder.path() / "audio.m4a";
        auto encoder = LiveEncoder::start(destination, rate);
        ASSERT_TRUE(encoder.ok());
        encoder.value()->push(tones(0, rate / 2));
        if (c.overflow)
            encoder.value()->push(tones(0, LiveEncoder::bufferSeconds * rate + 2));
        if (c.occupyDestination)
            std::filesystem::create_directories(destination / "someone else's");
        const auto finished = encoder.value()->finish(c.expectedSeconds);
        ASSERT_FALSE(finished.ok());
        EXPECT_NE(finished.error().text.find(c.expectedText), std::string::npos)
            << finished.error().text;
        // A failed finish must also remove its own unfinished file, so the folder is empty unless
        // the test filled the destination itself.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()),
                                std::filesystem::directory_iterator()),
                  c.occupyDestination ? 1 : 0);
    }
}

}  // namespace
}  // namespace orvane::tapcorder
