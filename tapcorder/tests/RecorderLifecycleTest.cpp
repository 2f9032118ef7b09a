/*
 * Tests ProcessTapRecorder against a scripted capture platform that logs each call with the ids it
 * hands out. Start creates a process tap, an aggregate device led by the built-in microphone and
 * an IOProc callback, then starts the device; stop undoes these four steps in reverse. A default
 * output change or a lost input makes the recorder tear the capture down and build it again while
 * it keeps writing the same WAV file. Rebuilds that fail are retried, and the recording ends after
 * five seconds without success. Finishing turns the WAV into M4A, either from the live encoding or
 * by converting the WAV file.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "TapcorderKit/ProcessTapRecorder.hpp"
#include "support/AudioTestFiles.hpp"
#include "support/RecorderTestSupport.hpp"

namespace orvane::tapcorder {
namespace {

using testing::TestBuffer;

// Names the tests filter the platform's call log by; each logged entry starts with its name and
// then carries ids, such as "createProcessTap -> 100".
const std::vector<std::string> lifecycleCalls = {
    "createProcessTap", "createAggregateDevice", "createIOProc",           "startDevice",
    "stopDevice",       "destroyIOProc",         "destroyAggregateDevice", "destroyProcessTap"};

// A buffer tagged 1 with one sample and a buffer tagged 2 with two samples; deliver counts this as
// one callback, and the WAV file gains two samples from it.
std::vector<TestBuffer> oneFrame() {
    return {{1, {0.5f}}, {2, {0.5f, 0.5f}}};
}

// Members are initialized in declaration order, so folder and platform already exist when
// recorder's initializer uses them.
struct Recording {
    testing::TemporaryFolder folder;
    std::shared_ptr<ScriptedCapturePlatform> platform = testing::platformWithMicrophone();
    std::shared_ptr<ProcessTapRecorder> recorder =
        ProcessTapRecorder::create(platform, folder.path() / "audio.wav");
};

// The aggregate's reported rate of 44100 becomes the recorder's sample rate, and the ids chain
// through the calls: tap 100, aggregate 200 led by BuiltInMic, IOProc 300 on 200.
TEST(RecorderStart, BuildsTapAggregateAndCallbackFromTheBuiltInMicrophone) {
    Recording recording;
    recording.platform->aggregateRate = 44100.0;
    ASSERT_TRUE(recording.recorder->start().ok());

    EXPECT_EQ(recording.platform->callsOf(lifecycleCalls),
              (std::vector<std::string>{"createProcessTap -> 100",
                                        "createAggregateDevice BuiltInMic -> 200",
                                        "createIOProc 200 -> 300", "startDevice 200 300"}));
    // at(0) throws when nothing was recorded, which fails the test instead of reading past the
    // end.
    const auto tap = recording.platform->tapDescriptions().at(0);
    const auto aggregate = recording.platform->aggregateDescriptions().at(0);
    EXPECT_EQ(aggregate.name, "Orvane Capture");
    EXPECT_EQ(aggregate.masterSubdeviceUID, "BuiltInMic");
    EXPECT_EQ(aggregate.tapUUID, tap.uuid);
    EXPECT_TRUE(aggregate.isPrivate && !aggregate.stacked && aggregate.tapDriftCompensation);
    EXPECT_TRUE(tap.stereoMixdown && tap.unmuted);
    // 36 characters is the textual UUID form with hyphens.
    EXPECT_EQ(tap.uuid.size(), 36u);
    EXPECT_NE(aggregate.uid, tap.uuid);
    EXPECT_EQ(recording.recorder->sampleRate(), 44100u);
    // Exactly one output listener is registered, so one default output change leads to exactly one
    // rebuild.
    EXPECT_EQ(recording.platform->callsOf({"addOutputChangeListener"}).size(), 1u);
}

// operation is the key put into the platform's failures map, and expected is the text describe()
// must give for that failure.
struct StartFailureCase {
    const char* operation;
    std::string expected;
};

class RecorderStartFailure : public ::testing::TestWithParam<StartFailureCase> {};

TEST_P(RecorderStartFailure, DescribesTheFailedStep) {
    Recording recording;
    // The platform returns -66 from that step, and the expected message carries the same status.
    recording.platform->failures[GetParam().operation] = -66;
    const auto started = recording.recorder->start();
    ASSERT_FALSE(started.ok());
    EXPECT_EQ(describe(started.error()), GetParam().expected);
    // Whichever step fails, start makes no stopDevice or destroyProcessTap call.
    EXPECT_TRUE(recording.platform->callsOf({"stopDevice", "destroyProcessTap"}).empty());
}

// The name generator uses the operation string as the suffix of each generated test's name.
INSTANTIATE_TEST_SUITE_P(
    Steps, RecorderStartFailure,
    ::testing::Values(StartFailureCase{"createProcessTap",
                                       "AudioHardwareCreateProcessTap failed (OSStatus -66)"},
                      StartFailureCase{"deviceUID", "device UID failed (OSStatus -66)"},
                      StartFailureCase{"createAggregateDevice",
                                       "AudioHardwareCreateAggregateDevice failed (OSStatus -66)"},
                      StartFailureCase{"createIOProc",
                                       "AudioDeviceCreateIOProcIDWithBlock failed (OSStatus -66)"},
                      StartFailureCase{"startDevice", "AudioDeviceStart failed (OSStatus -66)"}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.operation); });

// Without a readable aggregate rate the recorder uses 48000 Hz. A WAV path inside a missing folder
// fails start with the system's error text before any IOProc is created.
TEST(RecorderStart, UnreadableRateFallsBackAndUncreatableFileFails) {
    Recording recording;
    recording.platform->aggregateRate.reset();
    ASSERT_TRUE(recording.recorder->start().ok());
    EXPECT_EQ(recording.recorder->sampleRate(), 48000u);

    Recording missingFolder;
    auto recorder = ProcessTapRecorder::create(missingFolder.platform,
                                               missingFolder.folder.path() / "gone" / "audio.wav");
    const auto started = recorder->start();
    ASSERT_FALSE(started.ok());
    EXPECT_NE(describe(started.error()).find("No such file or directory"), std::string::npos);
    EXPECT_TRUE(missingFolder.platform->callsOf({"createIOProc"}).empty());
}

TEST(RecorderTeardown, StopsUnregistersThenDestroysAggregateThenTap) {
    Recording recording;
    ASSERT_TRUE(recording.recorder->start().ok());
    ASSERT_TRUE(recording.recorder->stop().ok());
    const auto calls = recording.platform->callsOf(lifecycleCalls);
    // The last four log entries must be the teardown, run in the reverse order of creation.
    const std::vector<std::string> teardown(calls.end() - 4, calls.end());
    EXPECT_EQ(teardown,
              (std::vector<std::string>{"stopDevice 200 300", "destroyIOProc 200 300",
                                        "destroyAggregateDevice 200", "destroyProcessTap 100"}));
    // deliver returns 0 because, after stop, no callback is there to take the frame.
    EXPECT_EQ(testing::deliver(*recording.platform, oneFrame()), 0);
}

// The rebuilt capture gets new ids (101, 201, 301). The recorder keeps its first rate of 44100
// even though the new aggregate reports 16000.
TEST(RecorderRebuild, ReplacesTheCaptureAndContinuesTheSameFile) {
    Recording recording;
    recording.platform->aggregateRate = 44100.0;
    ASSERT_TRUE(recording.recorder->start().ok());
    ASSERT_EQ(testing::deliver(*recording.platform, oneFrame()), 1);

    recording.platform->aggregateRate = 16000.0;
    recording.platform->changeDefaultOutput();
    ASSERT_EQ(testing::deliver(*recording.platform, oneFrame()), 1);

    const auto calls = recording.platform->callsOf(lifecycleCalls);
    // Skipping the first four entries, which belong to start, leaves the teardown followed by the
    // rebuild.
    const std::vector<std::string> rebuild(calls.begin() + 4, calls.end());
    EXPECT_EQ(rebuild, (std::vector<std::string>{
                           "stopDevice 200 300", "destroyIOProc 200 300",
                           "destroyAggregateDevice 200", "destroyProcessTap 100",
                           "createProcessTap -> 101", "createAggregateDevice BuiltInMic -> 201",
                           "createIOProc 201 -> 301", "startDevice 201 301"}));
    EXPECT_EQ(recording.recorder->sampleRate(), 44100u);
    // Two one-frame callbacks at 44100 Hz give 2 / 44100 s.
    EXPECT_DOUBLE_EQ(recording.recorder->elapsedSeconds(), 2 / 44100.0);
    ASSERT_TRUE(recording.recorder->stop().ok());
    // Two stereo frames in a single file come to 4 samples.
    EXPECT_EQ(testing::readWavSamples(recording.folder.path() / "audio.wav").size(), 4u);
}

// The first createIOProc fails with 35. The hook runs before each call and swaps the failure into
// startDevice on the second attempt, then clears it on the third.
TEST(RecorderRebuild, AFailedRebuildIsTriedAgainUntilItWorks) {
    Recording recording;
    ASSERT_TRUE(recording.recorder->start().ok());
    ASSERT_EQ(testing::deliver(*recording.platform, oneFrame()), 1);

    int attempts = 0;
    recording.platform->beforeCall = [&](const std::string& operation) {
        if (operation == "createIOProc" && ++attempts == 2)
            recording.platform->failures = {{"startDevice", -1}};
        if (operation == "createIOProc" && attempts == 3)
            recording.platform->failures.clear();
    };
    recording.platform->failures["createIOProc"] = 35;
    ::testing::internal::CaptureStderr();
    recording.platform->changeDefaultOutput();
    // changeDefaultOutput returns only after all the retries, so every message is captured, in
    // order.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "tap rebuild failed: re-create IOProc failed (OSStatus 35)\n"
              "tap rebuild failed: re-start failed (OSStatus -1)\n"
              "capture rebuilt\n");
    EXPECT_EQ(testing::deliver(*recording.platform, oneFrame()), 1);
    // A rebuild that succeeds in the end leaves no capture failure behind.
    EXPECT_FALSE(recording.recorder->captureFailure().has_value());
}

// createProcessTap fails on every rebuild, so loseInput returns only when the recorder gives up
// and records a captureLost failure.
TEST(RecorderRebuild, ACaptureLostForGoodEndsTheRecordingAfterFiveSeconds) {
    Recording recording;
    ASSERT_TRUE(recording.recorder->start().ok());
    recording.platform->failures["createProcessTap"] = 6;
    const auto lost = std::chrono::steady_clock::now();
    ::testing::internal::CaptureStderr();
    recording.platform->loseInput();
    const std::string errorText = ::testing::internal::GetCapturedStderr();
    const double gaveUpAfter =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - lost).count();

    // Five seconds of retries at the least; a busy machine may take longer to give up.
    EXPECT_GE(gaveUpAfter, 4.9);
    EXPECT_LT(gaveUpAfter, 30.0);
    // The log includes the createProcessTap from start, so there were at least four failed rebuild
    // attempts.
    EXPECT_GE(recording.platform->callsOf({"createProcessTap"}).size(), 5u);
    EXPECT_NE(errorText.find("tap rebuild failed: AudioHardwareCreateProcessTap failed"),
              std::string::npos);
    const auto failure = recording.recorder->captureFailure();
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->kind, CaptureFailure::Kind::captureLost);
    EXPECT_EQ(failure->message,
              "capture lost and not rebuilt within 5 s: AudioHardwareCreateProcessTap failed "
              "(OSStatus 6)");
}

// A microphone that vanishes leaves the system audio recording on its own clock, and the time
// without any callback becomes silence.
TEST(RecorderRebuild, WithoutAMicrophoneTheSystemAudioGoesOnAndTheGapIsSilence) {
    // A buffer of 4800 frames is 0.1 s at 48000 Hz. The left channel carries buffer 1 at 0.5 and
    // the right carries 0.25 from buffer 2.
    Recording recording;
    ASSERT_TRUE(recording.recorder->start().ok());
    const std::vector<TestBuffer> tenth{{1, std::vector<float>(4800, 0.5f)},
                                        {2, std::vector<float>(9600, 0.25f)}};
    const auto beforeFirst = std::chrono::steady_clock::now();
    ASSERT_EQ(testing::deliver(*recording.platform, tenth), 1);
    const auto afterFirst = std::chrono::steady_clock::now();

    // With no devices left, the rebuild leads its aggregate with an empty UID and prints a message
    // that there is no microphone.
    recording.platform->devices.clear();
    ::testing::internal::CaptureStderr();
    recording.platform->loseInput();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "capture rebuilt without a microphone\n");
    EXPECT_EQ(recording.platform->aggregateDescriptions().back().masterSubdeviceUID, "");
    // This 400 ms without callbacks is the gap the recorder has to fill with silence.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    const std::vector<TestBuffer> systemOnly{{1, std::vector<float>(4800, 0.0f)},
                                             {2, std::vector<float>(9600, 0.25f)}};
    const auto beforeSecond = std::chrono::steady_clock::now();
    ASSERT_EQ(testing::deliver(*recording.platform, systemOnly), 1);
    const auto afterSecond = std::chrono::steady_clock::now();

    // 0.1 s, the time since the last callback less this one's 0.1 s as silence, then 0.1 s: in
    // all 0.1 s more than the time between the two callbacks, which a busy machine stretches.
    const auto seconds = [](auto duration) {
        return std::chrono::duration<double>(duration).count();
    };
    EXPECT_GE(recording.recorder->elapsedSeconds(),
              0.1 + seconds(beforeSecond - afterFirst) - 0.02);
    EXPECT_LE(recording.recorder->elapsedSeconds(),
              0.1 + seconds(afterSecond - beforeFirst) + 0.02);
    ASSERT_TRUE(recording.recorder->stop().ok());
    const auto samples = testing::readWavSamples(recording.folder.path() / "audio.wav");
    // The file is stereo, so the sample count is even and frames is half of it.
    ASSERT_EQ(samples.size() % 2, 0u);
    const std::size_t frames = samples.size() / 2;
    // 16383 and 8191 are 0.5 and 0.25 times 32767 with the fraction dropped.
    EXPECT_EQ(samples[0], 16383);
    // Frame 4800 is the first one after the first 0.1 s, and both of its channels come from the
    // silent gap.
    EXPECT_EQ(samples[2 * 4800], 0);
    EXPECT_EQ(samples[2 * 4800 + 1], 0);
    EXPECT_EQ(samples[2 * (frames - 1)], 0);
    EXPECT_EQ(samples[2 * (frames - 1) + 1], 8191);
}

// Blocks the rebuild inside the platform until the test lets it go.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    // Set by the platform thread once it is blocked inside the gate.
    bool entered = false;
    // Set by the test. The wait predicates keep a release made before the wait from being lost.
    bool open = false;

    // It notifies before waiting so that waitUntilEntered wakes up while this thread stays
    // blocked.
    void waitInside() {
        std::unique_lock lock(mutex);
        entered = true;
        changed.notify_all();
        changed.wait(lock, [this] { return open; });
    }
    void waitUntilEntered() {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return entered; });
    }
    void release() {
        std::lock_guard guard(mutex);
        open = true;
        changed.notify_all();
    }
};

// The rebuild is held inside createAggregateDevice. Stop must wait for it and then tear down the
// rebuilt ids 201 and 301 and tap 101.
TEST(RecorderRebuild, StopDuringRebuildWaitsAndTearsDownWhatItBuilt) {
    Recording recording;
    ASSERT_TRUE(recording.recorder->start().ok());
    Gate gate;
    recording.platform->beforeCall = [&](const std::string& operation) {
        if (operation == "createAggregateDevice")
            gate.waitInside();
    };

    std::thread listener([&] { recording.platform->changeDefaultOutput(); });
    gate.waitUntilEntered();
    auto stopped = std::async(std::launch::async, [&] { return recording.recorder->stop().ok(); });
    // stop is still pending after 200 ms, which shows that it waits for the rebuild in progress.
    EXPECT_EQ(stopped.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    gate.release();
    listener.join();
    EXPECT_TRUE(stopped.get());

    const auto calls = recording.platform->callsOf(lifecycleCalls);
    const std::vector<std::string> tail(calls.end() - 4, calls.end());
    EXPECT_EQ(tail,
              (std::vector<std::string>{"stopDevice 201 301", "destroyIOProc 201 301",
                                        "destroyAggregateDevice 201", "destroyProcessTap 101"}));
    EXPECT_EQ(testing::deliver(*recording.platform, oneFrame()), 0);
}

// After stop, a change adds nothing to the platform's call log.
TEST(RecorderRebuild, ChangeAfterTheFinalTeardownDoesNothing) {
    Recording recording;
    ASSERT_TRUE(recording.recorder->start().ok());
    ASSERT_TRUE(recording.recorder->stop().ok());
    const auto before = recording.platform->calls().size();
    recording.platform->changeDefaultOutput();
    EXPECT_EQ(recording.platform->calls().size(), before);
}

// Resetting the only shared_ptr to the recorder while it records leaves the change adding no
// calls.
TEST(RecorderRebuild, ChangeAfterTheRecorderIsGoneDoesNothing) {
    Recording recording;
    ASSERT_TRUE(recording.recorder->start().ok());
    recording.recorder.reset();
    const auto before = recording.platform->calls().size();
    recording.platform->changeDefaultOutput();
    EXPECT_EQ(testing::deliver(*recording.platform, oneFrame()), 1);  // nobody listens any more
    EXPECT_EQ(recording.platform->calls().size(), before);
}

// Ten callbacks of 4800 frames give one second of audio. A second finish on the same recorder
// fails as writeAfterFinalize.
TEST(RecorderFinish, ConvertsDeletesTheWavAndFailsOnSecondFinalize) {
    Recording recording;
    ASSERT_TRUE(recording.recorder->start().ok());
    std::vector<TestBuffer> second{{1, std::vector<float>(4800, 0.5f)},
                                   {2, std::vector<float>(9600, 0.25f)}};
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(testing::deliver(*recording.platform, second), 1);
    const auto wav = recording.folder.path() / "audio.wav";
    const auto m4a = recording.folder.path() / "audio.m4a";

    const auto finished = recording.recorder->finishToM4A(wav, m4a);
    ASSERT_TRUE(finished.ok()) << describe(finished.error());
    EXPECT_EQ(finished.value(), m4a);
    EXPECT_FALSE(std::filesystem::exists(wav));
    const auto decoded = testing::decodeAudioFile(m4a);
    ASSERT_EQ(decoded.error, "");
    EXPECT_EQ(decoded.channels.size(), 2u);

    const auto again = recording.recorder->finishToM4A(wav, m4a);
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(describe(again.error()), "writeAfterFinalize");
}

// The M4A file made while recording is the result; when it is lost on the way (here its
// temporary file is removed), the WAV file is converted instead, with the same outcome.
TEST(RecorderFinish, UsesTheLiveEncodingOrFallsBackToConverting) {
    for (const bool loseLiveFile : {false, true}) {
        SCOPED_TRACE(loseLiveFile ? "live file lost" : "live file kept");
        Recording recording;
        const auto wav = recording.folder.path() / "audio.wav";
        const auto m4a = recording.folder.path() / "audio.m4a";
        // Live encoding has to be requested before start.
        recording.recorder->encodeWhileRecording(m4a);
        ASSERT_TRUE(recording.recorder->start().ok());
        const std::vector<TestBuffer> tenth{{1, std::vector<float>(4800, 0.5f)},
                                            {2, std::vector<float>(9600, 0.25f)}};
        for (int i = 0; i < 10; ++i)
            ASSERT_EQ(testing::deliver(*recording.platform, tenth), 1);
        if (loseLiveFile) {
            for (const auto& entry : std::filesystem::directory_iterator(recording.folder.path())) {
                // The live encoder's temporary file begins with ".audio.m4a-". Removing it leaves
                // finish only the WAV to convert.
                if (entry.path().filename().string().rfind(".audio.m4a-", 0) == 0)
                    std::filesystem::remove(entry.path());
            }
        }

        ::testing::internal::CaptureStderr();
        const auto finished = recording.recorder->finishToM4A(wav, m4a);
        const std::string errorText = ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(finished.ok()) << describe(finished.error());
        EXPECT_EQ(errorText.rfind("live encoding failed, converting the WAV file: ", 0) == 0,
                  loseLiveFile)
            << errorText;
        EXPECT_FALSE(std::filesystem::exists(wav));
        // 10 × 4800 frames at 48000 Hz is 1.0 s, on both paths.
        EXPECT_NEAR(m4aDurationSeconds(m4a).value(), 1.0, 0.05);
        const auto decoded = testing::decodeAudioFile(m4a);
        ASSERT_EQ(decoded.error, "");
        EXPECT_EQ(decoded.channels.size(), 2u);
        // Only audio.m4a remains: the WAV file and any temporary file are gone.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(recording.folder.path()),
                                std::filesystem::directory_iterator()),
                  1);
    }
}

TEST(RecorderFinish, ConversionFailureKeepsTheWav) {
    Recording recording;
    ASSERT_TRUE(recording.recorder->start().ok());
    const auto wav = recording.folder.path() / "audio.wav";
    const auto blocked = recording.folder.path() / "blocked";
    // A non-empty directory at the M4A path means the converted file cannot be put there.
    std::filesystem::create_directories(blocked / "audio.m4a" / "inside");

    const auto finished = recording.recorder->finishToM4A(wav, blocked / "audio.m4a");
    ASSERT_FALSE(finished.ok());
    EXPECT_TRUE(std::filesystem::exists(wav));
}

}  // namespace
}  // namespace orvane::tapcorder
