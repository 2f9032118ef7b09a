/*
 * Hands 16-bit stereo samples from the real-time callback to a worker thread through a
 * single-producer, single-consumer ring, and encodes them there with an M4AWriter. `push` copies
 * into the ring and advances `written_`; the worker wakes every `drainInterval`, or at once on
 * stop, and `drain` consumes up to `written_` and advances `read_`. Both counters only grow: their
 * difference is the fill level, and each counter modulo the ring size is its position in the ring.
 * `finish` stops and joins the worker, drains the rest on the calling thread and commits only if
 * no failure or overflow was recorded.
 */
#include "TapcorderKit/LiveEncoder.hpp"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace orvane::tapcorder {
namespace {

// How often the worker looks for new samples: a few AAC frames at a time.
constexpr auto drainInterval = std::chrono::milliseconds(50);

}  // namespace

Result<std::unique_ptr<LiveEncoder>, TranscodeFailure> LiveEncoder::start(
    const std::filesystem::path& destination, std::uint32_t sampleRate) {
    auto writer =
        M4AWriter::create(destination, M4AInput::interleaved16(static_cast<int>(sampleRate), 2));
    if (!writer)
        return writer.error();
    // Capacity in samples, not frames: at 48000 Hz this is 48000 × 2 × 4 = 384000 samples.
    const std::size_t capacity = std::size_t{sampleRate} * 2 * bufferSeconds;
    return std::unique_ptr<LiveEncoder>(new LiveEncoder(std::move(writer.value()), capacity));
}

LiveEncoder::LiveEncoder(std::unique_ptr<M4AWriter> writer, std::size_t capacity)
    : writer_(std::move(writer)), ring_(capacity) {
    // `worker_` is declared after every other member, so the ring, counters, mutex and condition
    // variable are all constructed before the thread can touch them.
    worker_ = std::thread([this] { run(); });
}

// Stops the worker without committing; `writer_` is destroyed afterwards, and an uncommitted
// writer removes its temporary file.
LiveEncoder::~LiveEncoder() {
    {
        std::lock_guard guard(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable())
        worker_.join();
}

void LiveEncoder::push(std::span<const std::int16_t> samples) {
    if (samples.empty() || overflowed_.load(std::memory_order_relaxed))
        return;
    const std::size_t written = written_.load(std::memory_order_relaxed);
    // Free slots are the capacity minus samples handed over but not yet taken; the acquire pairs
    // with the worker's release of `read_`, so slots are reused only after the worker has finished
    // reading them.
    const std::size_t free = ring_.size() - (written - read_.load(std::memory_order_acquire));
    // The overflow flag is sticky: every later call returns at once.
    if (samples.size() > free) {
        overflowed_.store(true, std::memory_order_relaxed);
        return;
    }
    const std::size_t start = written % ring_.size();
    // Copies in at most two pieces when the write wraps: with a ring of 10, start 8 and 5 samples,
    // 2 go to slots 8–9 and 3 to slots 0–2.
    const std::size_t first = std::min(samples.size(), ring_.size() - start);
    std::memcpy(&ring_[start], samples.data(), first * sizeof(std::int16_t));
    std::memcpy(ring_.data(), samples.data() + first,
                (samples.size() - first) * sizeof(std::int16_t));
    // The release store publishes the copied samples before the worker can see the new count.
    written_.store(written + samples.size(), std::memory_order_release);
}

bool LiveEncoder::drain() {
    for (;;) {
        const std::size_t read = read_.load(std::memory_order_relaxed);
        const std::size_t available = written_.load(std::memory_order_acquire) - read;
        if (available == 0)
            return true;
        const std::size_t start = read % ring_.size();
        // Whole frames only, and no further than the end of the ring at once.
        const std::size_t count = std::min(available, ring_.size() - start) / 2 * 2;
        auto written = writer_->writeInterleaved16(std::span(&ring_[start], count));
        // `read_` advances even when the write failed, so those slots are released either way.
        read_.store(read + count, std::memory_order_release);
        if (!written) {
            std::lock_guard guard(mutex_);
            // `failure_` is written under the mutex; `finish` reads it only after joining the
            // worker.
            failure_ = written.error();
            return false;
        }
    }
}

void LiveEncoder::run() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        // The lock is held only around the wait; it is released while draining, so a stop request
        // never waits for encoding.
        wake_.wait_for(lock, drainInterval, [this] { return stopping_; });
        lock.unlock();
        const bool going = drain();
        lock.lock();
        if (!going)
            return;
    }
}

Status<PlatformError> LiveEncoder::finish(double expectedSeconds) {
    // `writer_` is reset at the end of every call, so a second call fails here.
    if (!writer_)
        return PlatformError{"the live encoding was already finished"};
    {
        std::lock_guard guard(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable())
        worker_.join();
    Status<PlatformError> finished;
    // Checks come in this order: a worker failure, then an overflow, then a last drain on this
    // thread (the worker is joined by now), and only then the commit.
    if (failure_) {
        finished = *failure_;
    } else if (overflowed_.load()) {
        finished = PlatformError{"the live encoder fell more than " +
                                 std::to_string(bufferSeconds) + " s behind the recording"};
    } else if (!drain()) {
        finished = *failure_;
    } else {
        finished = writer_->commit(expectedSeconds);
    }
    writer_.reset();  // a file that was not committed goes with its writer
    return finished;
}

}  // namespace orvane::tapcorder
