#include "products/0066/dsp/MRV0066Comp.h"

#include "core/vector/vMRV.h"

#include <algorithm>
#include <cmath>

MRV0066Comp::LevelAccumulator::LevelAccumulator (double sampleRate, unsigned blockSize, unsigned channels)
    : mSampleRate (sampleRate), mChannelDivisor (std::max (1u, channels)), mScratch (channels, blockSize)
{
    // The high-pass of the loudness meter's K-weighting: 38.1 Hz, Q 0.5003,
    // +0.032 dB, without the shelf.
    const double w0 = 239.6107310591773 / sampleRate;
    const double alpha = std::sin (w0) / 1.000672970197682;
    const double a0 = 1.0 + alpha;
    const double g = (1.0 + std::cos (w0)) * 1.003713542945104;
    const double section[5] = { 0.5 * g / a0, -g / a0, 0.5 * g / a0, -2.0 * std::cos (w0) / a0, (1.0 - alpha) / a0 };
    mHighPass.reserve (channels);
    for (unsigned c = 0; c < channels; ++c)
    {
        mHighPass.emplace_back (1u);
        mHighPass.back().setCoefficients (1, section);
    }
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
    if (mHeldValid) mHeld = (mHeld - kFloor) * std::exp (-2.8134108f / (blocksPerSecond * mRamp * 10.0f)) + kFloor;
    const float c = std::exp (-4.605171f / (fs * 0.3f));

    // Channel 0 of the scratch becomes the sum of the squares of every
    // high-passed channel the input feeds.
    const unsigned channels = mScratch.getNumChannels();
    float* sum = mScratch.getChannel (0);
    bool first = true;
    for (unsigned ch = 0; ch < channels; ++ch)
    {
        const int s = sourceChannelFor (ch, in.getNumChannels(), channels);
        if (s < 0) continue;
        float* x = mScratch.getChannel (ch);
        vMRV_vCopy (in.getChannel ((unsigned) s), x, n);
        mHighPass[ch].process (x, n);
        vMRV_vSq (x, n);
        if (first)
            first = false;
        else
            vMRV_vAdd (x, sum, n);
    }
    if (first) vMRV_vClr (sum, n);

    float power = mPower;
    for (unsigned i = 0; i < n; ++i)
        power = (power - sum[i]) * c + sum[i];
    mPower = power;

    const float v = std::max (mPower / (float) mChannelDivisor, kFloor);
    if (! mHeldValid || mHeld < v)
    {
        mHeld = v;
        mHeldValid = true;
    }

    float out = mHeld;
    if (mSmoothedValid) out = mHeld + (mSmoothed - mHeld) * std::exp (-4.605171f / blocksPerSecond);
    mSmoothed = out;
    mSmoothedValid = true;

    if (mRamp != 1.0f) mRamp += std::min (1.0f - mRamp, (float) n / (fs * 10.0f));
}
