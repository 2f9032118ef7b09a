/*
 * Exercises Transcoder::wavToM4A on WAV files written through WavWriter inside a TemporaryFolder.
 * Successful output is checked for its container brand, sample rate, length and per-channel tone,
 * using decodeAudioFile and tonePower. The failure cases check the user-facing text, and that
 * neither the destination nor any leftover file appears.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>

#include "TapcorderKit/Transcoder.hpp"
#include "TapcorderKit/WavWriter.hpp"
#include "support/AudioTestFiles.hpp"

namespace orvane::tapcorder {
namespace {

using testing::decodeAudioFile;
using testing::TemporaryFolder;
using testing::tonePower;
using testing::writeStereoToneWav;

// Reads the whole file as raw bytes; an unopenable file gives an empty string.
std::string readText(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

// Success maps to an empty string so the result can be streamed into any assertion message.
std::string failureText(const Status<TranscodeFailure>& status) {
    return status.ok() ? "" : describe(status.error());
}

TEST(Transcoder, KeepsRateDurationAndEachChannelsTone) {
    TemporaryFolder folder;
    const auto wav = folder.path() / "audio.wav";
    const auto m4a = folder.path() / "audio.m4a";
    constexpr double seconds = 2.0;
    writeStereoToneWav(wav, 48000, seconds, 440, 1000);

    const auto status = Transcoder::wavToM4A(wav, m4a);
    ASSERT_TRUE(status.ok()) << failureText(status);
    // A 44-byte header plus 2 channels × 2 bytes × 96000 frames, 384044 bytes in all.
    EXPECT_EQ(std::filesystem::file_size(wav), 44u + 2 * 2 * 96000u);

    const std::string bytes = readText(m4a);
    ASSERT_GT(bytes.size(), 12u);
    // In an MP4-family file, bytes 4–7 are the ftyp box type and bytes 8–11 its major brand.
    EXPECT_EQ(bytes.substr(4, 8), "ftypM4A ");

    const auto decoded = decodeAudioFile(m4a);
    ASSERT_EQ(decoded.error, "");
    EXPECT_EQ(decoded.sampleRate, 48000);
    ASSERT_EQ(decoded.channels.size(), 2u);
    const double decodedFrames = static_cast<double>(decoded.channels[0].size());
    // The decoded length may differ from the 96000 source frames by up to 1024 frames.
    EXPECT_NEAR(decodedFrames, seconds * 48000, 1024);

    const auto& left = decoded.channels[0];
    const auto& right = decoded.channels[1];
    // A factor of 100 in both directions shows each tone stayed in its own channel rather than
    // being swapped or mixed.
    EXPECT_GT(tonePower(left, 48000, 440), 100 * tonePower(left, 48000, 1000));
    EXPECT_GT(tonePower(right, 48000, 1000), 100 * tonePower(right, 48000, 440));
}

TEST(Transcoder, ConvertsAnEmptyRecordingWithoutCrashing) {
    TemporaryFolder folder;
    const auto wav = folder.path() / "audio.wav";
    {
        auto writer = WavWriter::create(wav, 48000, 2, 16);
        ASSERT_TRUE(writer.ok());
        // Finalizing with no samples leaves a header-only WAV.
        ASSERT_TRUE(writer.value().finalize().ok());
    }
    const auto status = Transcoder::wavToM4A(wav, folder.path() / "audio.m4a");
    // Both success and failure are accepted here; only a crash fails the test, and success must
    // also produce a file.
    if (status.ok()) {
        EXPECT_TRUE(std::filesystem::exists(folder.path() / "audio.m4a"));
    }
}

// Failures that must leave nothing at the destination, each with the text a user would see.
TEST(Transcoder, FailsBeforeTouchingTheDestination) {
    TemporaryFolder folder;
    const auto m4a = folder.path() / "audio.m4a";
    const auto notWav = folder.path() / "notes.wav";
    // Text with no RIFF header at all.
    std::ofstream(notWav) << "this is not a RIFF file at all";
    const auto oddRate = folder.path() / "odd.wav";
    // A 1000 Hz sample rate; the expected failure comes from the export step, not from reading.
    writeStereoToneWav(oddRate, 1000, 0.5, 100, 200);

    struct Case {
        std::filesystem::path source;
        std::string expectedText;
    };
    // Each expected text only has to appear somewhere in the failure description.
    const Case cases[] = {
        {notWav, "cannot read WAV file " + notWav.string() + ": "},
        {folder.path() / "missing.wav", "No such file or directory"},
        {oddRate, "exportFailed(\"could not create export session\")"},
    };
    for (const auto& testCase : cases) {
        const auto status = Transcoder::wavToM4A(testCase.source, m4a);
        ASSERT_FALSE(status.ok()) << testCase.source;
        EXPECT_NE(failureText(status).find(testCase.expectedText), std::string::npos)
            << failureText(status);
        // The folder should still hold only notes.wav and odd.wav; the missing source is never
        // created.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()),
                                std::filesystem::directory_iterator()),
                  2)
            << "only the two sources are there: " << testCase.source;
    }
}

// Whatever holds the destination's name stays as it was, and no temporary file is left behind.
TEST(Transcoder, NeverReplacesAnExistingDestination) {
    TemporaryFolder folder;
    const auto wav = folder.path() / "audio.wav";
    writeStereoToneWav(wav, 48000, 0.2, 440, 1000);
    // Each destination sits in its own subfolder so that listing the parent can show no temporary
    // file was left beside it.
    const auto file = folder.path() / "file" / "audio.m4a";
    const auto directory = folder.path() / "directory" / "audio.m4a";
    const auto link = folder.path() / "link" / "audio.m4a";
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << "previous";
    std::filesystem::create_directories(directory / "keep");
    std::filesystem::create_directories(link.parent_path());
    // A dangling link; the test later checks that its target was never created.
    std::filesystem::create_symlink(folder.path() / "nowhere.m4a", link);

    for (const auto& destination : {file, directory, link}) {
        const auto status = Transcoder::wavToM4A(wav, destination);
        ASSERT_FALSE(status.ok()) << destination;
        EXPECT_EQ(failureText(status), "cannot create " + destination.string() + ": File exists");
        // Each parent must hold exactly one entry: the file, the directory or the link that was
        // already there.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(destination.parent_path()),
                                std::filesystem::directory_iterator()),
                  1)
            << destination;
    }
    EXPECT_EQ(readText(file), "previous");
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "nowhere.m4a"));
}

}  // namespace
}  // namespace orvane::tapcorder
