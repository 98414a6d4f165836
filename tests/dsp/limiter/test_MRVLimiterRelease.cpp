// Both builds of the limiter's release recurrence against its long-double
// transcription, sample by sample, on envelopes with attacks, deep and
// shallow drops, for one, two and three channels.
#include "core/vector/MRVDispatch.h"
#include "dsp/limiter/MRVLimiterRelease.h"
#include "tests/dsp/limiter/LimiterReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{

using namespace test_limiter;
using Release = void (*) (double* const*, const double* const*, double*, unsigned, unsigned,
                          const MRVLimiterReleaseConstants&);

TEST (LimiterRelease, BothBuildsFollowTheRecurrence)
{
    std::vector<std::pair<const char*, Release>> builds { { "baseline", limiterReleaseBaseline } };
    if (MRVCPUDetect::instrset_detect() >= 8 && MRVCPUDetect::hasFMA3())
        builds.push_back ({ "AVX2 with FMA", limiterReleaseAVX2FMA });

    const double rate = 48000.0, releaseTime = 0.05, slew = 1.0;
    MRVLimiterReleaseConstants k;
    k.dropScale = 8.685889638065037 * 48000.0 / (5.0 * rate);
    k.floor = 0.01;
    k.decay = -4.605170185988091 / (releaseTime * slew * rate);
    k.floorRatio = std::exp (k.floor / k.dropScale);
    k.floorFactor = std::exp (k.floor * k.decay);

    const unsigned n = 4000;
    std::mt19937 rng (5);
    std::uniform_real_distribution<double> jitter (0.97, 1.0);
    for (const auto& [name, release] : builds)
        for (unsigned channels : { 1u, 2u, 3u })
        {
            SCOPED_TRACE (std::string (name) + ", " + std::to_string (channels) + " channels");
            // Steps up and down by up to 40 dB with a little ripple (attacks
            // and drop-limited releases) and a slow fall of 0.002 dB a sample
            // (the drop rate at its floor).
            std::vector<std::vector<double>> e (channels, std::vector<double> (n));
            for (unsigned c = 0; c < channels; ++c)
                for (unsigned i = 0; i < n; ++i)
                {
                    const unsigned segment = (i / 500 + c) % 4;
                    if (segment == 2)
                        e[c][i] = 0.5 * std::pow (10.0, -0.002 * (i % 500) / 20.0);
                    else
                        e[c][i] = (segment == 0 ? 1.0 : segment == 1 ? 0.01 : 0.3) * jitter (rng);
                }
            std::vector<std::vector<double>> logs (channels, std::vector<double> (n));
            std::vector<double*> envelope (channels);
            std::vector<const double*> logEnvelope (channels);
            const auto input = e;
            for (unsigned c = 0; c < channels; ++c)
            {
                for (unsigned i = 0; i < n; ++i)
                    logs[c][i] = std::log (e[c][i]);
                envelope[c] = e[c].data();
                logEnvelope[c] = logs[c].data();
            }
            std::vector<double> state (channels, 0.0);
            // In two calls, so the state carries over between blocks.
            release (envelope.data(), logEnvelope.data(), state.data(), channels, n / 2, k);
            for (unsigned c = 0; c < channels; ++c)
            {
                envelope[c] += n / 2;
                logEnvelope[c] += n / 2;
            }
            release (envelope.data(), logEnvelope.data(), state.data(), channels, n - n / 2, k);

            for (unsigned c = 0; c < channels; ++c)
            {
                ReleaseReference reference;
                for (unsigned i = 0; i < n; ++i)
                {
                    const LD expected = reference.step (input[c][i], releaseTime, slew, rate);
                    ASSERT_NEAR ((double) expected, e[c][i], 1e-12 * (double) expected)
                        << "channel " << c << " at " << i;
                }
                EXPECT_EQ (e[c][n - 1], state[c]);
            }
        }
}

} // namespace
