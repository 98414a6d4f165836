#include "dsp/resampling/MRVResamplerPair.h"

#include <cmath>
#include <stdexcept>

void MRVResamplerPair::setup (const MRVAudioSetup& setup, unsigned factor, unsigned quality)
{
    const unsigned blockSize = setup.blockSize, channels = setup.channelCount;
    if (mUp != nullptr) throw std::runtime_error ("MRVSRC: can't call setup twice");
    // The converters drop each rate's fraction; multiplying a fractional rate
    // first (8 × 48000.5) would leave them a fractional ratio (384004/48000),
    // seconds of filter design and no longer exactly `factor` frames out per
    // frame in. The whole rate keeps the ratio exact.
    const double sampleRate = std::floor (setup.sampleRate);
    const double stageRate = factor * sampleRate;
    try
    {
        mUp = std::make_unique<MRVSRC<float>>();
        mUp->setup (&blockSize, channels, quality, sampleRate, stageRate);
        const unsigned stageBlock = mUp->getMaxDestLength();
        mDown = std::make_unique<MRVSRC<float>>();
        mDown->setup (&stageBlock, channels, quality, stageRate, sampleRate);
    }
    catch (...)
    {
        mDown.reset();
        mUp.reset();
        throw;
    }
    // Each converter's latency to the nearest sample, the up one counted in
    // base-rate samples.
    mLatency = (int) std::lround (mUp->getLatency()) / (int) factor + (int) std::lround (mDown->getLatency());
}

void MRVResamplerPair::reset (float upFill, float downFill)
{
    if (mUp != nullptr) mUp->reset (upFill);
    if (mDown != nullptr) mDown->reset (downFill);
}
