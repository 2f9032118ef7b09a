#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "TapcorderKit/CaptureError.hpp"
#include "TapcorderKit/CapturePlatform.hpp"
#include "TapcorderKit/LiveEncoder.hpp"
#include "TapcorderKit/PlatformError.hpp"
#include "TapcorderKit/SerialQueue.hpp"
#include "TapcorderKit/Transcoder.hpp"
#include "TapcorderKit/WavWriter.hpp"
#include "common/Result.hpp"

namespace orvane::tapcorder {

// Why the capture could not start: a platform step, or the WAV file could not be created.
using StartFailure = std::variant<CaptureError, PlatformError>;
// Why finishing failed: the WAV file could not be finalised, or the conversion failed.
using FinishFailure = std::variant<WavWriterFailure, TranscodeFailure>;

std::string describe(const StartFailure& failure);
std::string describe(const FinishFailure& failure);

// Why a recording ended before its stop.
struct CaptureFailure {
    enum class Kind {
        fileWrite,    // the WAV file could not be written: it keeps what reached the disk
        captureLost,  // the sound server or its devices were gone too long: the audio until then
                      // is whole
    };
    Kind kind;
    std::string message;
};

// The label of the queue that runs every teardown and rebuild of a recorder.
inline constexpr const char* lifecycleQueueLabel = "com.orvane.app.capture-lifecycle";

// Records the microphone (left) and everything the system plays (right) into one stereo 16-bit
// WAV file, through a tap of the system output paired with the microphone in one IO callback.
// It rebuilds the capture when the default output device changes or an input is lost (on the
// microphone chosen anew, or on the system audio alone when none is left), with silence for the
// time in between, and at the end converts the file to M4A.
class ProcessTapRecorder : public std::enable_shared_from_this<ProcessTapRecorder> {
  public:
    static constexpr std::uint32_t fallbackSampleRate = 48000;
    // How long a lost capture is tried to be rebuilt before the recording ends with an error.
    static constexpr std::chrono::seconds rebuildGiveUpAfter{5};

    // Touches no device.
    static std::shared_ptr<ProcessTapRecorder> create(std::shared_ptr<CapturePlatform> platform,
                                                      std::filesystem::path wavPath);
    ~ProcessTapRecorder();
    ProcessTapRecorder(const ProcessTapRecorder&) = delete;
    ProcessTapRecorder& operator=(const ProcessTapRecorder&) = delete;

    // Creates the tap, the aggregate device, the WAV file and the IO callback, and starts
    // capture. On failure what was already created is left as it is.
    Status<StartFailure> start();

    // How long after the last callback the levels still show its peaks: beyond that no audio
    // arrives (the sound server is gone, the capture is being rebuilt) and they show none.
    static constexpr std::chrono::milliseconds levelsLastFor{300};

    // Peaks of the most recent callback: (microphone, system); none when it is older than
    // `levelsLastFor` at `now`.
    std::pair<float, float> snapshotLevels(
        std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());
    // Seconds of audio delivered so far.
    double elapsedSeconds();
    // Why the recording cannot go on, once that happened.
    std::optional<CaptureFailure> captureFailure();

    // Encodes the M4A file at `m4aPath` while recording (asked before `start`), so that
    // `finishToM4A` to that path needs no conversion. If live encoding cannot start or fails, the
    // WAV file is converted at the end as without it.
    void encodeWhileRecording(const std::filesystem::path& m4aPath);

    // Tears the capture down, finalises the WAV file, converts it (or finishes the live
    // encoding) and deletes it.
    Result<std::filesystem::path, FinishFailure> finishToM4A(const std::filesystem::path& wavPath,
                                                             const std::filesystem::path& m4aPath,
                                                             bool keepWav = false);
    // Tears the capture down and finalises the WAV file, without converting; a live encoding is
    // dropped with its file.
    Status<FinishFailure> stop();

    std::uint32_t sampleRate();

  private:
    ProcessTapRecorder(std::shared_ptr<CapturePlatform> platform, std::filesystem::path wavPath);

    IOCallback makeIOCallback();
    void handleInput(AudioBufferList buffers);
    std::optional<std::string> writeToFile(std::size_t frames);
    void fillGap(std::chrono::steady_clock::time_point from,
                 std::chrono::steady_clock::time_point to, std::size_t framesOfThisCallback);
    void installOutputChangeListener();
    void teardown(bool final);
    void rebuildUntilRecording();
    std::optional<CaptureError> rebuildTap();
    Status<CaptureError> createTapAndAggregate(bool withoutMicrophoneIfNone);
    Status<CaptureError> registerAndStart(const char* registerStep, const char* startStep);
    Status<FinishFailure> finalTeardownAndFinalize();
    bool finishLiveEncoding(const std::filesystem::path& m4aPath);

    std::shared_ptr<CapturePlatform> platform_;
    std::filesystem::path wavPath_;

    // Changed only by `start` and then only on the lifecycle queue.
    AudioObjectID tapID_ = 0;
    AudioObjectID aggID_ = 0;
    std::optional<IOProcID> procID_;
    bool isStopped_ = false;
    bool aggregateHasMicrophone_ = false;

    std::optional<WavWriter> writer_;
    std::optional<std::filesystem::path> liveM4APath_;
    std::unique_ptr<LiveEncoder> liveEncoder_;  // fed by the IO callback
    // Touched only by the IO callback.
    std::vector<std::int16_t> interleaved_;
    std::uint32_t framesSinceHeaderUpdate_ = 0;
    std::uint32_t callbackSampleRate_ = fallbackSampleRate;  // set by `start`
    bool writeFailed_ = false;

    std::mutex lock_;  // guards the values below
    float micLevel_ = 0;
    float systemLevel_ = 0;
    std::uint64_t framesWritten_ = 0;
    std::uint32_t sampleRate_ = fallbackSampleRate;
    std::optional<CaptureFailure> captureFailure_;
    std::optional<std::chrono::steady_clock::time_point> lastInputAt_;

    // Set by a rebuild that replaced a running capture (the time of its last callback, as a
    // steady clock count); taken by the first callback after it.
    static constexpr std::int64_t noGap = std::numeric_limits<std::int64_t>::min();
    std::atomic<std::int64_t> gapStart_{noGap};

    SerialQueue lifecycleQueue_;
};

}  // namespace orvane::tapcorder
