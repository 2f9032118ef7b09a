#pragma once

#include <cstddef>
#include <vector>

namespace orvane::tapcorder::testing {

// How whole a recorded sine tone of a known frequency is: holes (stretches where the tone falls
// under half its usual level, such as zero-filled gaps) and cuts (jumps of its phase of at least
// `cutSamples` samples, where samples were dropped or added).
struct ToneContinuity {
    std::size_t holes = 0;
    double holeSeconds = 0;
    std::size_t cuts = 0;
    double analysedSeconds = 0;
};

// Looks at the tone in 5 ms blocks, leaving out `margin` seconds at each end. A cut by a whole
// number of the tone's periods cannot be seen.
ToneContinuity measureToneContinuity(const std::vector<float>& samples, int rate, double hz,
                                     double margin = 1.0, double cutSamples = 2.5);

}  // namespace orvane::tapcorder::testing
