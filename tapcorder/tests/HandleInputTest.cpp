/*
 * Table-driven tests feed scripted capture callbacks to a started ProcessTapRecorder, each
 * callback carrying a microphone buffer and a tap buffer. After the callbacks they check the peak
 * levels the recorder reports and its elapsed time at 48 kHz. After stop they check the 16-bit WAV
 * it wrote. The cases show how that WAV is built: two samples per frame, the microphone's first
 * channel then the mean of the tap's two channels, each scaled by 32767, clamped and truncated
 * toward zero.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "TapcorderKit/ProcessTapRecorder.hpp"
#include "support/AudioTestFiles.hpp"
#include "support/RecorderTestSupport.hpp"

namespace orvane::tapcorder {
namespace {

using namespace std::chrono_literals;

using testing::TestBuffer;

struct InputCase {
    const char* name;
    std::vector<std::vector<TestBuffer>> callbacks;
    std::vector<std::int16_t> expectedSamples;  // empty: checked by count only
    // Interleaved samples, two per frame, so 512 frames give 1024.
    std::size_t expectedSampleCount;
    // Largest absolute input value over the used frames, before clamping: the clamp case expects
    // 1.5 while its sample is 32767.
    float expectedMic;
    float expectedSystem;
    // Frames written; the test divides by 48000 to get the expected elapsed seconds.
    double expectedFrames;
};

// NaN counts as full scale in the WAV and is ignored for the peak level.
const float nan = std::nanf("");

// One callback of 1 frame that every "changes nothing" case starts from.
std::vector<TestBuffer> primer() {
    // Mic 0.75 and tap 0.25 on both channels give the one frame 24575, 8191 (0.75 × 32767 =
    // 24575.25 truncated).
    return {{1, {0.75f}}, {2, {0.25f, 0.25f}}};
}

// Example from the unequal case: the mic has 3 frames and the tap 2, so only 2 frames are used.
// The mic gives 0.1 → 3276 and 0.2 → 6553, the tap means are 0 and 0.5 → 16383, and 0.3 is counted
// neither in the WAV nor in the peak.
std::vector<InputCase> cases() {
    return {
        {"MonoMicStereoTap512Frames",
         {{{1, std::vector<float>(512, 0.25f)}, {2, std::vector<float>(1024, 0.5f)}}},
         {},
         1024,
         0.25f,
         0.5f,
         512},
        {"UnequalFrameCountsUseTheSmaller",
         {{{1, {0.1f, 0.2f, 0.3f}}, {2, {0.0f, 0.0f, 0.5f, 0.5f}}}},
         {3276, 0, 6553, 16383},
         4,
         0.2f,
         0.5f,
         2},
        {"OppositeTapChannelsCancel", {{{1, {0.0f}}, {2, {0.5f, -0.5f}}}}, {0, 0}, 2, 0, 0, 1},
        {"MicValuesClampAndTruncate",
         {{{1, {1.5f, -1.0f, 0.25f, -0.25f}}, {2, std::vector<float>(8, 0.0f)}}},
         {32767, 0, -32767, 0, 8191, 0, -8191, 0},
         8,
         1.5f,
         0,
         4},
        {"NotANumberIsFullScaleAndNoPeak",
         {{{1, {nan, 0.5f}}, {2, {nan, nan, -0.25f, -0.25f}}}},
         {32767, 32767, 16383, -8191},
         4,
         0.5f,
         0.25f,
         2},
        {"StereoMicUsesItsFirstChannel",
         {{{2, {0.5f, 0.9f, -0.5f, 0.9f}}, {2, {0, 0, 0, 0}}}},
         {16383, 0, -16383, 0},
         4,
         0.5f,
         0,
         2},
        {"OneBufferChangesNothing",
         {primer(), {{1, {0.9f, 0.9f}}}},
         {24575, 8191},
         2,
         0.75f,
         0.25f,
         1},
        {"BufferWithoutDataChangesNothing",
         {primer(), {{1, {0.9f}}, {2, {0.9f, 0.9f}, true}}},
         {24575, 8191},
         2,
         0.75f,
         0.25f,
         1},
        {"ZeroFramesClearTheLevelsOnly",
         {primer(), {{2, {0.9f}}, {2, {0.9f}}}},  // less than one frame each
         {24575, 8191},
         2,
         0,
         0,
         1},
    };
}

class HandleInput : public ::testing::TestWithParam<InputCase> {};

// Each case starts from a fresh recorder and WAV file, so levels and frame counts never carry over
// between rows.
TEST_P(HandleInput, WritesLevelsAndFrames) {
    const InputCase& input = GetParam();
    testing::TemporaryFolder folder;
    const auto wav = folder.path() / "audio.wav";
    auto platform = testing::platformWithMicrophone();
    auto recorder = ProcessTapRecorder::create(platform, wav);
    ASSERT_TRUE(recorder->start().ok());

    for (const auto& callback : input.callbacks)
        ASSERT_EQ(testing::deliver(*platform, callback), 1);

    const auto [mic, system] = recorder->snapshotLevels();
    EXPECT_FLOAT_EQ(mic, input.expectedMic);
    EXPECT_FLOAT_EQ(system, input.expectedSystem);
    // Elapsed time follows the frames written, so a callback that writes nothing leaves it
    // unchanged.
    EXPECT_DOUBLE_EQ(recorder->elapsedSeconds(), input.expectedFrames / 48000.0);

    ASSERT_TRUE(recorder->stop().ok());
    const auto samples = testing::readWavSamples(wav);
    EXPECT_EQ(samples.size(), input.expectedSampleCount);
    // Rows with an empty sample list, such as the 512-frame one, are checked by length only.
    if (!input.expectedSamples.empty()) {
        EXPECT_EQ(samples, input.expectedSamples);
    }
}

// Each row's name becomes its test name, so names must stay unique and valid as identifiers.
INSTANTIATE_TEST_SUITE_P(Table, HandleInput, ::testing::ValuesIn(cases()),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// Levels that stayed up while nothing arrives would look like a live recording.
TEST(HandleInputLevels, ShowNoSignalOnceTheAudioStopsArriving) {
    testing::TemporaryFolder folder;
    auto platform = testing::platformWithMicrophone();
    auto recorder = ProcessTapRecorder::create(platform, folder.path() / "a.wav");
    ASSERT_TRUE(recorder->start().ok());
    ASSERT_EQ(testing::deliver(*platform, {{1, {0.5f}}, {2, {0.25f, 0.25f}}}), 1);
    const auto now = std::chrono::steady_clock::now();
    EXPECT_EQ(recorder->snapshotLevels(now), std::make_pair(0.5f, 0.25f));
    // Just past levelsLastFor after the reading time, both levels read as zero even though no new
    // callback cleared them.
    EXPECT_EQ(recorder->snapshotLevels(now + ProcessTapRecorder::levelsLastFor + 1ms),
              std::make_pair(0.0f, 0.0f));
    ASSERT_TRUE(recorder->stop().ok());
}

TEST(HandleInputLevels, AreZeroBeforeAnyAudio) {
    testing::TemporaryFolder folder;
    auto recorder =
        ProcessTapRecorder::create(testing::platformWithMicrophone(), folder.path() / "a.wav");
    ASSERT_TRUE(recorder->start().ok());
    EXPECT_EQ(recorder->snapshotLevels(), std::make_pair(0.0f, 0.0f));
    // Compared exactly, because with no frames delivered the elapsed time must be exactly zero.
    EXPECT_EQ(recorder->elapsedSeconds(), 0.0);
}

}  // namespace
}  // namespace orvane::tapcorder
