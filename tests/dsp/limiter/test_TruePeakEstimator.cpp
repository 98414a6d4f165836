#include "tests/dsp/limiter/TruePeakEstimator.h"
#include "tests/dsp/limiter/TruePeakReference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

namespace
{

namespace ref = test_limiter::true_peak_reference;

// The generator of make_true_peak_reference.py.
std::vector<double> lcgUniform (std::uint32_t seed, unsigned count)
{
    std::vector<double> v;
    std::uint32_t state = seed;
    for (unsigned i = 0; i < count; ++i)
    {
        state = 1664525u * state + 1013904223u;
        v.push_back ((double) state / 4294967296.0);
    }
    return v;
}

struct Case
{
    std::string name;
    std::vector<double> x;
    double reference;
    double tolerance; // relative
};

// Content below 0.45 of the rate is interpolated alike by any good design;
// content up to the Nyquist frequency (the clipped sine's harmonics fold
// there) depends on where each design's transition band lies.
constexpr double kInBand = 2e-6;
constexpr double kFullBand = 2e-4;

std::vector<Case> cases()
{
    const double pi = std::numbers::pi;
    const unsigned L = ref::kLength;
    std::vector<Case> out;
    auto add = [&] (std::string name, double reference, auto f, double tolerance = kInBand) {
        std::vector<double> x (L);
        for (unsigned n = 0; n < L; ++n)
            x[n] = f ((double) n);
        out.push_back ({ std::move (name), std::move (x), reference, tolerance });
    };
    add ("sine between samples", ref::sineBetweenSamples,
         [&] (double n) { return std::sin (2 * pi * 0.23 * n + 0.4); });
    add ("quarter rate at 45 degrees", ref::quarterRateAt45Degrees,
         [&] (double n) { return std::sin (0.5 * pi * n + 0.25 * pi); });
    add (
        "clipped sine", ref::clippedSine,
        [&] (double n) { return std::clamp (3.5 * std::sin (2 * pi * (997.0 / 96000.0) * n), -1.0, 1.0); }, kFullBand);
    add ("20 kHz at 96 kHz", ref::twentyKilohertzAt96k,
         [&] (double n) { return std::sin (2 * pi * (20000.0 / 96000.0) * n + 1.0); });
    const auto u = lcgUniform (12345, 48);
    add ("multitone", ref::multitone, [&] (double n) {
        double s = 0.0;
        for (int k = 0; k < 24; ++k)
            s += std::sin (2 * pi * 0.45 * u[2 * k] * n + 2 * pi * u[2 * k + 1]) / 24.0;
        return s;
    });
    return out;
}

// The estimator agrees with a reference-quality interpolator on signals whose
// true peaks lie well above their sample peaks (up to 3 dB at a quarter of
// the rate) and on a clipped sine with content up to the Nyquist frequency.
TEST (TruePeakEstimator, AgreesWithScipyResamplePoly)
{
    const test_limiter::TruePeakEstimator tp;
    for (const auto& c : cases())
    {
        SCOPED_TRACE (c.name);
        double samplePeak = 0.0;
        for (unsigned n = ref::kMargin; n < ref::kLength - ref::kMargin; ++n)
            samplePeak = std::max (samplePeak, std::fabs (c.x[n]));
        const double peak = tp.peak (c.x, ref::kMargin, ref::kLength - ref::kMargin);
        EXPECT_NEAR (c.reference, peak, c.tolerance * c.reference);
        // What the case is there for: peaks between the samples.
        EXPECT_GT (peak, samplePeak);
    }
}

} // namespace
