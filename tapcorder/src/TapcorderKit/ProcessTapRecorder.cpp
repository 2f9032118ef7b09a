/*
 * Records the system's audio output together with the built-in microphone into a two-channel
 * 16-bit WAV file, with the microphone on the left and the system mix on the right. A process tap
 * and an aggregate device joining it with the microphone deliver buffers to an IO callback. The
 * callback mixes, converts and appends them through the WAV writer, and can also feed a live M4A
 * encoder. When the output device changes, a listener tears down and rebuilds the tap and
 * aggregate on the lifecycle queue, retrying with backoff, and the time lost is written as
 * silence. Values read from other threads (levels, frames written, failure, sample rate) are
 * guarded by lock_. stop or finishToM4A ends the recording; finishToM4A keeps the live-encoded
 * file when it is complete, or else converts the WAV file.
 */
#include "TapcorderKit/ProcessTapRecorder.hpp"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <system_error>
#include <thread>

#include "TapcorderKit/CaptureDevices.hpp"

namespace orvane::tapcorder {
namespace {

// Full scale is 32767 both ways, so a clipped sample never reaches -32768.
std::int16_t to16(float value) {
    // std::clamp passes NaN through, and casting NaN to an integer is undefined, so it gets a
    // fixed value first.
    if (std::isnan(value))
        return 32767;
    const float clamped = std::clamp(value, -1.0f, 1.0f);
    // Truncates toward zero: 0.5 gives 16383 (from 16383.5), and -1 gives -32767.
    return static_cast<std::int16_t>(clamped * 32767.0f);
}

std::uint32_t effectiveChannels(const AudioBuffer& buffer) {
    // Zero channels counts as one, so frameCount and the tap mix never divide by zero.
    return buffer.channels == 0 ? 1 : buffer.channels;
}

std::size_t frameCount(const AudioBuffer& buffer) {
    // For example, 4096 bytes of stereo float give 4096 / (2 * 4) = 512 frames.
    return buffer.byteSize / (effectiveChannels(buffer) * sizeof(float));
}

void writeToStandardError(const std::string& line) {
    const ssize_t ignored = ::write(STDERR_FILENO, line.data(), line.size());
    (void)ignored;
}

}  // namespace

std::string describe(const StartFailure& failure) {
    if (const auto* capture = std::get_if<CaptureError>(&failure))
        return capture->description();
    return std::get<PlatformError>(failure).text;
}

std::string describe(const FinishFailure& failure) {
    if (const auto* writer = std::get_if<WavWriterFailure>(&failure))
        return describe(*writer);
    return describe(std::get<TranscodeFailure>(failure));
}

std::shared_ptr<ProcessTapRecorder> ProcessTapRecorder::create(
    std::shared_ptr<CapturePlatform> platform, std::filesystem::path wavPath) {
    // The recorder has to be owned by a shared_ptr because the IO callback and the output-change
    // listener capture weak_from_this.
    return std::shared_ptr<ProcessTapRecorder>(
        new ProcessTapRecorder(std::move(platform), std::move(wavPath)));
}

ProcessTapRecorder::ProcessTapRecorder(std::shared_ptr<CapturePlatform> platform,
                                       std::filesystem::path wavPath)
    : platform_(std::move(platform)),
      wavPath_(std::move(wavPath)),
      lifecycleQueue_(lifecycleQueueLabel) {}

ProcessTapRecorder::~ProcessTapRecorder() = default;

Status<StartFailure> ProcessTapRecorder::start() {
    // The tap and aggregate come first, because the sample rate of the WAV file is read from the
    // aggregate device.
    if (auto created = createTapAndAggregate(false); !created)
        return StartFailure(created.error());

    const std::uint32_t rate = captureSampleRate(nominalSampleRate(*platform_, aggID_));
    {
        std::lock_guard guard(lock_);
        sampleRate_ = rate;
    }

    // Two channels: the microphone goes on the left and the system mix on the right, as
    // handleInput interleaves them.
    auto writer = WavWriter::create(wavPath_, rate, 2, 16);
    if (!writer)
        return StartFailure(writer.error());
    writer_.emplace(std::move(writer.value()));
    // Set before the IO proc is registered, so the callback, which reads it without the lock,
    // never sees it unset.
    callbackSampleRate_ = rate;
    if (liveM4APath_) {
        auto live = LiveEncoder::start(*liveM4APath_, rate);
        if (live)
            liveEncoder_ = std::move(live.value());
        else
            writeToStandardError("live encoding unavailable: " + describe(live.error()) + "\n");
    }

    if (auto started = registerAndStart("AudioDeviceCreateIOProcIDWithBlock", "AudioDeviceStart");
        !started)
        return StartFailure(started.error());

    installOutputChangeListener();
    return {};
}

Status<CaptureError> ProcessTapRecorder::createTapAndAggregate(bool withoutMicrophoneIfNone) {
    auto tap = createSystemTap(*platform_);
    if (!tap)
        return tap.error();
    tapID_ = tap.value().tapID;

    std::string microphoneUID;  // none: the system audio alone, clocked by itself
    const auto microphone = builtInInputDeviceID(*platform_);
    if (microphone) {
        auto uid = deviceUID(*platform_, microphone.value());
        if (!uid)
            return uid.error();
        microphoneUID = std::move(uid.value());
    } else if (!withoutMicrophoneIfNone || microphone.error().kind != CaptureError::Case::message) {
        return microphone.error();
    }

    aggregateHasMicrophone_ = !microphoneUID.empty();
    const auto aggregate = createAggregateDevice(*platform_, microphoneUID, tap.value().uuid);
    if (!aggregate)
        return aggregate.error();
    aggID_ = aggregate.value();
    return {};
}

Status<CaptureError> ProcessTapRecorder::registerAndStart(const char* registerStep,
                                                          const char* startStep) {
    const auto proc = platform_->createIOProc(aggID_, makeIOCallback());
    if (!proc)
        return CaptureError::osStatus(registerStep, proc.error());
    procID_ = proc.value();
    // procID_ is stored before the device starts, so teardown stops and destroys the IO proc even
    // when starting fails.
    if (const PlatformStatus status = platform_->startDevice(aggID_, *procID_); status != 0)
        return CaptureError::osStatus(startStep, status);
    return {};
}

IOCallback ProcessTapRecorder::makeIOCallback() {
    // The weak reference keeps the callback from extending the recorder's life; once the recorder
    // is gone, buffers are dropped.
    return [weak = weak_from_this()](AudioBufferList buffers) {
        if (const auto self = weak.lock())
            self->handleInput(buffers);
    };
}

void ProcessTapRecorder::handleInput(AudioBufferList buffers) {
    // Buffer 0 is the microphone and buffer 1 the tap; a callback missing either one is skipped
    // entirely.
    if (buffers.size() < 2 || buffers[0].data == nullptr || buffers[1].data == nullptr)
        return;
    const AudioBuffer& mic = buffers[0];
    const AudioBuffer& tap = buffers[1];
    // Taking the smaller count keeps the loop from reading past the end of either buffer.
    const std::size_t frames = std::min(frameCount(mic), frameCount(tap));
    const auto now = std::chrono::steady_clock::now();
    // The exchange clears the marker in the same step as reading it, so only the first callback
    // after a rebuild fills the gap.
    if (const auto gapStart = gapStart_.exchange(noGap); gapStart != noGap)
        fillGap(
            std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(gapStart)),
            now, frames);
    const auto* micSamples = static_cast<const float*>(mic.data);
    const auto* tapSamples = static_cast<const float*>(tap.data);
    const std::uint32_t tapChannels = effectiveChannels(tap);

    interleaved_.clear();
    interleaved_.reserve(2 * frames);
    float micPeak = 0;
    float systemPeak = 0;
    for (std::size_t i = 0; i < frames; ++i) {
        // Only the first microphone channel is used, since the stride steps over the others.
        const float micValue = micSamples[i * mic.channels];
        float sum = 0;
        for (std::uint32_t channel = 0; channel < tap.channels; ++channel)
            sum += tapSamples[i * tap.channels + channel];
        // The tap's channels are averaged; for example, 0.4 and 0.2 give 0.3.
        const float systemValue = sum / static_cast<float>(tapChannels);
        // std::max keeps its first argument when the comparison involves NaN.
        micPeak = std::max(micPeak, std::fabs(micValue));
        systemPeak = std::max(systemPeak, std::fabs(systemValue));
        interleaved_.push_back(to16(micValue));
        interleaved_.push_back(to16(systemValue));
    }

    // The file is written outside the lock, so readers of levels and elapsed time never wait on
    // disk I/O.
    const std::optional<std::string> failure = writeToFile(frames);

    std::lock_guard guard(lock_);
    // Only the first failure is kept.
    if (failure && !captureFailure_)
        captureFailure_ = CaptureFailure{CaptureFailure::Kind::fileWrite, *failure};
    lastInputAt_ = now;
    micLevel_ = micPeak;
    systemLevel_ = systemPeak;
    framesWritten_ += frames;
}

// The time between the last callback before a rebuild and the first one after it becomes
// silence, so that the recording's time stays the wall clock's: the callback's own frames
// cover the end of that time.
void ProcessTapRecorder::fillGap(std::chrono::steady_clock::time_point from,
                                 std::chrono::steady_clock::time_point to,
                                 std::size_t framesOfThisCallback) {
    const double seconds = std::chrono::duration<double>(to - from).count();
    const double rate = callbackSampleRate_;
    // For example, a 2 s gap at 48000 Hz with a 512-frame callback gives 96000 - 512 = 95488
    // frames of silence; the threshold below is 2400 frames (50 ms).
    const auto gapFrames =
        static_cast<std::int64_t>(seconds * rate) - static_cast<std::int64_t>(framesOfThisCallback);
    // Shorter gaps are within the jitter of the callbacks' arrival.
    if (gapFrames < static_cast<std::int64_t>(rate * 0.05))
        return;
    // Zero samples, two per frame, are written through the same path as captured audio.
    interleaved_.assign(2 * static_cast<std::size_t>(gapFrames), 0);
    const std::optional<std::string> failure = writeToFile(static_cast<std::size_t>(gapFrames));
    std::lock_guard guard(lock_);
    if (failure && !captureFailure_)
        captureFailure_ = CaptureFailure{CaptureFailure::Kind::fileWrite, *failure};
    // The silence counts toward the elapsed time, just like captured frames.
    framesWritten_ += static_cast<std::uint64_t>(gapFrames);
}

// A file that is full (the data no longer fits the header's sizes) loses the new samples while
// the recording goes on; any other write failure ends the recording: nothing more is written
// and the failure is reported once.
std::optional<std::string> ProcessTapRecorder::writeToFile(std::size_t frames) {
    if (!writer_ || writeFailed_)
        return std::nullopt;
    const auto appended = writer_->append(interleaved_);
    if (!appended) {
        // WavWriterError is the file-full case described above: the samples are dropped, but
        // writing stays enabled.
        if (std::holds_alternative<WavWriterError>(appended.error()))
            return std::nullopt;
        writeFailed_ = true;
        return describe(appended.error());
    }
    // The live encoder receives only samples that the WAV file accepted, so the two stay the same
    // length.
    if (liveEncoder_)
        liveEncoder_->push(interleaved_);
    // Sizes in the header at least once a second of audio: a killed helper leaves a file that
    // plays up to there.
    framesSinceHeaderUpdate_ += static_cast<std::uint32_t>(frames);
    // For example, at 48000 Hz with 512-frame callbacks, the header is rewritten every 94th
    // callback (94 * 512 = 48128 frames).
    if (framesSinceHeaderUpdate_ >= callbackSampleRate_) {
        framesSinceHeaderUpdate_ = 0;
        if (const auto updated = writer_->updateHeaderSizes(); !updated) {
            writeFailed_ = true;
            return describe(updated.error());
        }
    }
    return std::nullopt;
}

std::optional<CaptureFailure> ProcessTapRecorder::captureFailure() {
    std::lock_guard guard(lock_);
    return captureFailure_;
}

std::pair<float, float> ProcessTapRecorder::snapshotLevels(
    std::chrono::steady_clock::time_point now) {
    std::lock_guard guard(lock_);
    // Levels older than levelsLastFor read as silence, so the meters fall to zero when callbacks
    // stop arriving.
    if (!lastInputAt_ || now - *lastInputAt_ > levelsLastFor)
        return {0.0f, 0.0f};
    return {micLevel_, systemLevel_};
}

double ProcessTapRecorder::elapsedSeconds() {
    std::lock_guard guard(lock_);
    return static_cast<double>(framesWritten_) / static_cast<double>(sampleRate_);
}

std::uint32_t ProcessTapRecorder::sampleRate() {
    std::lock_guard guard(lock_);
    return sampleRate_;
}

void ProcessTapRecorder::installOutputChangeListener() {
    // The listener's registration status is ignored; without it, the recording simply does not
    // follow output changes.
    const PlatformStatus ignored = platform_->addOutputChangeListener([weak = weak_from_this()] {
        if (const auto self = weak.lock())
            self->rebuildUntilRecording();
    });
    (void)ignored;
}

// A rebuild that fails is tried again, more slowly each time, until the capture runs again or
// it has failed for `rebuildGiveUpAfter`; then the recording cannot go on.
void ProcessTapRecorder::rebuildUntilRecording() {
    const auto giveUpAt = std::chrono::steady_clock::now() + rebuildGiveUpAfter;
    auto delay = std::chrono::milliseconds(100);
    for (;;) {
        std::optional<CaptureError> failure;
        bool stopped = false;
        // Running on the lifecycle queue serializes the rebuild with the final teardown; checking
        // isStopped_ inside the queue means no rebuild starts after stop.
        lifecycleQueue_.sync([&] {
            stopped = isStopped_;
            if (!stopped)
                failure = rebuildTap();
        });
        if (stopped || !failure)
            return;
        const auto now = std::chrono::steady_clock::now();
        if (now >= giveUpAt) {
            std::lock_guard guard(lock_);
            if (!captureFailure_)
                captureFailure_ = CaptureFailure{CaptureFailure::Kind::captureLost,
                                                 "capture lost and not rebuilt within " +
                                                     std::to_string(rebuildGiveUpAfter.count()) +
                                                     " s: " + failure->description()};
            return;
        }
        // The waits go 100, 200, 400, 800, then 1000 ms each, and never sleep past the give-up
        // time.
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(delay, giveUpAt - now));
        delay = std::min(delay * 2, std::chrono::milliseconds(1000));
    }
}

// Every status here is ignored: a teardown may ask to destroy what is already gone.
void ProcessTapRecorder::teardown(bool final) {
    // isStopped_ is set inside the queued teardown, so any later rebuild on the queue returns at
    // once.
    if (final)
        isStopped_ = true;
    if (procID_) {
        (void)platform_->stopDevice(aggID_, *procID_);
        (void)platform_->destroyIOProc(aggID_, *procID_);
    }
    if (aggID_ != 0)
        (void)platform_->destroyAggregateDevice(aggID_);
    if (tapID_ != 0)
        (void)platform_->destroyProcessTap(tapID_);
    procID_.reset();
}

std::optional<CaptureError> ProcessTapRecorder::rebuildTap() {
    if (isStopped_)
        return std::nullopt;
    const bool wasRunning = procID_.has_value();
    teardown(false);
    // A gap is marked only if capture was running, and it starts at the last callback's time; the
    // IO callback fills it.
    if (wasRunning) {
        std::lock_guard guard(lock_);
        if (lastInputAt_)
            gapStart_ = lastInputAt_->time_since_epoch().count();
    }
    // Without a microphone left, the system audio goes on alone.
    auto rebuilt = createTapAndAggregate(true);
    if (rebuilt)
        rebuilt = registerAndStart("re-create IOProc", "re-start");
    if (!rebuilt) {
        writeToStandardError("tap rebuild failed: " + rebuilt.error().description() + "\n");
        return rebuilt.error();
    }
    writeToStandardError("capture rebuilt" +
                         std::string(aggregateHasMicrophone_ ? "" : " without a microphone") +
                         "\n");
    return std::nullopt;
}

Status<FinishFailure> ProcessTapRecorder::finalTeardownAndFinalize() {
    // The sync makes the final teardown wait for a rebuild in progress, so no device is left
    // running.
    lifecycleQueue_.sync([this] { teardown(true); });
    if (!writer_)
        return FinishFailure(WavWriterFailure(WavWriterError::writeAfterFinalize));
    if (auto finalized = writer_->finalize(); !finalized)
        return FinishFailure(finalized.error());
    return {};
}

void ProcessTapRecorder::encodeWhileRecording(const std::filesystem::path& m4aPath) {
    liveM4APath_ = m4aPath;
}

Status<FinishFailure> ProcessTapRecorder::stop() {
    auto finished = finalTeardownAndFinalize();
    // The encoder is dropped only after the WAV file is finalized.
    liveEncoder_.reset();  // its unfinished file goes with it
    return finished;
}

Result<std::filesystem::path, FinishFailure> ProcessTapRecorder::finishToM4A(
    const std::filesystem::path& wavPath, const std::filesystem::path& m4aPath, bool keepWav) {
    if (auto finished = finalTeardownAndFinalize(); !finished) {
        liveEncoder_.reset();
        return finished.error();
    }
    if (!finishLiveEncoding(m4aPath)) {
        // The WAV file is converted only when the live-encoded file cannot be used.
        if (auto converted = Transcoder::wavToM4A(wavPath, m4aPath); !converted)
            return FinishFailure(converted.error());
    }
    // The WAV file is removed only after an M4A file exists; a failed removal is ignored.
    if (!keepWav) {
        std::error_code ignored;
        std::filesystem::remove(wavPath, ignored);
    }
    return m4aPath;
}

// Whether the M4A file made while recording is complete and as long as the WAV file; otherwise
// the WAV file is converted after all.
bool ProcessTapRecorder::finishLiveEncoding(const std::filesystem::path& m4aPath) {
    // Moving the encoder out means it is released however this returns.
    const auto live = std::move(liveEncoder_);
    if (!live || m4aPath != liveM4APath_)
        return false;
    // Each frame is 4 bytes (two 16-bit channels); for example, 1,920,000 bytes at 48000 Hz give
    // 10 s.
    const double wavSeconds = static_cast<double>(writer_->dataBytesWritten()) /
                              (4.0 * static_cast<double>(sampleRate()));
    if (auto finished = live->finish(wavSeconds); !finished) {
        writeToStandardError(
            "live encoding failed, converting the WAV file: " + finished.error().text + "\n");
        return false;
    }
    return true;
}

}  // namespace orvane::tapcorder
