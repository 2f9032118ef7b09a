#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "TapcorderKit/M4AWriter.hpp"
#include "TapcorderKit/PlatformError.hpp"
#include "common/Result.hpp"

namespace orvane::tapcorder {

// Encodes the recording into its M4A file while it is being recorded, so that the file is
// ready moments after the stop. The audio callback hands over its stereo 16-bit samples without
// waiting (`push`); a worker thread of its own encodes them. If the worker falls too far behind,
// or encoding fails, live encoding is given up and the caller converts the WAV file instead.
class LiveEncoder {
  public:
    // Seconds of audio the hand-over buffer holds before live encoding is given up.
    static constexpr std::uint32_t bufferSeconds = 4;

    // Sets up the encoder and its temporary file; the worker starts at once.
    static Result<std::unique_ptr<LiveEncoder>, TranscodeFailure> start(
        const std::filesystem::path& destination, std::uint32_t sampleRate);
    ~LiveEncoder();
    LiveEncoder(const LiveEncoder&) = delete;
    LiveEncoder& operator=(const LiveEncoder&) = delete;

    // Hands over interleaved stereo samples. Never blocks or allocates: safe in the real-time
    // audio callback. Samples that do not fit give live encoding up.
    void push(std::span<const std::int16_t> samples);

    // Encodes what is left, finishes the file and names it, after checking that it lasts
    // `expectedSeconds`. Fails if live encoding was given up at any point; nothing is left at
    // the destination then.
    Status<PlatformError> finish(double expectedSeconds);

  private:
    LiveEncoder(std::unique_ptr<M4AWriter> writer, std::size_t capacity);
    void run();
    // Encodes everything handed over so far; false once encoding has failed.
    bool drain();

    std::unique_ptr<M4AWriter> writer_;
    std::vector<std::int16_t> ring_;
    std::atomic<std::size_t> written_{0};  // samples handed over, ever
    std::atomic<std::size_t> read_{0};     // samples taken by the worker, ever
    std::atomic<bool> overflowed_{false};

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::optional<PlatformError> failure_;  // set by the worker
    std::thread worker_;
};

}  // namespace orvane::tapcorder
