#include "TapcorderKit/SystemAudioAligner.hpp"

#include <algorithm>

namespace orvane::tapcorder {

SystemAudioAligner::SystemAudioAligner(std::uint32_t sampleRate)
    : capacity_(std::max<std::size_t>(sampleRate, 1024)),  // one second
      targetFill_(sampleRate / 100),                       // 10 ms
      hardExcess_(sampleRate / 25),                        // 40 ms
      windowFrames_(sampleRate / 2),                       // half a second
      ring_(capacity_ * channels) {}

void SystemAudioAligner::reset() {
    head_ = 0;
    fill_ = 0;
    windowTaken_ = 0;
    windowLowest_ = SIZE_MAX;
    pendingCorrection_ = 0;
    lastLeft_ = 0;
    lastRight_ = 0;
}

void SystemAudioAligner::pushSystem(const float* samples, std::size_t frames) {
    if (frames > capacity_) {
        framesDropped_ += frames - capacity_;
        samples += (frames - capacity_) * channels;
        frames = capacity_;
    }
    if (fill_ + frames > capacity_)
        dropOldest(fill_ + frames - capacity_);
    std::size_t tail = (head_ + fill_) % capacity_;
    for (std::size_t i = 0; i < frames; ++i) {
        ring_[tail * channels] = samples[i * channels];
        ring_[tail * channels + 1] = samples[i * channels + 1];
        tail = tail + 1 == capacity_ ? 0 : tail + 1;
    }
    fill_ += frames;
}

void SystemAudioAligner::dropOldest(std::size_t frames) {
    frames = std::min(frames, fill_);
    head_ = (head_ + frames) % capacity_;
    fill_ -= frames;
    framesDropped_ += frames;
}

void SystemAudioAligner::copyOut(float* out, std::size_t frames) {
    for (std::size_t i = 0; i < frames; ++i) {
        lastLeft_ = ring_[head_ * channels];
        lastRight_ = ring_[head_ * channels + 1];
        out[i * channels] = lastLeft_;
        out[i * channels + 1] = lastRight_;
        head_ = head_ + 1 == capacity_ ? 0 : head_ + 1;
    }
    fill_ -= frames;
}

void SystemAudioAligner::take(float* out, std::size_t frames) {
    windowLowest_ = std::min(windowLowest_, fill_);

    // One frame of correction per chunk at most: inaudible, and still far faster than any
    // clock drift (100 ppm is 4.8 frames a second at 48 kHz).
    std::size_t written = 0;
    if (pendingCorrection_ > 0 && fill_ > frames) {
        dropOldest(1);
        --pendingCorrection_;
    } else if (pendingCorrection_ < 0 && frames > 0 && fill_ > 0) {
        out[0] = lastLeft_;
        out[1] = lastRight_;
        written = 1;
        ++framesPadded_;
        ++pendingCorrection_;
    }

    const std::size_t fromBuffer = std::min(fill_, frames - written);
    copyOut(out + written * channels, fromBuffer);
    written += fromBuffer;
    if (written < frames) {
        // Nothing arrived for these frames: the system side stalled or its clock runs slow.
        std::fill(out + written * channels, out + frames * channels, 0.0f);
        framesPadded_ += frames - written;
        lastLeft_ = 0;
        lastRight_ = 0;
    }
    adjustForDrift(frames);
}

// Looks at the lowest fill over the last window: arrival jitter raises the fill only now and
// then, while a surplus or shortage from drift shows in its lowest value.
void SystemAudioAligner::adjustForDrift(std::size_t framesTaken) {
    windowTaken_ += framesTaken;
    if (windowTaken_ < windowFrames_)
        return;
    const std::size_t lowest = windowLowest_;
    windowTaken_ = 0;
    windowLowest_ = SIZE_MAX;
    if (lowest > targetFill_ + hardExcess_) {
        // A burst after a stall, or a long-grown surplus: cut back at once.
        dropOldest(lowest - targetFill_);
        pendingCorrection_ = 0;
    } else if (lowest > targetFill_) {
        pendingCorrection_ = static_cast<long>(lowest - targetFill_);
    } else if (lowest == 0) {
        // The buffer ran dry in this window: hold back a little more system audio.
        pendingCorrection_ = -static_cast<long>(targetFill_ / 4);
    } else {
        pendingCorrection_ = 0;
    }
}

}  // namespace orvane::tapcorder
