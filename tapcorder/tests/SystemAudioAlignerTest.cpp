#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "TapcorderKit/SystemAudioAligner.hpp"

namespace orvane::tapcorder {
namespace {

constexpr std::uint32_t rate = 48000;
// System frames carry their frame number modulo this (exact in a float to well below a
// thousandth), so each output frame tells which system frame, or which point between two, it is.
constexpr double markPeriod = 1024;

struct Scenario {
    std::string name;
    double seconds;
    double systemPpm;  // how much faster the system clock runs than the microphone's
    std::size_t micChunk;
    std::size_t systemChunk;
    double jitter;         // seconds by which each system chunk may come late
    double stallFrom = 0;  // seconds: no system chunks in [stallFrom, stallTo)
    double stallTo = 0;
    bool backlogAfterStall = false;  // the stalled chunks arrive at once at its end
};

struct Outcome {
    std::size_t micFrames = 0;
    std::size_t outputFrames = 0;
    std::uint64_t paddedAfterStart = 0;  // silent frames after the first system frame came out
    std::uint64_t dropped = 0;
    // Outside a stall and the two seconds after it:
    double smallestStep = 1;  // between the system frames of two output frames in a row
    double largestStep = 1;
    double worstDelay = 0;  // seconds the system side lags behind the microphone
    std::size_t nonSilentFramesInStall = 0;
};

double stepBetween(float previous, float current) {
    return std::remainder(static_cast<double>(current) - previous, markPeriod);
}

// Plays the two sides against each other in simulated time.
Outcome simulate(const Scenario& scenario) {
    SystemAudioAligner aligner(rate);
    const double systemRate = rate * (1 + scenario.systemPpm * 1e-6);
    std::mt19937 random(7);
    std::uniform_real_distribution<double> jitter(0, scenario.jitter);

    std::vector<float> chunk(scenario.systemChunk * 2);
    std::vector<float> output(scenario.micChunk * 2);
    std::vector<float> backlog;
    std::size_t micChunks = 0;
    std::size_t systemChunks = 0;
    auto systemDue = [&] {
        return static_cast<double>((systemChunks + 1) * scenario.systemChunk) / systemRate +
               jitter(random);
    };
    double nextSystemTime = systemDue();
    Outcome outcome;
    bool started = false;
    std::uint64_t paddedAtStart = 0;
    float previous = 0;
    bool havePrevious = false;

    const auto totalMicChunks =
        static_cast<std::size_t>(scenario.seconds * rate / static_cast<double>(scenario.micChunk));
    while (micChunks < totalMicChunks) {
        const double micTime = static_cast<double>((micChunks + 1) * scenario.micChunk) / rate;
        if (nextSystemTime < micTime) {
            const std::size_t first = systemChunks * scenario.systemChunk;
            for (std::size_t i = 0; i < scenario.systemChunk; ++i) {
                const auto mark = static_cast<float>(std::fmod(first + i, markPeriod) + 1);
                chunk[2 * i] = mark;
                chunk[2 * i + 1] = mark;
            }
            const bool stalled =
                nextSystemTime >= scenario.stallFrom && nextSystemTime < scenario.stallTo;
            if (!stalled) {
                if (!backlog.empty()) {
                    aligner.pushSystem(backlog.data(), backlog.size() / 2);
                    backlog.clear();
                }
                aligner.pushSystem(chunk.data(), scenario.systemChunk);
            } else if (scenario.backlogAfterStall) {
                backlog.insert(backlog.end(), chunk.begin(), chunk.end());
            }
            ++systemChunks;
            nextSystemTime = systemDue();
            continue;
        }

        aligner.take(output.data(), scenario.micChunk);
        const double chunkStart = static_cast<double>(micChunks * scenario.micChunk) / rate;
        ++micChunks;
        outcome.micFrames += scenario.micChunk;
        outcome.outputFrames += scenario.micChunk;
        const bool hasStall = scenario.stallTo > scenario.stallFrom;
        const bool inStall =
            chunkStart >= scenario.stallFrom + 0.1 && chunkStart < scenario.stallTo;
        const bool disturbed =
            hasStall && chunkStart >= scenario.stallFrom && chunkStart < scenario.stallTo + 2;
        for (std::size_t i = 0; i < scenario.micChunk; ++i) {
            const float mark = output[2 * i];
            if (inStall && mark != 0)
                ++outcome.nonSilentFramesInStall;
            if (mark == 0 || disturbed) {
                havePrevious = false;
                continue;
            }
            if (!started) {
                started = true;
                paddedAtStart = aligner.framesPadded();
            }
            // Marks near the wrap interpolate between its two ends: no step to tell there.
            const bool nearWrap = mark < 3 || mark > markPeriod - 2;
            if (havePrevious && !nearWrap) {
                const double step = stepBetween(previous, mark);
                outcome.smallestStep = std::min(outcome.smallestStep, step);
                outcome.largestStep = std::max(outcome.largestStep, step);
            }
            previous = mark;
            havePrevious = !nearWrap;
        }
        if (started && !disturbed)
            outcome.worstDelay = std::max(
                outcome.worstDelay, static_cast<double>(aligner.bufferedFrames()) / systemRate);
    }
    outcome.paddedAfterStart = aligner.framesPadded() - paddedAtStart;
    outcome.dropped = aligner.framesDropped();
    return outcome;
}

// Both sides running: every system frame comes out once and in order, by steps of one frame
// stretched by no more than the resampling allows, whatever the chunk sizes, their jitter and
// the drift of the clocks.
TEST(SystemAudioAligner, UsesEverySystemFrameOnceWhileBothSidesRun) {
    const double slack = SystemAudioAligner::maxRatioDeviation + 2e-4;
    for (const Scenario& scenario : std::vector<Scenario>{
             {"equal 20 ms chunks, 5 ms late", 600, 0, 960, 960, 0.005},
             {"an hour, system 100 ppm fast", 3600, 100, 960, 960, 0.004},
             {"an hour, system 100 ppm slow", 3600, -100, 960, 960, 0.004},
             {"10 ms microphone, 21 ms system, 15 ms late", 600, 50, 480, 1024, 0.015},
             {"40 ms microphone, 10 ms system", 600, -50, 1920, 480, 0.002},
         }) {
        const Outcome outcome = simulate(scenario);
        EXPECT_EQ(outcome.outputFrames, outcome.micFrames) << scenario.name;
        EXPECT_EQ(outcome.paddedAfterStart, 0u) << scenario.name;
        EXPECT_EQ(outcome.dropped, 0u) << scenario.name;
        EXPECT_GE(outcome.smallestStep, 1 - slack) << scenario.name;
        EXPECT_LE(outcome.largestStep, 1 + slack) << scenario.name;
        EXPECT_LE(outcome.worstDelay, 0.120) << scenario.name;
    }
}

TEST(SystemAudioAligner, SystemStallGivesSilenceWhileTimeGoesOn) {
    for (const bool backlog : {false, true}) {
        const Outcome outcome = simulate({"stall", 60, 100, 960, 960, 0.004, 20, 23, backlog});
        EXPECT_EQ(outcome.outputFrames, outcome.micFrames) << backlog;
        EXPECT_EQ(outcome.nonSilentFramesInStall, 0u) << backlog;
        EXPECT_LE(outcome.worstDelay, 0.120) << backlog;
        EXPECT_GE(outcome.smallestStep, 1 - SystemAudioAligner::maxRatioDeviation - 2e-4);
        EXPECT_LE(outcome.largestStep, 1 + SystemAudioAligner::maxRatioDeviation + 2e-4);
    }
}

TEST(SystemAudioAligner, WithoutAnySystemAudioEveryFrameIsSilent) {
    SystemAudioAligner aligner(rate);
    std::vector<float> output(480 * 2, 1.0f);
    aligner.take(output.data(), 480);
    EXPECT_EQ(output, std::vector<float>(480 * 2, 0.0f));
    EXPECT_EQ(aligner.framesPadded(), 480u);
}

TEST(SystemAudioAligner, BufferIsBoundedWhenNothingIsTaken) {
    SystemAudioAligner aligner(rate);
    std::vector<float> chunk(512 * 2, 0.5f);
    for (int i = 0; i < 1000; ++i)
        aligner.pushSystem(chunk.data(), 512);
    EXPECT_LE(aligner.bufferedFrames(), 2 * rate);
    EXPECT_GT(aligner.framesDropped(), 0u);
}

}  // namespace
}  // namespace orvane::tapcorder
