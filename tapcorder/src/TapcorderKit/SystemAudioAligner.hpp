#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orvane::tapcorder {

// Pairs the system side (the tap's stereo frames, arriving on their own clock) with the
// microphone, whose frames are the clock of the recording. For every microphone chunk it hands
// out exactly as many system frames: what is buffered, and silence where nothing arrived, so
// time never stops when the system side stalls. The two device clocks drift apart by tens to
// hundreds of ppm; the buffered amount is kept near a small target by dropping or repeating
// single frames, so the delay of the system side stays bounded over any length of recording.
// Storage is fixed at construction: pushing and taking never allocate.
// Not thread-safe: one thread (or one lock) serves both sides.
class SystemAudioAligner {
  public:
    static constexpr std::uint32_t channels = 2;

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

  private:
    void dropOldest(std::size_t frames);
    void copyOut(float* out, std::size_t frames);
    void adjustForDrift(std::size_t framesTaken);

    std::size_t capacity_;      // frames the buffer holds at most
    std::size_t targetFill_;    // frames normally left in the buffer after a take
    std::size_t hardExcess_;    // excess above which it is cut back at once
    std::size_t windowFrames_;  // microphone frames over which the lowest fill is measured
    std::vector<float> ring_;
    std::size_t head_ = 0;  // index of the oldest frame
    std::size_t fill_ = 0;

    std::size_t windowTaken_ = 0;
    std::size_t windowLowest_ = SIZE_MAX;
    long pendingCorrection_ = 0;  // > 0: frames to drop; < 0: frames to repeat
    float lastLeft_ = 0;
    float lastRight_ = 0;

    std::uint64_t framesPadded_ = 0;
    std::uint64_t framesDropped_ = 0;
};

}  // namespace orvane::tapcorder
