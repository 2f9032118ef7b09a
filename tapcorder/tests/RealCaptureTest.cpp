#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <thread>

#include "support/AudioTestFiles.hpp"
#include "support/ChildProcess.hpp"
#include "support/MicrophoneFeeder.hpp"
#include "support/ToneContinuity.hpp"

// Runs the real tapcorder binary against the test environment's PulseAudio server: a null sink
// as the system output and a pipe source, fed here in real time, as the built-in microphone.

namespace orvane::tapcorder {
namespace {

using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::meanSquare;
using testing::runCommand;
using testing::slice;
using testing::toneShare;

const char* const binary = TAPCORDER_BINARY;

std::string environmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? "" : value;
}

std::string readText(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

// The text of a number field in a compact JSON line, such as "t" in {"type":"done",…,"t":5.1}.
std::string numberField(const std::string& line, const std::string& key) {
    const std::string marker = "\"" + key + "\":";
    const auto start = line.find(marker);
    if (start == std::string::npos)
        return "";
    const auto begin = start + marker.size();
    return line.substr(begin, line.find_first_of(",}", begin) - begin);
}

class RealCapture : public ::testing::Test {
  protected:
    void SetUp() override {
        fifo_ = environmentValue("ORVANE_TEST_MIC_FIFO");
        if (fifo_.empty())
            GTEST_SKIP() << "needs the test environment (tools/with-test-env)";
        rate_ = std::atoi(environmentValue("ORVANE_TEST_MIC_RATE").c_str());
        sink_ = environmentValue("ORVANE_TEST_SINK");
    }

    std::unique_ptr<testing::MicrophoneFeeder> feedMicrophone(double hz) {
        return std::make_unique<testing::MicrophoneFeeder>(fifo_, rate_, hz, 0.5);
    }

    std::string fifo_;
    std::string sink_;
    int rate_ = 48000;
    testing::TemporaryFolder folder_;
};

// Puts the default sink back and removes the second sink, also when a check failed.
struct SecondSink {
    std::string name = "orvane_second_output";
    std::string originalDefault;
    std::string module;

    explicit SecondSink(std::string original) : originalDefault(std::move(original)) {}
    bool create(const std::filesystem::path& moduleFile) {
        const int status = runCommand("pactl load-module module-null-sink sink_name=" + name +
                                      " rate=48000 channels=2 >" + moduleFile.string());
        module = readText(moduleFile);
        while (!module.empty() && (module.back() == '\n' || module.back() == ' '))
            module.pop_back();
        return status == 0 && !module.empty();
    }
    ~SecondSink() {
        runCommand("pactl set-default-sink " + originalDefault);
        if (!module.empty())
            runCommand("pactl unload-module " + module);
    }
};

TEST_F(RealCapture, RecordsMicrophoneLeftAndSystemRightAcrossASinkSwitch) {
    const auto speech = folder_.path() / "speech.wav";
    ASSERT_EQ(runCommand("espeak-ng -s 150 -w " + speech.string() +
                         " 'The quarterly numbers look good, and the launch stays on schedule.'"),
              0)
        << "espeak-ng is needed to make the speech file";
    const auto tone = folder_.path() / "tone1000.wav";
    testing::writeStereoToneWav(tone, 48000, 2.5, 1000, 1000);
    const auto target = folder_.path() / "rec";
    // The second output exists from the start, as a headset that is connected but not in use.
    SecondSink secondSink(sink_);
    ASSERT_TRUE(secondSink.create(folder_.path() / "module.txt"));

    // A null sink that nobody listens to closely renders its silence seconds ahead, and a sound
    // played then reaches the monitor only after that silence. Low-latency listeners on both
    // sinks keep them rendering just in time, as a call application would.
    ChildProcess keepFirstSinkPrompt(
        {"parecord", "--latency-msec=20", "--raw", "--device=" + sink_ + ".monitor", "/dev/null"});
    ChildProcess keepSecondSinkPrompt({"parecord", "--latency-msec=20", "--raw",
                                       "--device=" + secondSink.name + ".monitor", "/dev/null"});
    std::this_thread::sleep_for(500ms);

    const auto microphone = feedMicrophone(440);
    // The same microphone recorded beside the helper: what the source itself drops (a busy
    // machine, PipeWire's pipe source) shows here too.
    const auto referencePath = folder_.path() / "reference-microphone.wav";
    ChildProcess referenceMicrophone({"parecord", "--latency-msec=20",
                                      "--device=" + environmentValue("ORVANE_TEST_MIC"),
                                      referencePath.string()});
    std::this_thread::sleep_for(200ms);
    ChildProcess helper({binary, "--out", target.string()});
    ASSERT_EQ(helper.nextLine(), "{\"type\":\"started\"}");
    const auto started = std::chrono::steady_clock::now();
    auto speaking = std::make_unique<ChildProcess>(std::vector<std::string>{
        "paplay", "--latency-msec=20", "--device=" + sink_, speech.string()});

    std::this_thread::sleep_until(started + 3500ms);
    ASSERT_EQ(runCommand("pactl set-default-sink " + secondSink.name), 0);
    std::this_thread::sleep_until(started + 4000ms);
    ChildProcess toneToNewSink(
        {"paplay", "--latency-msec=20", "--device=" + secondSink.name, tone.string()});
    std::this_thread::sleep_until(started + 6300ms);
    helper.writeInput("stop\n");

    const auto lines = helper.remainingLines();
    EXPECT_EQ(helper.wait(), 0);
    // The new output's monitor is followed without rebuilding the capture.
    EXPECT_EQ(helper.errorText(), "");
    EXPECT_EQ(speaking->wait(), 0);
    EXPECT_EQ(toneToNewSink.wait(), 0);
    keepFirstSinkPrompt.signal(SIGINT);
    keepSecondSinkPrompt.signal(SIGINT);
    referenceMicrophone.signal(SIGINT);
    referenceMicrophone.wait();

    ASSERT_GE(lines.size(), 40u);
    double previousT = -1;
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        ASSERT_EQ(lines[i].rfind("{\"type\":\"level\",", 0), 0u) << lines[i];
        const double t = std::stod(numberField(lines[i], "t"));
        EXPECT_GE(t, previousT);
        previousT = t;
    }
    EXPECT_GT(previousT, 5.5);
    const std::string& done = lines.back();
    ASSERT_EQ(done.rfind("{\"type\":\"done\",", 0), 0u) << done;
    EXPECT_NE(done.find("\\/rec\\/audio.m4a\""), std::string::npos);
    EXPECT_EQ(readText(target / "meta.json"), "{\"duration\":" + numberField(done, "t") + "}");
    EXPECT_GE(std::stod(numberField(done, "t")), previousT);
    EXPECT_FALSE(std::filesystem::exists(target / "audio.wav"));

    if (const char* keep = std::getenv("ORVANE_KEEP_RECORDING"))
        std::filesystem::copy_file(target / "audio.m4a", keep,
                                   std::filesystem::copy_options::overwrite_existing);
    const auto audio = testing::decodeAudioFile(target / "audio.m4a");
    ASSERT_EQ(audio.error, "");
    ASSERT_EQ(audio.channels.size(), 2u);
    const int rate = audio.sampleRate;
    const auto& left = audio.channels[0];
    const auto& right = audio.channels[1];

    // Left: the microphone's 440 Hz tone and nothing of the system, unbroken by the switch.
    EXPECT_GT(toneShare(slice(left, rate, 0.5, 6.0), rate, 440), 0.3);
    const auto microphoneWhole = testing::measureToneContinuity(left, rate, 440, 0.5);
    const auto reference = testing::decodeAudioFile(referencePath);
    ASSERT_EQ(reference.error, "");
    const auto referenceWhole =
        testing::measureToneContinuity(reference.channels[0], reference.sampleRate, 440, 0.5);
    EXPECT_LE(microphoneWhole.holes, referenceWhole.holes);
    EXPECT_LE(microphoneWhole.cuts, referenceWhole.cuts);

    // Right: where the system played something. A null sink renders ahead of time, so a sound
    // may reach its monitor a while after it was started; look for it in quarter seconds.
    const auto secondsWhere = [&](double from, double to, const auto& holds) {
        double seconds = 0;
        for (double start = from; start + 0.25 <= to; start += 0.25) {
            if (holds(slice(right, rate, start, start + 0.25)))
                seconds += 0.25;
        }
        return seconds;
    };
    const double speechSeconds = secondsWhere(0, 3.5, [&](const std::vector<float>& part) {
        return std::sqrt(meanSquare(part)) > 0.03 && toneShare(part, rate, 440) < 0.05 &&
               toneShare(part, rate, 1000) < 0.05;
    });
    EXPECT_GE(speechSeconds, 1.0) << "the speech is missing from the right channel";
    const double newSinkSeconds = secondsWhere(3.5, 6.3, [&](const std::vector<float>& part) {
        return toneShare(part, rate, 1000) > 0.35 && toneShare(part, rate, 440) < 0.02;
    });
    EXPECT_GE(newSinkSeconds, 1.0) << "the sound of the new default output is missing";
}

TEST_F(RealCapture, FinishFailureReportsErrorAndKeepsTheWav) {
    const auto microphone = feedMicrophone(440);
    ChildProcess helper({binary, "--out", folder_.path().string()});
    ASSERT_EQ(helper.nextLine(), "{\"type\":\"started\"}");
    std::filesystem::create_directories(folder_.path() / "audio.m4a" / "occupied");
    std::this_thread::sleep_for(500ms);
    helper.writeInput("stop\n");
    const auto lines = helper.remainingLines();
    EXPECT_EQ(helper.wait(), 1);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().rfind("{\"type\":\"error\",\"message\":\"finish failed: ", 0), 0u)
        << lines.back();
    for (const auto& line : lines)
        EXPECT_EQ(line.find("\"done\""), std::string::npos);
    ASSERT_TRUE(std::filesystem::exists(folder_.path() / "audio.wav"));
    EXPECT_GT(std::filesystem::file_size(folder_.path() / "audio.wav"), 44u + 4 * 4800u);
    EXPECT_FALSE(std::filesystem::exists(folder_.path() / "meta.json"));
}

// Signals that end a process politely finish the recording as a stop line does; a reader that
// went away from the event pipe does not cost the recording either.
TEST_F(RealCapture, StopSignalsAndAVanishedReaderStillFinishTheRecording) {
    const auto microphone = feedMicrophone(440);
    struct Case {
        const char* name;
        int signal;  // 0: close the event pipe, then send the stop line
    };
    for (const auto& [name, number] : {Case{"SIGTERM", SIGTERM}, Case{"SIGINT", SIGINT},
                                       Case{"SIGHUP", SIGHUP}, Case{"closed output", 0}}) {
        SCOPED_TRACE(name);
        const auto target = folder_.path() / name;
        ChildProcess helper({binary, "--out", target.string()});
        ASSERT_EQ(helper.nextLine(), "{\"type\":\"started\"}");
        std::this_thread::sleep_for(700ms);
        std::vector<std::string> lines;
        if (number != 0) {
            helper.signal(number);
            lines = helper.remainingLines();
        } else {
            helper.closeOutput();
            std::this_thread::sleep_for(300ms);
            helper.writeInput("stop\n");
        }
        EXPECT_EQ(helper.wait(), 0);
        if (number != 0) {
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(lines.back().rfind("{\"type\":\"done\",", 0), 0u) << lines.back();
        }
        EXPECT_TRUE(std::filesystem::exists(target / "audio.m4a"));
        EXPECT_TRUE(std::filesystem::exists(target / "meta.json"));
        EXPECT_FALSE(std::filesystem::exists(target / "audio.wav"));
    }
}

// The seconds of audio that Python's wave module reads from a WAV file, or -1.
double secondsReadByPythonWave(const std::filesystem::path& wav,
                               const std::filesystem::path& scratch) {
    const auto out = scratch / "wave-seconds.txt";
    const int status = runCommand(
        "python3 -c 'import sys, wave; w = wave.open(sys.argv[1]); "
        "print(w.getnframes() / w.getframerate())' " +
        wav.string() + " >" + out.string());
    return status == 0 ? std::atof(readText(out).c_str()) : -1;
}

// Killed at any moment, the helper leaves a WAV file and its unfinished M4A file, both playable
// up to about a second before the end.
TEST_F(RealCapture, AKilledHelperLeavesAWavAndAnM4AThatCommonReadersPlay) {
    const auto microphone = feedMicrophone(440);
    const auto target = folder_.path() / "rec";
    ChildProcess helper({binary, "--out", target.string()});
    ASSERT_EQ(helper.nextLine(), "{\"type\":\"started\"}");
    std::this_thread::sleep_for(3500ms);
    helper.signal(SIGKILL);
    EXPECT_EQ(helper.wait(), 128 + SIGKILL);
    EXPECT_FALSE(std::filesystem::exists(target / "audio.m4a"));
    const double wavSeconds = secondsReadByPythonWave(target / "audio.wav", folder_.path());
    EXPECT_GE(wavSeconds, 2.5);

    std::filesystem::path partial;
    for (const auto& entry : std::filesystem::directory_iterator(target)) {
        if (entry.path().extension() == ".partial")
            partial = entry.path();
    }
    ASSERT_FALSE(partial.empty()) << "no unfinished M4A file";
    EXPECT_EQ(runCommand("ffmpeg -v error -xerror -i " + partial.string() + " -f null - 2>&1"), 0);
    const auto audio = testing::decodeAudioFile(partial);
    ASSERT_EQ(audio.error, "");
    ASSERT_EQ(audio.channels.size(), 2u);
    const double m4aSeconds = static_cast<double>(audio.channels[0].size()) / audio.sampleRate;
    EXPECT_GE(m4aSeconds, wavSeconds - 1.5);
    EXPECT_LE(m4aSeconds, wavSeconds + 0.1);
    EXPECT_GT(toneShare(slice(audio.channels[0], audio.sampleRate, 0.2, m4aSeconds - 0.1),
                        audio.sampleRate, 440),
              0.3);
}

// A small file system of its own, unmounted again also when a check failed.
struct SmallFileSystem {
    std::filesystem::path path;
    bool mounted = false;

    SmallFileSystem(std::filesystem::path where, const std::string& size) : path(std::move(where)) {
        std::filesystem::create_directories(path);
        mounted = runCommand("mount -t tmpfs -o size=" + size + " orvane-test " + path.string() +
                             " 2>/dev/null") == 0;
    }
    ~SmallFileSystem() {
        if (mounted)
            runCommand("umount " + path.string());
    }
};

TEST_F(RealCapture, AFullDiskEndsTheRecordingAtOnceAndKeepsTheWav) {
    // About 3 s of stereo 16-bit audio at 48 kHz.
    SmallFileSystem disk(folder_.path() / "disk", "600k");
    if (!disk.mounted)
        GTEST_SKIP() << "needs permission to mount a tmpfs";
    const auto microphone = feedMicrophone(440);
    const auto target = disk.path / "rec";
    ChildProcess helper({binary, "--out", target.string()});
    ASSERT_EQ(helper.nextLine(), "{\"type\":\"started\"}");
    const auto started = std::chrono::steady_clock::now();
    std::optional<std::string> last;
    double lastT = 0;
    while (auto line = helper.nextLine(15000)) {
        last = line;
        if (line->rfind("{\"type\":\"level\",", 0) != 0)
            break;
        lastT = std::stod(numberField(*line, "t"));
    }
    const double errorAfter =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const auto rest = helper.remainingLines();
    EXPECT_EQ(helper.wait(), 1);

    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(last->rfind("{\"type\":\"error\",\"message\":\"cannot write ", 0), 0u) << *last;
    EXPECT_NE(last->find("\\/rec\\/audio.wav: No space left on device\"}"), std::string::npos)
        << *last;
    EXPECT_TRUE(rest.empty());
    // The error follows the last level event that still counted written audio within about a
    // second: the recording does not go on counting audio that is dropped.
    EXPECT_LT(errorAfter, lastT + 1.5);
    const double seconds = secondsReadByPythonWave(target / "audio.wav", folder_.path());
    EXPECT_GE(seconds, 2.0);
    EXPECT_FALSE(std::filesystem::exists(target / "audio.m4a"));
    EXPECT_FALSE(std::filesystem::exists(target / "meta.json"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(target),
                            std::filesystem::directory_iterator()),
              1)
        << "only the WAV file is left";
}

TEST_F(RealCapture, FolderThatCannotBeCreatedGivesOneErrorLine) {
    std::ofstream(folder_.path() / "file") << "in the way";
    ChildProcess helper({binary, "--out", (folder_.path() / "file" / "rec").string()});
    const auto lines = helper.remainingLines();
    EXPECT_EQ(helper.wait(), 1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("{\"type\":\"error\",\"message\":\"", 0), 0u) << lines[0];
}

TEST(RealCaptureWithoutServer, GivesOneErrorLineAndExitCode1) {
    testing::TemporaryFolder folder;
    ChildProcess helper({binary, "--out", (folder.path() / "rec").string()},
                        {"PULSE_SERVER=unix:" + (folder.path() / "no-server").string()});
    const auto lines = helper.remainingLines();
    EXPECT_EQ(helper.wait(), 1);
    EXPECT_EQ(lines, std::vector<std::string>{
                         "{\"type\":\"error\",\"message\":\"AudioHardwareCreateProcessTap failed "
                         "(OSStatus 6)\"}"});
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "rec" / "audio.wav"));
}

TEST(RealCaptureCommandLine, VersionAndUsage) {
    testing::TemporaryFolder folder;
    ChildProcess version({binary, "--out", (folder.path() / "rec").string(), "--version"});
    EXPECT_EQ(version.remainingLines(), std::vector<std::string>{"tapcorder 0.1.0"});
    EXPECT_EQ(version.wait(), 0);
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "rec"));

    ChildProcess usage({binary, "--out"});
    EXPECT_TRUE(usage.remainingLines().empty());
    EXPECT_EQ(usage.wait(), 1);
    EXPECT_EQ(usage.errorText(), "usage: --out <folder>\n");
}

}  // namespace
}  // namespace orvane::tapcorder
