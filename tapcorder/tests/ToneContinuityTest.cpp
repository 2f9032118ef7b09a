/*
 * Checks measureToneContinuity on a 10 s, 997 Hz sine at 48 kHz. Each case alters its own fresh
 * copy of the tone in place and then states how many holes and cuts the measure must report. tone
 * builds the signal and at turns seconds into sample offsets for the edits.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/ToneContinuity.hpp"

namespace orvane::tapcorder::testing {
namespace {

constexpr int rate = 48000;

// Amplitude 0.5 sine. The length truncates seconds × rate, so 10 s gives 480000 samples.
std::vector<float> tone(double seconds, double hz) {
    std::vector<float> samples(static_cast<std::size_t>(seconds * rate));
    for (std::size_t n = 0; n < samples.size(); ++n)
        samples[n] =
            static_cast<float>(0.5 * std::sin(2 * M_PI * hz * static_cast<double>(n) / rate));
    return samples;
}

// Seconds to a sample offset, truncated toward zero; at(3.02) is 144960, so the zeroed stretch
// below is 960 samples.
std::ptrdiff_t at(double seconds) {
    return static_cast<std::ptrdiff_t>(seconds * rate);
}

// The measure the capture benchmark reports: it must see what a faulty alignment does to a tone,
// and nothing where the tone only passes through a disturbance.
TEST(ToneContinuity, CountsHolesAndCutsButNotPassingDisturbances) {
    struct Case {
        std::string name;
        // A plain function pointer, which each captureless lambda in the table converts to.
        void (*change)(std::vector<float>&);
        std::size_t holes;
        std::size_t cuts;
    };
    for (const Case& sample : std::vector<Case>{
             {"unbroken", [](std::vector<float>&) {}, 0, 0},
             {"20 ms of zeros",
              [](std::vector<float>& s) {
                  std::fill(s.begin() + at(3), s.begin() + at(3.02), 0.0f);
              },
              1, 0},
             {"three samples dropped twice",
              [](std::vector<float>& s) {
                  // The second erase indexes the already shortened vector, so it removes samples
                  // that were three places later in the unaltered tone.
                  s.erase(s.begin() + at(3), s.begin() + at(3) + 3);
                  s.erase(s.begin() + at(6), s.begin() + at(6) + 3);
              },
              0, 2},
             {"ten samples repeated",
              [](std::vector<float>& s) {
                  // The ten samples are copied out first, because inserting into s may invalidate
                  // iterators into it.
                  const std::vector<float> copy(s.begin() + at(4), s.begin() + at(4) + 10);
                  s.insert(s.begin() + at(4), copy.begin(), copy.end());
              },
              0, 1},
             {"one sample dropped", [](std::vector<float>& s) { s.erase(s.begin() + at(3)); }, 0,
              0},
             {"resampled 0.2 % slower from the middle on",
              [](std::vector<float>& s) {
                  // The loop overwrites s, so reads must come from an unchanged copy.
                  const std::vector<float> original = s;
                  for (std::size_t n = s.size() / 2; n < s.size(); ++n) {
                      // The read position starts at the middle and advances 0.998 per output
                      // sample; 1000 samples past the middle it reads 998 past. Because it always
                      // lags n, whole + 1 stays inside the vector.
                      const double at = static_cast<double>(s.size() / 2) +
                                        static_cast<double>(n - s.size() / 2) * 0.998;
                      const auto whole = static_cast<std::size_t>(at);
                      const auto t = static_cast<float>(at - static_cast<double>(whole));
                      // Linear interpolation between the two neighbouring original samples.
                      s[n] = original[whole] * (1 - t) + original[whole + 1] * t;
                  }
              },
              0, 0},
             {"a loud burst added for 30 ms",
              [](std::vector<float>& s) {
                  // Adds a 0.2-amplitude sine stepping 0.37 rad per sample over 1440 samples (30
                  // ms).
                  for (std::ptrdiff_t n = at(5); n < at(5.03); ++n)
                      s[static_cast<std::size_t>(n)] +=
                          static_cast<float>(0.2 * std::sin(static_cast<double>(n) * 0.37));
              },
              0, 0},
         }) {
        std::vector<float> samples = tone(10, 997);
        sample.change(samples);
        const ToneContinuity measured = measureToneContinuity(samples, rate, 997);
        // The case name is streamed so a failure shows which alteration produced it.
        EXPECT_EQ(measured.holes, sample.holes) << sample.name;
        EXPECT_EQ(measured.cuts, sample.cuts) << sample.name;
    }
}

}  // namespace
}  // namespace orvane::tapcorder::testing
