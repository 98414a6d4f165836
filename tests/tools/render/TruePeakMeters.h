#pragma once

// Two true-peak readings of interleaved sound, for what the renders' output
// ceiling lets through between samples:
//
// - bs1770Peak: the meter of ITU-R BS.1770-4, Annex 2, as written there: the
//   signal oversampled 4 times by the Annex's interpolating filter (48 taps,
//   4 phases of 12), at any rate, and the largest magnitude of the
//   oversampled signal. A meter made to the Recommendation reads this. Its
//   filter is flat within about ±0.1 dB to 0.4 of the rate and falls to
//   −6 dB at half the rate, so content near the Nyquist frequency (a hard
//   clip's harmonics) reads lower than it will sound from a converter, and
//   4 points per sample miss a crest by up to 0.7 dB near half the rate.
// - idealPeak: a reconstruction close to ideal, the tests' 8-times Kaiser
//   windowed sinc of 64 zero crossings (tests/dsp/limiter/
//   TruePeakEstimator.h): what a converter's output reaches, up to about
//   0.1 dB.
//
// Both leave out `edge` frames at either end: a file that starts or stops
// at full level rings in any band-limited view of it, which no programme
// does.

#include "tests/dsp/limiter/TruePeakEstimator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

namespace true_peak
{

// BS.1770-4, Annex 2: the interpolating filter's coefficients, phase by
// phase, as the Recommendation lists them (multiples of 2^-13). Phases 2 and
// 3 are phases 1 and 0 reversed.
inline constexpr std::array<std::array<double, 12>, 2> kAnnex2FirstPhases { {
    { 0.0017089843750, 0.0109863281250, -0.0196533203125, 0.0332031250000, -0.0594482421875, 0.1373291015625,
      0.9721679687500, -0.1022949218750, 0.0476074218750, -0.0266113281250, 0.0148925781250, -0.0083007812500 },
    { -0.0291748046875, 0.0292968750000, -0.0517578125000, 0.0891113281250, -0.1665039062500, 0.4650878906250,
      0.7797851562500, -0.2003173828125, 0.1015625000000, -0.0582275390625, 0.0330810546875, -0.0189208984375 },
} };

inline constexpr std::size_t kAnnex2Factor = 4, kAnnex2TapsPerPhase = 12;

// The 48 taps of the filter at the 4-times rate: phase k holds taps k, k + 4,
// k + 8, ….
inline std::array<double, kAnnex2Factor * kAnnex2TapsPerPhase> annex2Taps()
{
    std::array<double, kAnnex2Factor * kAnnex2TapsPerPhase> h {};
    for (std::size_t j = 0; j < kAnnex2TapsPerPhase; ++j)
        for (std::size_t k = 0; k < kAnnex2Factor; ++k)
        {
            const auto& phase = kAnnex2FirstPhases[k < 2 ? k : 3 - k];
            h[k + kAnnex2Factor * j] = phase[k < 2 ? j : kAnnex2TapsPerPhase - 1 - j];
        }
    return h;
}

// One channel of interleaved sound.
inline std::vector<double> channel (const std::vector<float>& interleaved, int channels, int c)
{
    std::vector<double> x;
    x.reserve (interleaved.size() / (std::size_t) channels);
    for (std::size_t i = (std::size_t) c; i < interleaved.size(); i += (std::size_t) channels)
        x.push_back (interleaved[i]);
    return x;
}

// The Annex 2 meter's reading, linear, over every channel: y[4n + k] =
// Σ_j h[k + 4j] x[n − j], the samples before the first counting as 0.
inline double bs1770Peak (const std::vector<float>& interleaved, int channels, std::size_t edge = 0)
{
    const auto h = annex2Taps();
    double peak = 0.0;
    for (int c = 0; c < channels; ++c)
    {
        const std::vector<double> x = channel (interleaved, channels, c);
        for (std::size_t n = edge; n + edge < x.size(); ++n)
            for (std::size_t k = 0; k < kAnnex2Factor; ++k)
            {
                double y = 0.0;
                for (std::size_t j = 0; j < kAnnex2TapsPerPhase && j <= n; ++j)
                    y += h[k + kAnnex2Factor * j] * x[n - j];
                peak = std::max (peak, std::fabs (y));
            }
    }
    return peak;
}

// The near-ideal reconstruction's reading, linear, over every channel.
inline double idealPeak (const std::vector<float>& interleaved, int channels, std::size_t edge = 0)
{
    static const test_limiter::TruePeakEstimator estimator;
    double peak = 0.0;
    for (int c = 0; c < channels; ++c)
    {
        const std::vector<double> x = channel (interleaved, channels, c);
        if (x.size() > 2 * edge) peak = std::max (peak, estimator.peak (x, edge, x.size() - edge));
    }
    return peak;
}

} // namespace true_peak
