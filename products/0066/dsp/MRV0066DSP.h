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

#include "core/vector/MRVArray.h"
#include "dsp/productbase/MRVAbstractDSP.h"
#include "dsp/buffers/MRVAudioBuffer.h"
#include "dsp/delay/MRVDelay.h"
#include "dsp/filters/MRVBiquad.h"
#include "dsp/limiter/MRV0066DirivezuvuClipper.h"
#include "dsp/loudness/MRVLoudnessMeter.h"
#include "dsp/smoothing/MRVEasingFloat.h"
#include "dsp/softclip/MRVAnalogTHD.h"
#include "dsp/softclip/MRVClipCurve.h"
#include "dsp/fir/MRVCurveEQ.h"
#include "dsp/softclip/MRVHostMeterManager.h"
#include "dsp/softclip/MRVSectionMeterFeed.h"
#include "dsp/softclip/MRVSoftClipCapture.h"
#include "dsp/softclip/MRVSoftClipMode.h"
#include "dsp/softclip/MRVXformerOversampling.h"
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

    // The soft-clip section's easings and trims (dB to gain where they carry
    // a level).
    static constexpr double kDriveGainSpan = 120.0, kDriveGainPerSecond = 480.0;
    static constexpr double kSoftClipGainSpan = 12.0, kSoftClipGainPerSecond = 80.0;
    static constexpr double kLinkTrimSpan = 24.0, kLinkTrimPerSecond = 160.0;
    // The mode filters glide to new bands at 2 units per second.
    static constexpr double kModeFilterFadePerSecond = 2.0;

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

    HostMeterManager& hostMeterManager() { return mHostMeterManager; }
    const HostMeterManager& hostMeterManager() const { return mHostMeterManager; }
    MRV0066Comp& comp() { return mComp; }
    const MRV0066Comp& comp() const { return mComp; }
    const MRV0066DirivezuvuClipper& limiter() const { return mLimiter; }
    const XformerOversampling& xformer() const { return mXformer; }
    const MRVCurveEQ<double>& driveCurveEQ() const { return mDriveCurveEQ; }
    const MRVSoftClipCapture& softClipCapture() const { return mSoftClipCapture; }
    const MRVLoudnessMeter& loudness() const { return mLoudness; }
    const MRVSoftClipMode* softClipMode() const { return mSoftClipMode; }
    const std::vector<unsigned>& centreChannels() const { return mCentreChannels; }
    const std::vector<unsigned>& lfeChannels() const { return mLfeChannels; }
    const MRVEasingFloat<double>* sideLinkGain() const { return mSideLinkGain.get(); }
    const MRVEasingFloat<double>* centreLinkTrim() const { return mCentreLinkTrim.get(); }
    const MRVEasingFloat<double>* lfeLinkTrim() const { return mLfeLinkTrim.get(); }
    const MRVEasingFloat<double>& driveGain() const { return mDriveGain; }
    const MRVEasingFloat<double>& inputGain() const { return mInputGain; }
    const MRVEasingFloat<double>& outputGain() const { return mOutputGain; }
    const MRVBiquadM<double>& emphasisFilters() const { return mEmphasisFilters; }
    const MRVBiquadM<double>& gainFilters() const { return mGainFilters; }
    const MRVBiquadM<double>& slewShelf() const { return mSlewShelf; }
    const MRVDelay<double>& inputDelay() const { return mInputDelay; }
    unsigned getCurveScratchLength() const { return mCurveInputScratch.size(); }
    unsigned getWorkChannels() const { return mWorkBuffer.getNumChannels(); }
    // The soft-clip section's latency: its input waits this long.
    unsigned getSectionLatency() const { return mSectionLatency; }
    float getHeldLimiterGainReduction() const { return mHeldLimiterGr; }

private:
    // The soft-clip section, in place on the first n frames of the work
    // buffer.
    void processSoftClip (MRVAudioBuffer<double>& work, unsigned n);
    // The section's settings from the parameters that changed in this block.
    void applySoftClipSettings();
    void updateSlewShelf (float slewPercent);
    void updateDrive();
    void shapeDetector (unsigned n);
    void shapeClipGain (unsigned n);
    void measureMakeup (MeterMessaging& meters, unsigned n);
    void mixSidechainListen (unsigned n);
    void pushFirstMeterGroup (MeterMessaging& meters, unsigned n);
    void pushSecondMeterGroup (MeterMessaging& meters, unsigned n);
    bool changed (unsigned index) const { return getParameterState (index).changed; }
    float value (unsigned index) const { return getParameterState (index).value; }
    unsigned computeLatency();
    std::unique_ptr<MRVEasingFloat<double>> makeLinkTrim() const;

    // Members in construction order; destroyed in reverse, the loudness meter
    // first and mHostMeterManager last.
    HostMeterManager mHostMeterManager;
    MRVAudioBuffer<double> mWorkBuffer;
    std::vector<unsigned> mLfeChannels;
    std::vector<unsigned> mCentreChannels;
    MRV0066Comp mComp;
    MRVArray<double> mCurveInputScratch;
    MRVArray<double> mCurveValueScratch;
    MRVAudioBuffer<double> mClipGain;
    MRVAudioBuffer<double> mDetector;
    MRVAudioBuffer<double> mDryInput;
    MRVBiquadM<double> mSlewShelf;
    MRVBiquadM<double> mEmphasisFilters;
    MRVBiquadM<double> mGainFilters;
    MRVCurveEQ<double> mDriveCurveEQ;
    std::vector<double> mSlewState;
    double mSatSlewAmount = 0.0;
    double mSatSlewFreq = 20.0;
    MRVDelay<double> mInputDelay;
    const MRVSoftClipMode* mSoftClipMode = nullptr;
    MRVEasingFloat<double> mDriveGain;
    MRVEasingFloat<double> mMixCurve;
    MRVEasingFloat<double> mSaturationAmount;
    MRVEasingFloat<double> mInputGain;
    MRVEasingFloat<double> mOutputGain;
    MRVEasingFloat<double> mSoftClipOn;
    MRVEasingFloat<double> mDriveCompExponent;
    std::unique_ptr<MRVEasingFloat<double>> mSideLinkGain;
    std::unique_ptr<MRVEasingFloat<double>> mCentreLinkTrim;
    std::unique_ptr<MRVEasingFloat<double>> mLfeLinkTrim;
    XformerOversampling mXformer;
    MRVAnalogTHD<float> mAnalogTHD;
    MRVSoftClipCapture mSoftClipCapture;
    MRV0066DirivezuvuClipper mLimiter;
    MRVAudioBuffer<double> mHostBufferA;
    MRVAudioBuffer<double> mHostBufferB;
    MRVEasingFloat<double> mBrickwallMix;
    MRVLoudnessMeter mLoudness;
    float mHeldLimiterGr = 0.0f;

    // Not in the stages' own lists: the section's latency, a silent
    // sidechain for a host without one, and a block of unit gain for the
    // VU meter while the section does not limit.
    unsigned mSectionLatency = 0;
    MRVAudioBuffer<float> mSilentSidechain;
    MRVAudioBuffer<double> mUnityGain;
    // The Sat Slew shelf: a low shelf and its broadband lift, twice.
    std::vector<MRVBiquadSpec> mSlewShelfBands;
    // The host-rate brickwall's per-sample limit.
    MRVArray<double> mHostLimit;
    // Frames of the last block at the DSP rate (the output gain's buffer).
    unsigned mLastFrames = 1;
    // The capture and the drive distortion meter around the section's gain.
    MRVSectionMeterFeed mMeterFeed;
};
