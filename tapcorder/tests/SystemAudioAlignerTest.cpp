#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "TapcorderKit/SystemAudioAligner.hpp"

namespace orvane::tapcorder {
namespace {

constexpr std::uint32_t rate = 48000;
constexpr std::size_t micChunk = 480;
constexpr std::size_t systemChunk = 512;
constexpr double markPeriod = 1 << 23;  // frame numbers stay exact in a float below this

enum class Stall { none, silent, backlogArrivesAtOnce };

struct Scenario {
    double seconds;
    double systemPpm;  // how much faster the system clock runs than the microphone's
    Stall stall = Stall::none;
    double stallFrom = 0;
    double stallTo = 0;
};

struct Outcome {
    std::size_t micFrames = 0;
    std::size_t outputFrames = 0;
    double worstSkewAfterSettling = 0;  // seconds, outside the stall and its recovery
    std::size_t nonSilentFramesInStall = 0;
    double finalSkew = 0;
};

// Plays the two sides against each other in simulated time. Every system frame carries its own
// frame number, so each output frame tells how far behind the microphone the system side is.
Outcome simulate(const Scenario& scenario) {
    SystemAudioAligner aligner(rate);
    const double systemRate = rate * (1 + scenario.systemPpm * 1e-6);
    std::mt19937 random(7);
    std::uniform_real_distribution<double> jitter(0, 0.004);

    std::vector<float> systemSamples(systemChunk * 2);
    std::vector<float> output(micChunk * 2);
    std::vector<float> backlog;
    std::size_t micChunks = 0;
    std::size_t systemChunks = 0;
    double nextSystemTime = systemChunk / systemRate + jitter(random);
    Outcome outcome;

    const auto totalMicChunks = static_cast<std::size_t>(scenario.seconds * rate / micChunk);
    while (micChunks < totalMicChunks) {
        const double micTime = static_cast<double>((micChunks + 1) * micChunk) / rate;
        if (nextSystemTime < micTime) {
            const std::size_t first = systemChunks * systemChunk;
            for (std::size_t i = 0; i < systemChunk; ++i) {
                const auto mark = static_cast<float>(std::fmod(first + i, markPeriod) + 1);
                systemSamples[2 * i] = mark;
                systemSamples[2 * i + 1] = mark;
            }
            const bool stalled = scenario.stall != Stall::none &&
                                 nextSystemTime >= scenario.stallFrom &&
                                 nextSystemTime < scenario.stallTo;
            if (!stalled) {
                if (!backlog.empty()) {
                    aligner.pushSystem(backlog.data(), backlog.size() / 2);
                    backlog.clear();
                }
                aligner.pushSystem(systemSamples.data(), systemChunk);
            } else if (scenario.stall == Stall::backlogArrivesAtOnce) {
                backlog.insert(backlog.end(), systemSamples.begin(), systemSamples.end());
            }
            ++systemChunks;
            nextSystemTime =
                static_cast<double>((systemChunks + 1) * systemChunk) / systemRate + jitter(random);
            continue;
        }

        aligner.take(output.data(), micChunk);
        const std::size_t firstMicFrame = micChunks * micChunk;
        ++micChunks;
        outcome.micFrames += micChunk;
        outcome.outputFrames += micChunk;

        const double chunkStart = static_cast<double>(firstMicFrame) / rate;
        const bool inStall =
            chunkStart >= scenario.stallFrom + 0.1 && chunkStart < scenario.stallTo;
        const bool recovering =
            chunkStart >= scenario.stallFrom && chunkStart < scenario.stallTo + 1.5;
        for (std::size_t i = 0; i < micChunk; i += 60) {
            const float mark = output[2 * i];
            if (inStall && mark != 0)
                ++outcome.nonSilentFramesInStall;
            if (mark == 0 || chunkStart < 1.0 || (scenario.stall != Stall::none && recovering))
                continue;
            const double micFrame = static_cast<double>(firstMicFrame + i);
            const double expected = micFrame * systemRate / rate;
            const double residue = mark - 1;
            const double systemFrame =
                residue + markPeriod * std::round((expected - residue) / markPeriod);
            const double skew = micFrame / rate - systemFrame / systemRate;
            outcome.worstSkewAfterSettling =
                std::max(outcome.worstSkewAfterSettling, std::fabs(skew));
            outcome.finalSkew = skew;
        }
    }
    return outcome;
}

TEST(SystemAudioAligner, KeepsSkewBoundedOverAnHourOfClockDrift) {
    for (const double ppm : {100.0, -100.0}) {
        const Outcome outcome = simulate({3600, ppm});
        EXPECT_EQ(outcome.outputFrames, outcome.micFrames) << ppm;
        EXPECT_LE(outcome.worstSkewAfterSettling, 0.050) << ppm << " ppm";
        EXPECT_LE(std::fabs(outcome.finalSkew), 0.050) << ppm << " ppm";
    }
}

TEST(SystemAudioAligner, SystemStallGivesSilenceWhileTimeGoesOn) {
    for (const Stall stall : {Stall::silent, Stall::backlogArrivesAtOnce}) {
        const Outcome outcome = simulate({60, 100, stall, 20, 23});
        EXPECT_EQ(outcome.outputFrames, outcome.micFrames);
        EXPECT_EQ(outcome.nonSilentFramesInStall, 0u);
        EXPECT_LE(outcome.worstSkewAfterSettling, 0.050);
        EXPECT_LE(std::fabs(outcome.finalSkew), 0.050);
    }
}

TEST(SystemAudioAligner, WithoutAnySystemAudioEveryFrameIsSilent) {
    SystemAudioAligner aligner(rate);
    std::vector<float> output(micChunk * 2, 1.0f);
    aligner.take(output.data(), micChunk);
    EXPECT_EQ(output, std::vector<float>(micChunk * 2, 0.0f));
    EXPECT_EQ(aligner.framesPadded(), micChunk);
}

TEST(SystemAudioAligner, BufferIsBoundedWhenNothingIsTaken) {
    SystemAudioAligner aligner(rate);
    std::vector<float> chunk(systemChunk * 2, 0.5f);
    for (int i = 0; i < 1000; ++i)
        aligner.pushSystem(chunk.data(), systemChunk);
    EXPECT_LE(aligner.bufferedFrames(), rate);
    EXPECT_GT(aligner.framesDropped(), 0u);
}

}  // namespace
}  // namespace orvane::tapcorder
