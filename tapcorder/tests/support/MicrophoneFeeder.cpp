/*
 * Writes a sine tone into a FIFO from a thread started in the constructor, one chunk every 10 ms
 * on a fixed schedule. It keeps going until the destructor sets stopping_ and joins the thread.
 */
#include "support/MicrophoneFeeder.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace orvane::tapcorder::testing {

// worker_ is declared last, so every other member is set before the thread starts.
MicrophoneFeeder::MicrophoneFeeder(std::string fifo, int sampleRate, double hz, double amplitude)
    : fifo_(std::move(fifo)),
      sampleRate_(sampleRate),
      hz_(hz),
      amplitude_(amplitude),
      worker_([this] { run(); }) {}

MicrophoneFeeder::~MicrophoneFeeder() {
    stopping_ = true;
    worker_.join();
}

void MicrophoneFeeder::run() {
    // The pipe source reads only while someone records from it: whatever does not fit into the
    // FIFO meanwhile is dropped rather than blocking the feeder.
    const int fifo = ::open(fifo_.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
    // A write-only non-blocking open fails while no reader has the FIFO open, and the thread then
    // ends without feeding.
    if (fifo < 0)
        return;
    // At 48000 Hz a chunk is 480 frames, which is 10 ms.
    const std::size_t chunkFrames = static_cast<std::size_t>(sampleRate_ / 100);
    std::vector<std::int16_t> chunk(chunkFrames);
    std::uint64_t frame = 0;
    auto due = std::chrono::steady_clock::now();
    while (!stopping_) {
        for (auto& sample : chunk) {
            const double time = static_cast<double>(frame++) / sampleRate_;
            sample = static_cast<std::int16_t>(
                std::lround(amplitude_ * 32767 * std::sin(2 * std::numbers::pi * hz_ * time)));
        }
        const std::size_t bytes = chunk.size() * sizeof(std::int16_t);
        // On EAGAIN the chunk is dropped, but frame has already advanced, so the tone's phase
        // carries on.
        if (::write(fifo, chunk.data(), bytes) < 0 && errno != EAGAIN)
            break;
        due += std::chrono::milliseconds(10);
        std::this_thread::sleep_until(due);
    }
    ::close(fifo);
}

}  // namespace orvane::tapcorder::testing
