// Measures the capture helper on the test environment's sound server (run it inside
// tools/with-test-env, PulseAudio or PipeWire, which it names): its CPU time while recording,
// against a reference doing the same work with the usual tools at the same time (parecord
// recording the same two sources, the microphone and the system output's monitor, in 20 ms
// fragments as the helper does, plus ffmpeg encoding the same amount of stereo audio to AAC as
// it arrives); its peak resident size and proportional set size; the time from the stop line to
// the done event; and how whole each channel's tone is (443 Hz on the microphone, 997 Hz played
// to the output): holes and cuts in the helper's file beside parecord's recordings of the same
// two sources.
// Usage: tools/with-test-env [--pipewire] build/tapcorder/capture_benchmark
//        [seconds, default 60] [--without-reference]

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "support/AudioTestFiles.hpp"
#include "support/ChildProcess.hpp"
#include "support/MicrophoneFeeder.hpp"
#include "support/ToneContinuity.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using orvane::tapcorder::testing::ChildProcess;

// User plus system CPU seconds that a running process has used so far.
double cpuSecondsOf(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long long utime = 0;
    long long stime = 0;
    for (int index = 3; fields >> field; ++index) {
        if (index == 14)
            utime = std::stoll(field);
        if (index == 15) {
            stime = std::stoll(field);
            break;
        }
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// A field of a /proc file such as "VmHWM:", in MB.
double procField(const std::string& path, const std::string& name) {
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        if (line.rfind(name, 0) == 0)
            return std::atof(line.substr(name.size()).c_str()) / 1024.0;
    }
    return 0.0;
}

// The proportional set size: resident pages, those shared with other processes counted in part.
double pssOf(pid_t pid) {
    return procField("/proc/" + std::to_string(pid) + "/smaps_rollup", "Pss:");
}

// Peak and current resident size of a running process, and how much of it is anonymous memory
// (the rest is mapped files: the program and its shared libraries).
std::string memoryOf(pid_t pid) {
    const auto& field = procField;
    const std::string proc = "/proc/" + std::to_string(pid);
    char text[160];
    std::snprintf(text, sizeof text, "peak %.1f MB, now %.1f MB (anonymous %.1f MB, files %.1f MB)",
                  field(proc + "/status", "VmHWM:"), field(proc + "/status", "VmRSS:"),
                  field(proc + "/status", "RssAnon:"), field(proc + "/status", "RssFile:"));
    return text;
}

double cpuSeconds(const rusage& usage) {
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

std::string environmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? "" : value;
}

// Feeds ffmpeg's standard input with stereo 16-bit audio at 48 kHz in real time, 20 ms at a
// time, from a thread of its own: the same amount of audio the helper encodes.
class ReferenceEncoderFeed {
  public:
    explicit ReferenceEncoderFeed(ChildProcess& encoder)
        : encoder_(encoder), worker_([this] { run(); }) {}
    ~ReferenceEncoderFeed() {
        stopping_ = true;
        worker_.join();
    }
    ReferenceEncoderFeed(const ReferenceEncoderFeed&) = delete;
    ReferenceEncoderFeed& operator=(const ReferenceEncoderFeed&) = delete;

  private:
    void run() {
        std::string chunk(960 * 4, '\0');
        std::uint64_t frame = 0;
        auto due = Clock::now();
        while (!stopping_) {
            for (std::size_t i = 0; i < 960; ++i, ++frame) {
                const double t = static_cast<double>(frame) / 48000;
                const auto left = static_cast<std::int16_t>(12000 * std::sin(2 * M_PI * 440 * t));
                const auto right = static_cast<std::int16_t>(12000 * std::sin(2 * M_PI * 660 * t));
                std::memcpy(&chunk[4 * i], &left, 2);
                std::memcpy(&chunk[4 * i + 2], &right, 2);
            }
            encoder_.writeInput(chunk);
            due += std::chrono::milliseconds(20);
            std::this_thread::sleep_until(due);
        }
    }

    ChildProcess& encoder_;
    std::atomic<bool> stopping_{false};
    std::thread worker_;
};

std::string loadAverage() {
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

constexpr double microphoneHz = 443;
constexpr double playedHz = 997;

std::string continuityOf(const orvane::tapcorder::testing::DecodedAudio& audio, std::size_t channel,
                         double hz) {
    if (!audio.error.empty() || audio.channels.size() <= channel)
        return "unreadable: " + audio.error;
    const auto measured = orvane::tapcorder::testing::measureToneContinuity(audio.channels[channel],
                                                                            audio.sampleRate, hz);
    char text[96];
    std::snprintf(text, sizeof text, "%3zu holes (%.2f s), %3zu cuts in %.0f s", measured.holes,
                  measured.holeSeconds, measured.cuts, measured.analysedSeconds);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 60;
    bool withReference = true;
    for (int i = 1; i < argc; ++i)
        withReference = withReference && std::string(argv[i]) != "--without-reference";
    const std::string fifo = environmentValue("ORVANE_TEST_MIC_FIFO");
    const std::string sink = environmentValue("ORVANE_TEST_SINK");
    const std::string microphone = environmentValue("ORVANE_TEST_MIC");
    if (fifo.empty() || seconds <= 0) {
        std::fprintf(stderr,
                     "usage: tools/with-test-env capture_benchmark [seconds] "
                     "[--without-reference]\n");
        return 2;
    }

    orvane::tapcorder::testing::TemporaryFolder folder;
    const auto played = folder.path() / "played.wav";
    orvane::tapcorder::testing::writeStereoToneWav(played, 48000, seconds + 5, playedHz, playedHz);
    orvane::tapcorder::testing::MicrophoneFeeder feeder(fifo, 48000, microphoneHz, 0.5);
    const std::string loadAtStart = loadAverage();
    ChildProcess player({"paplay", "--latency-msec=200", "--device=" + sink, played.string()});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    ChildProcess helper({TAPCORDER_BINARY, "--out", (folder.path() / "rec").string()});
    std::unique_ptr<ChildProcess> referenceMicrophone;
    std::unique_ptr<ChildProcess> referenceMonitor;
    std::unique_ptr<ChildProcess> referenceEncoder;
    std::unique_ptr<ReferenceEncoderFeed> referenceFeed;
    if (withReference) {
        // With the helper's 20 ms fragments: left to choose, pipewire-pulse hands a recorder
        // 2 s at a time (PulseAudio 25 ms), which no live level meter could use.
        referenceMicrophone = std::make_unique<ChildProcess>(
            std::vector<std::string>{"parecord", "--latency-msec=20", "--device=" + microphone,
                                     (folder.path() / "mic.wav").string()});
        referenceMonitor = std::make_unique<ChildProcess>(std::vector<std::string>{
            "parecord", "--latency-msec=20", "--device=" + sink + ".monitor",
            (folder.path() / "system.wav").string()});
        referenceEncoder = std::make_unique<ChildProcess>(std::vector<std::string>{
            "ffmpeg", "-loglevel", "error", "-f", "s16le", "-ar", "48000", "-ac", "2", "-i",
            "pipe:0", "-c:a", "aac", "-b:a", "128k", (folder.path() / "reference.m4a").string()});
        referenceFeed = std::make_unique<ReferenceEncoderFeed>(*referenceEncoder);
    }
    if (helper.nextLine() != "{\"type\":\"started\"}") {
        std::fprintf(stderr, "the helper did not start: %s\n", helper.errorText().c_str());
        return 1;
    }

    // Keep reading the level lines so the helper never waits on a full pipe.
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    std::string lastLevel;
    double peakPss = 0;
    auto nextPss = Clock::now();
    while (Clock::now() < deadline) {
        if (auto line = helper.nextLine(200))
            lastLevel = *line;
        if (Clock::now() >= nextPss) {
            peakPss = std::max(peakPss, pssOf(helper.pid()));
            nextPss += std::chrono::seconds(2);
        }
    }
    const double helperCaptureCpu = cpuSecondsOf(helper.pid());
    const std::string captureMemory = memoryOf(helper.pid());
    peakPss = std::max(peakPss, pssOf(helper.pid()));
    double referenceCaptureCpu = 0;
    double referenceEncoderCpu = 0;
    double referenceRecordersCpu = 0;
    if (withReference) {
        referenceEncoderCpu = cpuSecondsOf(referenceEncoder->pid());
        referenceRecordersCpu =
            cpuSecondsOf(referenceMicrophone->pid()) + cpuSecondsOf(referenceMonitor->pid());
        referenceCaptureCpu = referenceRecordersCpu + referenceEncoderCpu;
        referenceMicrophone->signal(SIGINT);
        referenceMonitor->signal(SIGINT);
        referenceFeed.reset();
        referenceEncoder->closeInput();
    }

    const auto stopSent = Clock::now();
    helper.writeInput("stop\n");
    std::string last;
    while (auto line = helper.nextLine(600000)) {
        last = *line;
        if (last.find("\"type\":\"level\"") == std::string::npos)
            break;
    }
    const double stopToDone = std::chrono::duration<double>(Clock::now() - stopSent).count();
    rusage helperUsage{};
    const int exitCode = helper.wait(helperUsage);
    player.signal(SIGTERM);

    const std::string server = environmentValue("ORVANE_TEST_SOUND_SERVER");
    std::printf("sound server                   %s\n", server.empty() ? "?" : server.c_str());
    std::printf("recorded seconds (wall)        %.1f\n", seconds);
    std::printf("load average at start / end    %s / %s\n", loadAtStart.c_str(),
                loadAverage().c_str());
    std::printf("final event                    %s\n", last.c_str());
    std::printf("helper exit code               %d\n", exitCode);
    std::printf("helper CPU while recording     %.2f s\n", helperCaptureCpu);
    std::printf("helper CPU in all (+ M4A)      %.2f s\n", cpuSeconds(helperUsage));
    std::printf("helper memory while recording  %s\n", captureMemory.c_str());
    std::printf("helper peak PSS (sampled)      %.1f MB (goal for peak RSS <= 30 MB)\n", peakPss);
    std::printf("helper peak RSS (+ M4A)        %.1f MB\n",
                static_cast<double>(helperUsage.ru_maxrss) / 1024.0);
    std::printf("stop line to done              %.2f s\n", stopToDone);
    if (withReference) {
        rusage micUsage{};
        rusage monitorUsage{};
        referenceMicrophone->wait(micUsage);
        referenceMonitor->wait(monitorUsage);
        const double referenceCpu = cpuSeconds(micUsage) + cpuSeconds(monitorUsage);
        referenceEncoder->wait();
        std::printf(
            "reference CPU while recording  %.2f s (ffmpeg AAC %.2f s; parecord x2 in all "
            "%.2f s)\n",
            referenceCaptureCpu, referenceEncoderCpu, referenceCpu);
        std::printf("ratio helper / reference       %.2f (goal <= 1.0)\n",
                    referenceCaptureCpu > 0 ? helperCaptureCpu / referenceCaptureCpu : 0.0);
        std::printf("ratio helper / parecord x2     %.2f (the helper also encodes AAC)\n",
                    referenceRecordersCpu > 0 ? helperCaptureCpu / referenceRecordersCpu : 0.0);
    }
    // Holes: the tone under half its level; cuts: its phase jumping by 2.5 samples or more.
    using orvane::tapcorder::testing::decodeAudioFile;
    const auto recorded = decodeAudioFile(folder.path() / "rec" / "audio.m4a");
    std::printf("helper microphone (443 Hz)     %s\n",
                continuityOf(recorded, 0, microphoneHz).c_str());
    std::printf("helper system (997 Hz)         %s\n", continuityOf(recorded, 1, playedHz).c_str());
    if (withReference) {
        std::printf(
            "parecord microphone            %s\n",
            continuityOf(decodeAudioFile(folder.path() / "mic.wav"), 0, microphoneHz).c_str());
        std::printf(
            "parecord monitor               %s\n",
            continuityOf(decodeAudioFile(folder.path() / "system.wav"), 0, playedHz).c_str());
    }
    return exitCode == 0 ? 0 : 1;
}
