#pragma once

// The compressor plug-in's product DSP: what the DSP host builds for one
// configuration (block size, rate, channel counts and layouts, oversampling
// factor) and drives block by block. It owns every stage of the chain, at
// the DSP rate (the host rate, or twice that in HQ Mode):
//
//   input (float)  → work buffer (double)
//   → compressor (sidechain filter, detector, linking, gain computer)
//   → soft-clip section (detector shaping, saturation oversampler, clip
//     curve, lookahead limiter; its input waits for the section's latency)
//   → Sidechain Listen → output (float)
//
// and at the host rate, after the host's down converter, the brickwall and
// the loudness meter. It pushes meter data while an editor subscribes
// (MRV0066Meters.h) and publishes the block's gain reduction and the
// suggested makeup gain (HostMeterManager).
//
// One object serves one configuration for its whole life: its latency is
// fixed by the constructor. Per-channel state is sized for the channels it
// is fed: the work buffer and the stages on it for max(inputs, outputs), the
// meters of the output and the host's oversampled output buffer for the
// outputs, so any pair of channel counts is safe (the plug-in admits only
// equal layouts in and out).
//
// Threads: constructed, handed its channel types and destroyed off the audio
// thread, before or after the audio thread uses it; processed on the audio
// thread only, without locks or allocation. The only state shared across
// threads is the suggested makeup (HostMeterManager).

#include "dsp/productbase/MRVAbstractDSP.h"
#include "dsp/buffers/MRVAudioBuffer.h"
#include "dsp/section/MRVSoftClipSectionState.h"
#include "products/0066/dsp/MRV0066Comp.h"

#include <memory>
#include <vector>

class MRV0066DSP : public MRVAbstractDSP
{
public:
    using HostMeterManager = MRVSoftClip::HostMeterManager;
    using XFadeData = MRVSoftClip::XFadeData;
    using XformerOversampling = MRVSoftClip::XformerOversampling;

    static constexpr unsigned kParameterCount = 57;
    static constexpr unsigned kLevelCount = 1;
    static constexpr unsigned kMeterIdCount = 10;

    // Builds every stage for the configuration. oversamplingFactor is 0 at
    // the host rate, 2 in HQ Mode (blockSize and sampleRate then twice the
    // host's). Throws what its allocations and stages throw (a rate the
    // resamplers reject, std::bad_alloc); whatever was built is destroyed.
    MRV0066DSP (unsigned blockSize, double sampleRate, unsigned numInputs, unsigned numOutputs, unsigned numSidechain,
                QWChannelSet inLayout, QWChannelSet outLayout, QWChannelSet sidechainLayout,
                unsigned oversamplingFactor);
    ~MRV0066DSP() override;

    MRV0066DSP (const MRV0066DSP&) = delete;
    MRV0066DSP& operator= (const MRV0066DSP&) = delete;

    // ---- Per block (audio thread) -------------------------------------------

    void process (MRVAudioBuffer<float>* input, MRVAudioBuffer<float>* output, MRVAudioBuffer<float>* sidechain,
                  unsigned frames, bool sidechainPresent) override;
    void processHostRate (MRVAudioBuffer<float>* output, unsigned frames) override;

    // The curve display's points and the slew state start afresh; then
    // every registered stage is reset.
    void reset() override;
    // The held gain reductions, the loudness meter and the makeup
    // measurement (its levels invalid until the compressor's next block;
    // the published suggestion stays).
    void resetMeters() override;
    // Apply switched on: Makeup Gain takes the published suggestion, inside
    // a change gesture, the host notified. Any other call does nothing.
    // Runs on the thread that changes Apply; reads only the suggestion.
    void handleParameterLink (QWKMetaParameter* follower, QWKMetaParameter* source) override;
    // The makeup measurement starts afresh (its levels invalid until the
    // compressor's next block) and an idle listen delay is emptied. The
    // published suggestion stays.
    void restart() override;

    // ---- Built once, off the audio thread ---------------------------------------

    // The output channels' types become link groups: the compressor link's
    // lists, pairs and trims, the section's centre and LFE lists and trims,
    // the limiter's centre and LFE sets, the loudness meter's weights.
    void channelTypesChanged() override;

    // Meter 6 (the VU source): n frames of source in single precision, by
    // the library's channel rule. Skipped like every push while the registry
    // is paused, the key has no subscriber or its queue is full.
    static void pushVuMeter (MeterMessaging& registry, const MRVAudioBuffer<double>& source, unsigned n);

    // Makeup suggestion in dB from the level lost to compression (dB ≥ 0)
    // and the current Makeup Gain: the loss to the nearest 0.1 dB (halves
    // away from zero), held in 0 … 30; the current setting when the loss is
    // infinite, 0 when it is not a number. Single precision.
    static float suggestMakeup (float lossDb, float currentMakeupDb);
    // Makeup Gain's normalised value for a plain value in dB: 4v / (3(v + 10)).
    static float makeupToNormalised (float dB);

    // ---- What the host, the editor and tests read --------------------------------

    HostMeterManager& hostMeterManager() { return mSection.mHostMeterManager; }
    const HostMeterManager& hostMeterManager() const { return mSection.mHostMeterManager; }
    MRV0066Comp& comp() { return mComp; }
    const MRV0066Comp& comp() const { return mComp; }
    const MRVSoftClipSectionState& section() const { return mSection; }
    const MRV0066DirivezuvuClipper& limiter() const { return mSection.mLimiter; }
    const XformerOversampling& xformer() const { return mSection.mXformer; }
    const MRVCurveEQ<double>& driveCurveEQ() const { return mSection.mDriveCurveEQ; }
    const MRVSoftClipCapture& softClipCapture() const { return mSection.mCapture; }
    const MRVLoudnessMeter& loudness() const { return mSection.mLoudness; }
    const MRVSoftClipMode* softClipMode() const { return mSection.mSoftClipMode; }
    const std::vector<unsigned>& centreChannels() const { return mSection.mCentreChannels; }
    const std::vector<unsigned>& lfeChannels() const { return mSection.mLfeChannels; }
    const MRVEasingFloat<double>* sideLinkGain() const { return mSection.mSideLinkGain.get(); }
    const MRVEasingFloat<double>* centreLinkTrim() const { return mSection.mCentreLinkTrim.get(); }
    const MRVEasingFloat<double>* lfeLinkTrim() const { return mSection.mLfeLinkTrim.get(); }
    const MRVEasingFloat<double>& driveGain() const { return mSection.mDriveGain; }
    const MRVBiquadM<double>& emphasisFilters() const { return mSection.mEmphasisFilters; }
    const MRVBiquadM<double>& gainFilters() const { return mSection.mGainFilters; }
    const MRVBiquadM<double>& slewShelf() const { return mSection.mSlewShelf; }
    const MRVDelay<double>& inputDelay() const { return mSection.mSectionDelay; }
    unsigned getCurveScratchLength() const { return mSection.mCurveInputScratch.size(); }
    unsigned getWorkChannels() const { return mSection.mWorkBuffer.getNumChannels(); }
    // The soft-clip section's latency: its input waits this long.
    unsigned getSectionLatency() const { return mSection.mSectionLatency; }
    float getHeldLimiterGainReduction() const { return mSection.mHeldLimiterGr; }

private:
    // The soft-clip section, in place on the first n frames of the work
    // buffer.
    void processSoftClip (MRVAudioBuffer<double>& work, unsigned n);
    // The section's settings from the parameters that changed in this block.
    void applySoftClipSettings();
    void measureMakeup (MeterMessaging& meters, unsigned n);
    void mixSidechainListen (unsigned n);
    void pushFirstMeterGroup (MeterMessaging& meters, unsigned n);
    void pushSecondMeterGroup (MeterMessaging& meters, unsigned n);
    bool changed (unsigned index) const { return getParameterState (index).changed; }
    float value (unsigned index) const { return getParameterState (index).value; }
    unsigned computeLatency();

    // The soft-clip section's state, the work buffer and the host meter
    // manager among it (constructed first, destroyed last), then the
    // compressor; destroyed in reverse.
    MRVSoftClipSectionState mSection;
    MRV0066Comp mComp;

    // A silent sidechain for a host without one, and a block of unit gain
    // for the VU meter while the section does not limit.
    MRVAudioBuffer<float> mSilentSidechain;
    MRVAudioBuffer<double> mUnityGain;
};
