/*
 * Computes clip gains from a detector signal at a raised sample rate and brings them back to the
 * DSP rate. The block moves through shared buffers: the detector converted up, the gains worked
 * out from it, and the converted result copied to the caller. The frame count the first step
 * returns has to be handed to the next two, because the up converter decides how many frames it
 * produces. A running curve change is blended at the raised rate, before the conversion down.
 */
#include "dsp/softclip/MRVXformerOversampling.h"

#include "core/vector/vMRV.h"

#include <algorithm>
#include <cmath>

namespace MRVSoftClip
{

unsigned saturationOversamplingFactor (double sampleRate, bool oversampled, MRVRateDivisor rule)
{
    if (! oversampled) return 1;
    const unsigned divisor = rateDivisor (sampleRate, rule);
    // Above 16 × 88.2 kHz the quotient would reach 0, a stage that produces
    // nothing; such a rate needs no further oversampling.
    if (divisor >= 16) return 1;
    // Integer division: a divisor of 1 gives 16, 2 gives 8, 3 gives 5 and 15 still gives 1.
    return 16u / divisor;
}

namespace
{

std::unique_ptr<MRVResamplerPair> makeResampler (const MRVAudioSetup& s, bool enabled, unsigned factor)
{
    if (! enabled) return nullptr;
    auto pair = std::make_unique<MRVResamplerPair>();
    pair->setup (s, factor, saturationResamplerQuality);
    return pair;
}

// The block size is the up converter's own maximum output, so the buffers sized from it hold what
// one conversion can produce. The rate is multiplied: 96 kHz at factor 16 becomes 1.536 MHz.
MRVAudioSetup oversampledSetupOf (const MRVAudioSetup& s, const MRVResamplerPair* pair, unsigned factor)
{
    if (pair == nullptr) return s;
    return MRVAudioSetup { pair->up().getMaxDestLength(), factor * s.sampleRate, s.resetter, s.channelCount };
}

} // namespace

// Members are built in the order the class declares them, and later ones need earlier ones:
// enabled flag, factor, converters, raised-rate setup, then the fade and the buffers sized from
// it. Reordering the declarations would read values not yet set.
XformerOversampling::XformerOversampling (const MRVAudioSetup& mainSetup, unsigned dspOversamplingFactor,
                                          MRVRateDivisor rule)
    : MRVAudioBaseM (mainSetup), mEnabled (dspOversamplingFactor != 0),
      mFactor (saturationOversamplingFactor (mainSetup.sampleRate, mEnabled, rule)),
      mResampler (makeResampler (mainSetup, mEnabled, mFactor)),
      mOversampledSetup (oversampledSetupOf (mainSetup, mResampler.get(), mFactor)),
      mCurveFade (mOversampledSetup.blockSize, mOversampledSetup.sampleRate, MRVCrossfaded<double, XFadeData>::linear),
      mOversampledDetector (mOversampledSetup.channelCount, mOversampledSetup.blockSize),
      mResamplerScratch (mEnabled ? mOversampledSetup.channelCount : 0u, mEnabled ? mOversampledSetup.blockSize : 0u),
      mOversampledGainA (mOversampledSetup.channelCount, mOversampledSetup.blockSize),
      mOversampledGainB (mOversampledSetup.channelCount, mOversampledSetup.blockSize)
{
    mCurveFade.setFadeTime (curveFadeMilliseconds);
    // A zero state would be an active curve with knees of 0: until a mode
    // is applied the curve is the bypassed one.
    mCurveFade.jumpTo (curveStateOf (defaultSoftClipMode));
    if (mEnabled)
    {
        const auto latency = (unsigned) mResampler->getLatency();
        mDryDelay.setup ({ .blockSize = mBlockSize, .channelCount = mChannelCount }, latency);
        mDryDelay.setBaseDelay (latency);
    }
}

XformerOversampling::~XformerOversampling() = default;

void XformerOversampling::reset()
{
    mCurveFade.weight().reset();
    if (mEnabled)
    {
        mResampler->reset (0.0f, 0.0f);
        mDryDelay.clear();
    }
}

unsigned XformerOversampling::upsampleDetector (const MRVAudioBuffer<double>& detector, unsigned n)
{
    if (! mEnabled)
    {
        mOversampledDetector.copyFrom (detector, n);
        return n;
    }
    auto& up = mResampler->up();
    // With 0 frames, downsampleClipGain() returns early and leaves the caller's gains as they
    // were.
    if (n > up.getMaxSourceLength()) return 0;
    unsigned produced = 0;
    up.processSrc (detector, n, mResamplerScratch, produced);
    mOversampledDetector.copyFrom (mResamplerScratch, produced);
    return produced;
}

void XformerOversampling::computeClipGains (unsigned channels, unsigned n, double* /*scratchU*/, double* /*scratchV*/)
{
    // Has to come before the state is read, since it may end or start a fade.
    mCurveFade.advance (n);
    channels = std::min (channels, mOversampledDetector.getNumChannels());
    const XFadeData& current = mCurveFade.getCurrent();
    if (! mCurveFade.isTransitioning())
    {
        for (unsigned c = 0; c < channels; ++c)
            computeClipGain (mOversampledDetector.getChannel (c), mOversampledGainA.getChannel (c), n, current,
                             mCurrentCurve);
        return;
    }

    const XFadeData& target = mCurveFade.getNext();
    const auto& weight = mCurveFade.weight();
    const bool ramping = weight.isRamping();
    const double t = weight.getOutput();
    for (unsigned c = 0; c < channels; ++c)
    {
        double* oldGain = mOversampledGainA.getChannel (c);
        double* newGain = mOversampledGainB.getChannel (c);
        computeClipGain (mOversampledDetector.getChannel (c), oldGain, n, current, mCurrentCurve);
        computeClipGain (mOversampledDetector.getChannel (c), newGain, n, target, mNextCurve);
        // Gain A is both source and destination, so the result lies where downsampleClipGain()
        // reads it. With old 0.8, new 0.4 and t 0.25 it becomes 0.7; at t = 0 the old gain already
        // stands.
        if (ramping)
            vMRV_vCrossfade (newGain, oldGain, weight.getBuffer(), oldGain, n);
        else if (t == 1.0)
            vMRV_vCopy (newGain, oldGain, n);
        else if (t != 0.0)
            vMRV_vsCrossfade (newGain, oldGain, t, oldGain, n);
    }
}

void XformerOversampling::downsampleClipGain (MRVAudioBuffer<double>& clipGain, unsigned oversampledFrames, unsigned n)
{
    if (! mEnabled)
    {
        clipGain.copyFrom (mOversampledGainA, n);
        return;
    }
    auto& down = mResampler->down();
    if (oversampledFrames == 0 || oversampledFrames > down.getMaxSourceLength()) return;
    unsigned produced = 0;
    down.processSrc (mOversampledGainA, oversampledFrames, mResamplerScratch, produced);
    for (unsigned c = 0; c < mResamplerScratch.getNumChannels(); ++c)
        vMRV_vsMax (mResamplerScratch.getChannel (c), 0.0f, mResamplerScratch.getChannel (c), produced);
    // The minimum keeps a converter that yields more than n frames from writing past the caller's
    // block.
    clipGain.copyFrom (mResamplerScratch, std::min (produced, n));
}

void XformerOversampling::alignDry (MRVAudioBuffer<double>& dry, unsigned n)
{
    if (! mEnabled) return;
    // Written before it is read, because dry is both source and destination.
    mDryDelay.write (dry, n);
    mDryDelay.read (0, dry, n);
}

} // namespace MRVSoftClip
