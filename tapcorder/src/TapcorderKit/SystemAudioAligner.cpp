#include "TapcorderKit/SystemAudioAligner.hpp"

#include <algorithm>
#include <cmath>

namespace orvane::tapcorder {
namespace {

// Interpolates between `p1` (t = 0) and `p2` (t = 1) through their neighbours (Catmull-Rom):
// at t = 0 it gives `p1` exactly, so an unchanged clock passes the frames through untouched.
float interpolate(float p0, float p1, float p2, float p3, float t) {
    return p1 +
           0.5f * t *
               (p2 - p0 +
                t * (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3 + t * (3.0f * (p1 - p2) + p3 - p0)));
}

// Seconds over which the buffered amount is averaged, over which a surplus or shortage of it is
// worked off by resampling, and after which the measured dip of the fill is let shrink.
constexpr double averagingSeconds = 1.0;
constexpr double correctionSeconds = 10.0;
constexpr double dipWindowSeconds = 2.0;
constexpr double dipDecayPerWindow = 0.97;

}  // namespace

SystemAudioAligner::SystemAudioAligner(std::uint32_t sampleRate)
    : sampleRate_(std::max<std::uint32_t>(sampleRate, 1000)),
      capacity_(2 * static_cast<std::size_t>(sampleRate_)),  // two seconds
      margin_(sampleRate_ / 200),                            // 5 ms
      hardExcess_(sampleRate_ / 4),                          // 250 ms
      ring_(capacity_ * channels),
      dip_(sampleRate_ / 50.0) {}  // 20 ms until measured

void SystemAudioAligner::reset() {
    head_ = 0;
    fill_ = 0;
    lastUsed_ = {};
    position_ = 0;
    ratio_ = 1;
    flowing_ = false;
    largestPush_ = 0;
    haveAverage_ = false;
    windowLowest_ = 0;
    windowTaken_ = 0;
}

// Before a take the buffer must hold the take and its interpolation's neighbours, whatever the
// moment: the next system chunk may be just about to arrive (its size), arrivals come late (the
// measured dip), and the correction of a drift lags a little (the margin).
double SystemAudioAligner::targetFrames() const {
    return static_cast<double>(lastTake_ + 3 + margin_ + largestPush_) + dip_;
}

void SystemAudioAligner::pushSystem(const float* samples, std::size_t frames) {
    if (frames > capacity_) {
        framesDropped_ += frames - capacity_;
        samples += (frames - capacity_) * channels;
        frames = capacity_;
    }
    // The chunk size of the system side, as seen while it flows: what comes while it is stalled
    // is a backlog.
    if (flowing_)
        largestPush_ = std::max(largestPush_, std::min<std::size_t>(frames, sampleRate_ / 10));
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

SystemAudioAligner::Frame SystemAudioAligner::frameAt(long offset) const {
    if (offset < 0)
        return lastUsed_;
    const std::size_t index = (head_ + static_cast<std::size_t>(offset)) % capacity_;
    return {ring_[index * channels], ring_[index * channels + 1]};
}

void SystemAudioAligner::consume(std::size_t frames) {
    frames = std::min(frames, fill_);
    if (frames == 0)
        return;
    lastUsed_ = frameAt(static_cast<long>(frames) - 1);
    head_ = (head_ + frames) % capacity_;
    fill_ -= frames;
}

void SystemAudioAligner::dropOldest(std::size_t frames) {
    frames = std::min(frames, fill_);
    consume(frames);
    framesDropped_ += frames;
}

// The buffered frames a take of `frames` reads, its interpolation's neighbours included.
std::size_t SystemAudioAligner::framesNeededFor(std::size_t frames) const {
    const double last = position_ + static_cast<double>(frames - 1) * ratio_;
    return static_cast<std::size_t>(std::floor(last)) + 3;
}

void SystemAudioAligner::take(float* out, std::size_t frames) {
    if (frames == 0)
        return;
    lastTake_ = frames;
    const double fillBefore = static_cast<double>(fill_) - position_;
    if (!flowing_ && fillBefore >= targetFrames()) {
        flowing_ = true;
        haveAverage_ = false;
    }
    if (flowing_)
        measure(frames, fillBefore);
    if (!flowing_ || fill_ < framesNeededFor(frames)) {
        // Nothing (or too little) has arrived: the system side has not begun or it stalled. The
        // frames that are here wait for the buffer to fill again.
        flowing_ = false;
        pad(out, frames);
        return;
    }
    resample(out, frames);
}

void SystemAudioAligner::pad(float* out, std::size_t frames) {
    std::fill(out, out + frames * channels, 0.0f);
    framesPadded_ += frames;
}

void SystemAudioAligner::resample(float* out, std::size_t frames) {
    for (std::size_t i = 0; i < frames; ++i) {
        const double at = position_ + static_cast<double>(i) * ratio_;
        const double whole = std::floor(at);
        const auto index = static_cast<long>(whole);
        const auto t = static_cast<float>(at - whole);
        const Frame p0 = frameAt(index - 1);
        const Frame p1 = frameAt(index);
        const Frame p2 = frameAt(index + 1);
        const Frame p3 = frameAt(index + 2);
        for (std::uint32_t channel = 0; channel < channels; ++channel)
            out[i * channels + channel] =
                interpolate(p0[channel], p1[channel], p2[channel], p3[channel], t);
    }
    const double next = position_ + static_cast<double>(frames) * ratio_;
    const double whole = std::floor(next);
    consume(static_cast<std::size_t>(whole));
    position_ = next - whole;
}

// Follows the fill before each take: its average steers the ratio towards the target; how far it
// falls below that average (a large chunk of one side, late arrivals) sets how deep the target
// must be.
void SystemAudioAligner::measure(std::size_t framesTaken, double fillBefore) {
    if (!haveAverage_) {
        averageFill_ = fillBefore;
        haveAverage_ = true;
    }
    const double weight = std::min(1.0, static_cast<double>(framesTaken) /
                                            (averagingSeconds * static_cast<double>(sampleRate_)));
    averageFill_ += (fillBefore - averageFill_) * weight;

    const double dip = averageFill_ - fillBefore;
    dip_ = std::max(dip_, dip);
    windowLowest_ = std::max(windowLowest_, dip);
    windowTaken_ += framesTaken;
    if (static_cast<double>(windowTaken_) >= dipWindowSeconds * sampleRate_) {
        dip_ = std::max(windowLowest_, dip_ * dipDecayPerWindow);
        windowLowest_ = 0;
        windowTaken_ = 0;
    }

    const double target = targetFrames();
    if (fillBefore > target + static_cast<double>(hardExcess_)) {
        // A backlog that came at once after a stall: resampling would take minutes to work it off.
        dropOldest(static_cast<std::size_t>(fillBefore - target));
        averageFill_ = target;
        return;
    }
    const double deviation =
        (averageFill_ - target) / (correctionSeconds * static_cast<double>(sampleRate_));
    ratio_ = 1.0 + std::clamp(deviation, -maxRatioDeviation, maxRatioDeviation);
}

}  // namespace orvane::tapcorder
