#include "support/ToneContinuity.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace orvane::tapcorder::testing {
namespace {

struct BlockFit {
    double amplitude = 0;
    double phase = 0;
};

// The least-squares fit of a·cos(ωn) + b·sin(ωn) to one block, n counted from the start of the
// signal, so that an unbroken tone has the same phase in every block.
BlockFit fitBlock(const std::vector<float>& samples, std::size_t first, std::size_t count,
                  double omega) {
    double cc = 0, ss = 0, cs = 0, xc = 0, xs = 0;
    for (std::size_t n = first; n < first + count; ++n) {
        const double c = std::cos(omega * static_cast<double>(n));
        const double s = std::sin(omega * static_cast<double>(n));
        cc += c * c;
        ss += s * s;
        cs += c * s;
        xc += samples[n] * c;
        xs += samples[n] * s;
    }
    const double determinant = cc * ss - cs * cs;
    if (std::fabs(determinant) < 1e-12)
        return {};
    const double a = (xc * ss - xs * cs) / determinant;
    const double b = (xs * cc - xc * cs) / determinant;
    return {std::hypot(a, b), std::atan2(b, a)};
}

double wrapped(double angle) {
    return std::remainder(angle, 2 * M_PI);
}

}  // namespace

ToneContinuity measureToneContinuity(const std::vector<float>& samples, int rate, double hz,
                                     double margin, double cutSamples) {
    ToneContinuity result;
    const auto block = static_cast<std::size_t>(rate / 200);
    const auto skip = static_cast<std::size_t>(margin * rate);
    if (samples.size() < 2 * skip + 4 * block)
        return result;
    const double omega = 2 * M_PI * hz / rate;
    std::vector<BlockFit> fits;
    for (std::size_t first = skip; first + block <= samples.size() - skip; first += block)
        fits.push_back(fitBlock(samples, first, block, omega));
    result.analysedSeconds = static_cast<double>(fits.size() * block) / rate;

    std::vector<double> amplitudes;
    for (const BlockFit& fit : fits)
        amplitudes.push_back(fit.amplitude);
    const auto middle = amplitudes.begin() + static_cast<std::ptrdiff_t>(amplitudes.size() / 2);
    std::nth_element(amplitudes.begin(), middle, amplitudes.end());
    const double level = *middle;

    // A cut is a change between the phases of two settled stretches (three blocks in a row, each
    // close to the one before): a disturbance that passes, such as a codec's smearing of a loud
    // sound beside the tone, returns to the same phase and is no cut, and neither is the slow
    // drift of a resampled tone, which the settled phase follows.
    const double threshold = omega * cutSamples;
    bool settled = false;  // whether a stretch settled since the start or the last hole
    double anchor = 0;     // the phase where the last settled stretch was
    double previous = 0;
    int steady = 0;  // clean blocks in a row, each close to the one before
    bool inHole = false;
    for (const BlockFit& fit : fits) {
        if (fit.amplitude < level / 2) {
            if (!inHole)
                ++result.holes;
            inHole = true;
            result.holeSeconds += static_cast<double>(block) / rate;
            settled = false;  // a hole says enough; what follows it starts afresh
            steady = 0;
            continue;
        }
        inHole = false;
        if (fit.amplitude < level * 0.8 || fit.amplitude > level * 1.25) {
            steady = 0;  // a block with a jump or a disturbance inside
            continue;
        }
        steady =
            steady > 0 && std::fabs(wrapped(fit.phase - previous)) < threshold / 3 ? steady + 1 : 1;
        previous = fit.phase;
        if (steady < 3)
            continue;
        if (settled && std::fabs(wrapped(fit.phase - anchor)) > threshold)
            ++result.cuts;
        settled = true;
        anchor = fit.phase;
    }
    return result;
}

}  // namespace orvane::tapcorder::testing
