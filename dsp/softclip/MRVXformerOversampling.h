#pragma once

// The saturation stage's own oversampler. The soft clipper's gain is a fast
// nonlinear function of the detector, so in HQ Mode it is computed at a high
// rate (16 × 88.2 or 96 kHz) and brought back down: the gain's harmonics
// then alias far less. The stage also carries what has to follow the
// converters' delay (the dry signal's alignment delay) and the clip-curve
// crossfade, which runs at the oversampled rate.
//
// Per block, at the DSP rate n frames:
//   n' = upsampleDetector (detector, n);            // n' = n × factor
//   computeClipGains (channels, n', scratchU, scratchV);
//   downsampleClipGain (clipGain, n', n);
//   ... alignDry (dry, n) before the gain meets the dry signal.
// Without HQ Mode the factor is 1, the converters and the delay do not
// exist, and the same calls copy.
//
// Both soft-clip products build it from the DSP's main setup; each exposes
// it under its own name (using XformerOversampling =
// MRVSoftClip::XformerOversampling). Everything is allocated by the
// constructor; the per-block calls allocate nothing and take no lock.

#include "dsp/base/MRVAudioBase.h"
#include "dsp/buffers/MRVAudioBuffer.h"
#include "dsp/delay/MRVDelay.h"
#include "dsp/fades/MRVCrossfaded.h"
#include "dsp/resampling/MRVResamplerPair.h"
#include "dsp/softclip/MRVClipCurve.h"
#include "dsp/softclip/MRVRateDivisor.h"

#include <memory>

namespace MRVSoftClip
{

// The resampler quality preset of the saturation stage.
inline constexpr unsigned saturationResamplerQuality = 8;
// The clip-curve crossfade's length.
inline constexpr double curveFadeMilliseconds = 100.0;

// 16 / rateDivisor (fs, rule) in integer division when the DSP runs
// oversampled, and never below 1; 1 at the host rate. With whole multiples:
// 16 below 176.4 kHz, 8 up to 264.6 kHz, then 5, 4, ...; with the
// logarithmic rule 8 also at 264.6 kHz (see MRVRateDivisor).
unsigned saturationOversamplingFactor (double sampleRate, bool oversampled,
                                       MRVRateDivisor rule = MRVRateDivisor::wholeMultiples);

class XformerOversampling : public MRVAudioBaseM
{
public:
    // mainSetup: the DSP's main setup (its block, rate, resetter and channel
    // count). dspOversamplingFactor: the DSP's own factor, 0 at the host
    // rate, 2 in HQ Mode. rule: how the factor is divided at high rates.
    // Throws what the resampler setup throws.
    XformerOversampling (const MRVAudioSetup& mainSetup, unsigned dspOversamplingFactor,
                         MRVRateDivisor rule = MRVRateDivisor::wholeMultiples);
    ~XformerOversampling() override;

    XformerOversampling (const XformerOversampling&) = delete;
    XformerOversampling& operator= (const XformerOversampling&) = delete;

    // The curve crossfade's next transition jumps (a fade that starts in the
    // next block switches at once and ends in the block after); the curve
    // states stay. In HQ Mode the converters restart from silence and the
    // dry delay is cleared.
    void reset() override;

    // Converts n detector frames to the oversampled rate into
    // mOversampledDetector (double; the converter rounds the detector to
    // float as it takes it, and its float output is widened) and returns
    // the oversampled frame count. Without HQ Mode it copies and returns n.
    // A block longer than the converter takes yields 0 frames.
    unsigned upsampleDetector (const MRVAudioBuffer<double>& detector, unsigned n);

    // Once per block, at the oversampled rate: advances the curve crossfade
    // by n (ending a finished fade, or starting the waiting one), then
    // writes the gains of the first `channels` channels of
    // mOversampledDetector into mOversampledGainA. While a fade runs they are
    // old + t (new − old), old from the current curve, new from the fade
    // target (computed into mOversampledGainB) and t the fade's rendered
    // position. scratchU and scratchV hold n doubles each.
    void computeClipGains (unsigned channels, unsigned n, double* scratchU, double* scratchV);

    // Brings n' frames of mOversampledGainA back to the DSP rate (n frames)
    // into clipGain, gains below 0 (the converter's ripple) set to 0.
    // Without HQ Mode it copies n frames.
    void downsampleClipGain (MRVAudioBuffer<double>& clipGain, unsigned oversampledFrames, unsigned n);

    // Delays n frames of the dry signal in place by the converters' latency,
    // so that it meets the gain computed from it. Nothing without HQ Mode.
    void alignDry (MRVAudioBuffer<double>& dry, unsigned n);

    // The converters' round-trip latency in DSP-rate samples; 0 without HQ.
    int getLatency() const { return mEnabled ? mResampler->getLatency() : 0; }
    unsigned getOversampledBlockSize() const { return mOversampledSetup.blockSize; }

    const bool mEnabled;
    const unsigned mFactor;
    // Present only in HQ Mode.
    const std::unique_ptr<MRVResamplerPair> mResampler;
    // Set up only in HQ Mode: the converters' latency.
    MRVDelay<double> mDryDelay;
    // In HQ Mode {up converter's largest output, factor × fs, the DSP's
    // resetter, channels}; otherwise the main setup.
    const MRVAudioSetup mOversampledSetup;
    // Linear crossfade between two curve states at the oversampled rate,
    // 100 ms; its weight is not in the resetter (reset() arms it). Starts on
    // the bypassed curve of defaultSoftClipMode.
    MRVCrossfaded<double, XFadeData> mCurveFade;
    MRVAudioBuffer<double> mOversampledDetector;
    // Float side of the converters; empty without HQ Mode.
    MRVAudioBuffer<float> mResamplerScratch;
    // Gains of the current curve (the block's result) and of the fade target.
    MRVAudioBuffer<double> mOversampledGainA;
    MRVAudioBuffer<double> mOversampledGainB;
    // The curve constants of the current state and of the fade target.
    ClipCurveMemo mCurrentCurve;
    ClipCurveMemo mNextCurve;
};

} // namespace MRVSoftClip
