#pragma once

// Runs the limiter over whole signals the way the soft-clip section does,
// block by block, and keeps what each block produced:
//
//   process (saturated = input, clipGain);             clipGain comes back aligned
//   total = clipGain; applyGain (total);               × limiter gain, make-up, input restore
//   applyBrickwall (input delayed by the latency, total);
//   output = input delayed by the latency × total
//
// so `output` is the section's output with the saturation and the output
// gain left out.

#include "dsp/limiter/MRV0066DirivezuvuClipper.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <random>
#include <vector>

namespace test_limiter
{

using Multi = std::vector<std::vector<double>>;

struct Recorded
{
    Multi clipGain; // as it came back from process()
    Multi limiterGain;
    Multi firstGain;
    Multi envelope;
    Multi totalGain;
    Multi output;
    std::vector<float> gainReduction; // per block, weight 1
};

struct RunOptions
{
    std::vector<unsigned> blocks { 512 }; // lengths, repeated
    const Multi* clipGain = nullptr;      // ones when null
    // Called before each block with its first frame: the place to change
    // settings in the middle of a run.
    std::function<void (std::size_t)> beforeBlock;
};

inline MRVAudioSetup setupFor (double rate, unsigned channels, unsigned block = 512)
{
    return MRVAudioSetup { block, rate, nullptr, channels };
}

inline Recorded runSection (MRV0066DirivezuvuClipper& limiter, const Multi& input, const RunOptions& options = {})
{
    const unsigned channels = (unsigned) input.size();
    const std::size_t total = input[0].size();
    const unsigned maxBlock = *std::max_element (options.blocks.begin(), options.blocks.end());
    const unsigned latency = limiter.getLatency();
    MRVAudioBuffer<double> saturated (channels, maxBlock), clip (channels, maxBlock), gain (channels, maxBlock),
        delayed (channels, maxBlock);

    Recorded r;
    for (Multi* m : { &r.clipGain, &r.limiterGain, &r.firstGain, &r.envelope, &r.totalGain, &r.output })
        m->assign (channels, std::vector<double> (total, 0.0));

    std::size_t start = 0;
    for (std::size_t b = 0; start < total; ++b)
    {
        const auto n = (unsigned) std::min<std::size_t> (options.blocks[b % options.blocks.size()], total - start);
        if (options.beforeBlock) options.beforeBlock (start);
        for (unsigned c = 0; c < channels; ++c)
        {
            for (unsigned i = 0; i < n; ++i)
            {
                const std::size_t k = start + i;
                saturated.getChannel (c)[i] = input[c][k];
                clip.getChannel (c)[i] = options.clipGain ? (*options.clipGain)[c][k] : 1.0;
                delayed.getChannel (c)[i] = k >= latency ? input[c][k - latency] : 0.0;
            }
        }
        limiter.process (saturated, clip, n);
        for (unsigned c = 0; c < channels; ++c)
            std::copy_n (clip.getChannel (c), n, gain.getChannel (c));
        limiter.applyGain (gain, n);
        limiter.applyBrickwall (delayed, gain, n);
        r.gainReduction.push_back (limiter.tallyGainReduction (channels, n, 1.0));
        for (unsigned c = 0; c < channels; ++c)
        {
            for (unsigned i = 0; i < n; ++i)
            {
                const std::size_t k = start + i;
                r.clipGain[c][k] = clip.getChannel (c)[i];
                r.limiterGain[c][k] = limiter.getLimiterGain().getChannel (c)[i];
                r.firstGain[c][k] = limiter.getFirstStageGain().getChannel (c)[i];
                r.envelope[c][k] = limiter.getEnvelope().getChannel (c)[i];
                r.totalGain[c][k] = gain.getChannel (c)[i];
                r.output[c][k] = delayed.getChannel (c)[i] * gain.getChannel (c)[i];
            }
        }
        start += n;
    }
    return r;
}

inline std::vector<double> sine (double rate, double frequency, double amplitude, std::size_t length,
                                 double phase = 0.0)
{
    std::vector<double> x (length);
    for (std::size_t i = 0; i < length; ++i)
        x[i] = amplitude * std::sin (2 * std::numbers::pi * frequency * (double) i / rate + phase);
    return x;
}

// Gaussian noise in bursts (on for `on` samples, off for `off`), then
// low-passed at `cutoff` Hz when that is below the Nyquist frequency (a
// 511-tap Kaiser-windowed sinc, which also rounds the bursts' edges), scaled
// so that its largest sample is `peak`.
inline std::vector<double> noiseBursts (double rate, unsigned seed, double peak, std::size_t length, std::size_t on,
                                        std::size_t off, double cutoff)
{
    std::mt19937 rng (seed);
    std::normal_distribution<double> d (0.0, 1.0);
    std::vector<double> x (length);
    for (std::size_t i = 0; i < length; ++i)
        x[i] = i % (on + off) < on ? d (rng) : 0.0;
    if (cutoff < rate / 2)
    {
        const int half = 255;
        std::vector<double> h (2 * half + 1);
        const double fc = cutoff / rate;
        for (int k = -half; k <= half; ++k)
        {
            const double t = 2 * std::numbers::pi * fc * k;
            const double sinc = k == 0 ? 2 * fc : std::sin (t) / (std::numbers::pi * k);
            const double r = (double) k / half;
            const double w = std::cyl_bessel_i (0.0, 9.0 * std::sqrt (1 - r * r)) / std::cyl_bessel_i (0.0, 9.0);
            h[(std::size_t) (k + half)] = sinc * w;
        }
        std::vector<double> y (length, 0.0);
        for (std::size_t i = 0; i < length; ++i)
            for (int k = -half; k <= half; ++k)
            {
                const long j = (long) i - k;
                if (j >= 0 && j < (long) length) y[i] += h[(std::size_t) (k + half)] * x[(std::size_t) j];
            }
        x.swap (y);
    }
    double largest = 0.0;
    for (double v : x)
        largest = std::max (largest, std::fabs (v));
    for (auto& v : x)
        v *= peak / largest;
    return x;
}

} // namespace test_limiter
