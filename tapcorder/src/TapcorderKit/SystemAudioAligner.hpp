#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace orvane::tapcorder {

// Pairs the system side (the tap's stereo frames, arriving on their own clock in chunks of their
// own size) with the microphone, whose frames are the clock of the recording. For every
// microphone chunk it hands out exactly as many system frames.
//
// Every system frame that arrives while both sides run is used once, in order: the two clocks
// (tens to hundreds of ppm apart) are matched by resampling the system side at a ratio that
// follows the buffered amount, never by dropping or repeating frames. The buffer is kept at a
// depth measured from the chunks as they really arrive: the take itself, plus how far the fill
// falls below its average between arrivals (the jitter of both sides), plus the largest chunk of
// the system side, plus a margin.
//
// Silence stands in only where the system side has nothing to give: before its first frames,
// and after it stalled, until enough has arrived again. A backlog far beyond the depth (the
// burst after a stall) is dropped down to it, so the delay of the system side stays bounded.
// Storage is fixed at construction: pushing and taking never allocate.
// Not thread-safe: one thread (or one lock) serves both sides.
class SystemAudioAligner {
  public:
    static constexpr std::uint32_t channels = 2;
    // The furthest the resampling ratio strays from 1: far above any clock drift, and far below
    // an audible change of pitch.
    static constexpr double maxRatioDeviation = 0.002;

    explicit SystemAudioAligner(std::uint32_t sampleRate);

    // Appends system frames (interleaved stereo floats). When the buffer is full the oldest
    // frames are dropped.
    void pushSystem(const float* samples, std::size_t frames);

    // Writes `frames` stereo frames for one microphone chunk into `out`.
    void take(float* out, std::size_t frames);

    // Discards everything buffered and starts over, as after a new tap.
    void reset();

    std::size_t bufferedFrames() const { return fill_; }
    std::uint64_t framesPadded() const { return framesPadded_; }
    std::uint64_t framesDropped() const { return framesDropped_; }
    // Frames buffered before a take that the buffer aims at.
    double targetFrames() const;
    // System frames used per microphone frame.
    double ratio() const { return ratio_; }

  private:
    using Frame = std::array<float, channels>;

    Frame frameAt(long offset) const;  // relative to the oldest frame; -1 is the last one used
    void dropOldest(std::size_t frames);
    void consume(std::size_t frames);
    void resample(float* out, std::size_t frames);
    void pad(float* out, std::size_t frames);
    void measure(std::size_t framesTaken, double fillBeforeTake);
    std::size_t framesNeededFor(std::size_t frames) const;

    std::uint32_t sampleRate_;
    std::size_t capacity_;
    std::size_t margin_;      // frames kept beyond the measured need
    std::size_t hardExcess_;  // excess above the target that is dropped at once
    std::vector<float> ring_;
    std::size_t head_ = 0;  // index of the oldest frame
    std::size_t fill_ = 0;
    Frame lastUsed_{};     // the frame before the oldest, for interpolation
    double position_ = 0;  // fractional read position past the oldest frame, in [0, 1)
    double ratio_ = 1;
    bool flowing_ = false;  // false: waiting for the buffer to reach its target

    // Measurements of the fill before each take.
    std::size_t lastTake_ = 0;
    std::size_t largestPush_ = 0;
    double averageFill_ = 0;
    bool haveAverage_ = false;
    double dip_;               // how far the fill falls below its average, held with slow decay
    double windowLowest_ = 0;  // deepest dip in the current window
    std::size_t windowTaken_ = 0;

    std::uint64_t framesPadded_ = 0;
    std::uint64_t framesDropped_ = 0;
};

}  // namespace orvane::tapcorder
