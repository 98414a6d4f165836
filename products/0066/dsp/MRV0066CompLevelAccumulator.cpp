#include "products/0066/dsp/MRV0066Comp.h"

#include "core/vector/vMRV.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

MRV0066Comp::LevelAccumulator::LevelAccumulator (double sampleRate, unsigned blockSize, unsigned channels)
    : mSampleRate (sampleRate), mChannelDivisor (std::max (1u, channels)), mScratch (blockSize, true),
      mPowers (blockSize, true), mPole (std::exp (-4.605171f / ((float) sampleRate * 0.3f))),
      mState (8 * ((channels + 3) / 4), true), mChannels (channels)
{
    // The high-pass of the loudness meter's K-weighting: 38.1 Hz, Q 0.5003,
    // +0.032 dB, without the shelf.
    const double w0 = 239.6107310591773 / sampleRate;
    const double alpha = std::sin (w0) / 1.000672970197682;
    const double a0 = 1.0 + alpha;
    const double g = (1.0 + std::cos (w0)) * 1.003713542945104;
    const double section[5] = { 0.5 * g / a0, -g / a0, 0.5 * g / a0, -2.0 * std::cos (w0) / a0, (1.0 - alpha) / a0 };
    for (unsigned k = 0; k < 5; ++k)
        mHighPass[k] = (float) section[k];
}

void MRV0066Comp::LevelAccumulator::clear()
{
    mRamp = 1.0f;
    mHeldValid = false;
    mSmoothedValid = false;
    mPower = 0.0f;
}

void MRV0066Comp::LevelAccumulator::process (const MRVAudioBuffer<double>& in, unsigned n, bool restart)
{
    if (n == 0) return;
    const float fs = (float) mSampleRate;
    const float blocksPerSecond = fs / (float) n;

    if (restart) mRamp = 0.01f;
    if (mHeldValid)
    {
        if (n != mHeldDecayFrames || std::bit_cast<std::uint32_t> (mRamp) != std::bit_cast<std::uint32_t> (mHeldDecayRamp))
        {
            mHeldDecay = std::exp (-2.8134108f / (blocksPerSecond * mRamp * 10.0f));
            mHeldDecayFrames = n;
            mHeldDecayRamp = mRamp;
        }
        mHeld = (mHeld - kFloor) * mHeldDecay + kFloor;
    }
    const float c = mPole;

    // The scratch becomes the sum of the squares of every high-passed
    // channel the input feeds, four channels at a time.
    using Four = float __attribute__ ((vector_size (16)));
    double* const sum = mScratch.data();
    const float* const k = mHighPass;
    bool first = true;
    for (unsigned group = 0; group * 4 < mChannels; ++group)
    {
        const double* source[4] = {};
        unsigned fed = 0;
        for (unsigned l = 0; l < 4 && group * 4 + l < mChannels; ++l)
        {
            const int s = sourceChannelFor (group * 4 + l, in.getNumChannels(), mChannels);
            if (s >= 0) source[fed++] = in.getChannel ((unsigned) s);
        }
        if (fed == 0) continue;
        // Lanes beyond the fed channels filter silence and add nothing.
        float* const state = mState.data() + 8 * group;
        Four s0, s1;
        for (unsigned l = 0; l < 4; ++l)
        {
            s0[l] = state[l];
            s1[l] = state[4 + l];
        }
        for (unsigned i = 0; i < n; ++i)
        {
            Four x {};
            for (unsigned l = 0; l < fed; ++l)
                x[l] = (float) source[l][i];
            const Four y = k[0] * x + s0;
            s0 = (k[1] * x + s1) - k[3] * y;
            s1 = k[2] * x - k[4] * y;
            const Four sq = y * y;
            float total = first ? sq[0] : (float) sum[i] + sq[0];
            for (unsigned l = 1; l < fed; ++l)
                total = total + sq[l];
            sum[i] = total;
        }
        for (unsigned l = 0; l < 4; ++l)
        {
            state[l] = s0[l];
            state[4 + l] = s1[l];
        }
        first = false;
    }
    if (first) vMRV_vClr (sum, n);

    // The one-pole (power − x)·c + x = c·power + (1 − c)·x over the block,
    // in closed form: c^n·power + (1 − c)·Σ c^(n−1−i)·x_i, the sum a dot
    // product with the powers of c (in double; the sequential float loop
    // would round at every step).
    const unsigned B = mScratch.size();
    if (c != mPowersOf)
    {
        // c^e for e = B − 1 down to 0.
        double p = 1.0;
        for (unsigned e = 0; e < B; ++e)
        {
            mPowers[B - 1 - e] = p;
            p *= (double) c;
        }
        mPowersOf = c;
    }
    double weighted = 0.0;
    vMRV_dotProduct (sum, mPowers.data() + (B - n), &weighted, n);
    const double cn = mPowers[B - n] * (double) c;
    mPower = (float) (cn * (double) mPower + (1.0 - (double) c) * weighted);

    const float v = std::max (mPower / (float) mChannelDivisor, kFloor);
    if (! mHeldValid || mHeld < v)
    {
        mHeld = v;
        mHeldValid = true;
    }

    float out = mHeld;
    if (mSmoothedValid)
    {
        if (n != mSmoothingFrames)
        {
            mSmoothing = std::exp (-4.605171f / blocksPerSecond);
            mSmoothingFrames = n;
        }
        out = mHeld + (mSmoothed - mHeld) * mSmoothing;
    }
    mSmoothed = out;
    mSmoothedValid = true;

    if (mRamp != 1.0f) mRamp += std::min (1.0f - mRamp, (float) n / (fs * 10.0f));
}
