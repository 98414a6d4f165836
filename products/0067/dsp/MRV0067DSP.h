#pragma once

// The soft-clip plug-in's DSP: the soft clipper and lookahead limiter of the
// compressor plug-in without its compressor, with the sidechain filter
// turned into an emphasis filter on the clipper's detector.
//
// The audio is never passed through a curve. Per sample and channel one
// gain is assembled and the section's input, delayed by the section's
// latency, is multiplied by it:
//
//   detector  = emphasis (input × Soft Clip Input)         ladders, tilt, trim,
//                                                           side gain, centre/LFE trims
//             → saturation shelf → the mode's emphasis bands → drive gain
//   clip gain = curve (detector) / detector                 at 16× in HQ Mode
//             → slew → the mode's gain bands → drive tilt → drive compensation
//             ^ clip mix
//   saturated = input × Soft Clip Input × clip gain
//   gain      = clip gain × limiter (saturated) × make-up × input restore
//             × in-section brickwall × Soft Clip Output^mix, all ^ listen
//   output    = input (delayed) × gain
//
// "Emphasis Listen" crossfades the output to the emphasis signal, delayed
// like the audio. At the host rate, after the DSP host's down-sampling, a
// brickwall clip (before the output gain) can fade in and the loudness of
// the output is measured for the readouts.
//
// Built by the DSP host (MRVPublicDSP) at the host rate (factor 0) or, in HQ
// Mode, at twice the host rate (factor 2). Everything is allocated by the
// constructor and by channelTypesChanged() (before the DSP becomes active);
// process, processHostRate, reset and resetMeters allocate nothing, take no
// lock and never wait.
//
// Channel counts: the DSP works on max(input, output) channels, the
// library's channel rule adapting the input and the output; per-channel
// state is sized for all of them.

#include "dsp/productbase/MRVAbstractDSP.h"
#include "dsp/buffers/MRVAudioBuffer.h"
#include "dsp/dynamics/MRV0066Sidechain.h"
#include "dsp/limiter/MRV0066DirivezuvuClipper.h"
#include "dsp/section/MRVSoftClipSectionState.h"
#include "dsp/softclip/MRVClipCurve.h"
#include "dsp/softclip/MRVSoftClipSection.h"
#include "params/QWChannelSet.h"

#include <memory>
#include <vector>

// The classes this product shares with the compressor plug-in, under the
// names this product's DSP uses.
using MRV0067DirivezuvuClipper = MRV0066DirivezuvuClipper;
using MRV0067Sidechain = MRV0066Sidechain;

// What the DSP pushes into its meter registry (sub-index 0 unless noted).
enum MRV0067MeterId : unsigned
{
    // Sub-index 0: the soft-clip curve's (input, output) level pairs of the
    // block, 2 channels, only when there are any; sub-index 1: the block's
    // input and output peaks.
    softClipCaptureMeter = 0,
    // 12 values: held limiter gain reduction (dB), long-term loudness (LUFS,
    // −inf until measured), loudness range (LU, 0 until measured), 9 zeros.
    readoutMeter = 1,
    // The VU meter's source block by VU Meter Mode: the limiter gain (1.0
    // throughout while Emphasis Listen is on), the drive distortion, or the
    // output.
    vuSourceMeter = 2,
    // The emphasis (detector) signal after its filters and trims.
    emphasisMeter = 3,
    meterIdCount = 4
};

class MRV0067DSP : public MRVAbstractDSP
{
public:
    using XFadeData = MRVSoftClip::XFadeData;
    using XformerOversampling = MRVSoftClip::XformerOversampling;
    using HostMeterManager = MRVSoftClip::HostMeterManager;

    // The clip of the host-rate brickwall, before the output gain (−0.01 dB).
    static constexpr double kHostClipLevel = MRVSoftClip::kHostClipLevel;
    // The drive compensation's exponent with Gain Comp "Auto".
    static constexpr double kAutoGainCompExponent = MRVSoftClip::kAutoGainCompExponent;
    // The slew's and the clip curve's floor.
    static constexpr double kGainFloor = MRVSoftClip::kGainFloor;

    // --- The parameter mappings of the chain (pure functions) -----------------------

    // 0.5 + 0.5 cos(π · mix/100 + π): 0 at 0 %, 0.5 at 50 %, 1 at 100 %.
    static double shapedMix (double mixPercent);
    // −1 at 0 %, −0.45 at 100 %, 0 at about 131 %, 1 at 200 %: 0.55 % per %
    // up to 100 %, 1.45 % per % above.
    static double drivePosition (double drivePercent);
    // 80 x dB below position 0, 40 x above: −80, −36, 0, +40 dB at 0, 100,
    // about 131 and 200 %.
    static double driveGainDb (double drivePercent);
    // The saturation shelf's cut below 80 Hz in dB, in single precision:
    // 18 at 0 %, falling to 0 at 100 % and above.
    static float saturationShelfCutDb (float slewPercent);
    // The saturation slew's amount q: (slew/100 − 1) to the nearest 0.001,
    // held in 0 … 1 (0 up to 100 %, 1 at 200 %).
    static double slewAmount (double slewPercent);
    // The slew's corner 20000 · 1000^(−q) Hz: 20 kHz at q = 0, 20 Hz at 1.
    static double slewFrequency (double amount);

    // The saturation slew of one channel's clip gain, in place: each sample
    // moves from the state s toward the gain g, a held difference falling to
    // 5 % in w / frequency seconds (w = s/g above s, sqrt(g/s) below, so
    // rises and deep falls are quick); a gain of 0 or less is taken as it is.
    // s follows the output, floored at kGainFloor.
    static void slewClipGain (double* gain, unsigned n, double& state, double frequency, double sampleRate);

    // The DSP host's nine-argument constructor: block size and rate of this
    // DSP (twice the host's in HQ Mode), channel counts and layouts, and the
    // oversampling factor (0 at the host rate, 2 in HQ Mode). Throws
    // std::bad_alloc, or what a resampler set-up throws.
    MRV0067DSP (unsigned blockSize, double sampleRate, unsigned inputChannels, unsigned outputChannels,
                unsigned sidechainChannels, QWChannelSet inputLayout, QWChannelSet outputLayout,
                QWChannelSet sidechainLayout, unsigned oversamplingFactor);
    ~MRV0067DSP() override;

    // --- The DSP host's interface ----------------------------------------------------

    // One block at this DSP's rate: the whole chain, the listen crossfade,
    // the VU source, the output and the level value.
    void process (MRVAudioBuffer<float>* input, MRVAudioBuffer<float>* output, MRVAudioBuffer<float>* sidechain,
                  unsigned frames, bool sidechainPresent) override;
    // At the host rate, in place: the brickwall clip fade and the loudness
    // readouts.
    void processHostRate (MRVAudioBuffer<float>* output, unsigned frames) override;
    // Silence everywhere: capture, slew state, delays and every registered
    // component; the next settings take effect at once.
    void reset() override;
    // The held limiter gain reduction and the loudness measurement.
    void resetMeters() override;
    // The centre and LFE groups of the output channels (with their link
    // trims and the limiter's channel sets) and the loudness weights.
    void channelTypesChanged() override;
    void restart() override {}

    // --- The chain's parts ---------------------------------------------------------------

    // The core: the parameter updates of the block, then the soft clipper and
    // the limiter on main (this DSP's channels, n frames), in place.
    void processSoftClip (MRVAudioBuffer<double>& main, const MRVAudioBuffer<float>& sidechain, bool sidechainPresent,
                          unsigned frames);

    // The clip curve's gains of n detector samples (n ≤ the scratch size, the
    // largest of the block and the saturation stage's block).
    void computeClipGain (const double* in, double* out, unsigned n, const XFadeData& state);

    // --- Read access (meters, views, tests) --------------------------------------------

    // The soft-clip section's latency at this DSP's rate: the limiter's plus
    // the saturation stage's converters'. The reported latency adds the pad
    // that makes an HQ latency a whole number of host samples.
    unsigned getSectionLatency() const { return mSection.mSectionLatency; }

    const MRVSoftClipSectionState& section() const { return mSection; }
    const MRVSoftClipMode* currentMode() const { return mSection.mSoftClipMode; }
    MRV0067DirivezuvuClipper& clipper() { return mSection.mLimiter; }
    const MRV0067DirivezuvuClipper& clipper() const { return mSection.mLimiter; }
    const MRV0067Sidechain& emphasis() const { return mEmphasis; }
    const XformerOversampling& xformer() const { return mSection.mXformer; }
    const MRVCurveEQ<double>& driveCurveEQ() const { return mSection.mDriveCurveEQ; }
    const MRVBiquadM<double>& shelfBank() const { return mSection.mSlewShelf; }
    const MRVBiquadM<double>& emphasisBank() const { return mSection.mEmphasisFilters; }
    const MRVBiquadM<double>& deEmphasisBank() const { return mSection.mGainFilters; }
    const MRVLoudnessMeter& loudness() const { return mSection.mLoudness; }
    const MRVSoftClipCapture& capture() const { return mSection.mCapture; }
    const MRVAnalogTHD<float>& analogTHD() const { return mSection.mAnalogTHD; }
    const HostMeterManager& hostMeterManager() const { return mSection.mHostMeterManager; }

    const MRVEasingFloat<double>& driveGain() const { return mSection.mDriveGain; }
    const MRVEasingFloat<double>& listenFade() const { return mSection.mSectionOn; }
    const MRVEasingFloat<double>& gainCompExponent() const { return mSection.mDriveCompExponent; }
    const MRVEasingFloat<double>& brickwallFade() const { return mSection.mBrickwallMix; }
    // Null where the layout has no such channels (side gain: exactly two
    // output channels).
    const MRVEasingFloat<double>* stereoLinkGain() const { return mSection.mSideLinkGain.get(); }
    const MRVEasingFloat<double>* centreLinkGain() const { return mSection.mCentreLinkTrim.get(); }
    const MRVEasingFloat<double>* lfeLinkGain() const { return mSection.mLfeLinkTrim.get(); }
    const std::vector<unsigned>& centreChannels() const { return mSection.mCentreChannels; }
    const std::vector<unsigned>& lfeChannels() const { return mSection.mLfeChannels; }

    double getSlewAmount() const { return mSection.mSlewAmount; }
    double getSlewFrequency() const { return mSection.mSlewFrequency; }
    const std::vector<double>& slewState() const { return mSection.mSlewState; }
    float getHeldLimiterGainReduction() const { return mSection.mHeldLimiterGr; }

private:
    // The block's parameter updates; false while no Soft Clip Mode has been
    // selected (the core then leaves the block alone).
    bool applyParameterChanges();
    void buildDetector (const MRVAudioBuffer<double>& main, const MRVAudioBuffer<float>& sidechain,
                        bool sidechainPresent, unsigned n);
    void applyListenCrossfade (unsigned n);
    void pushVuSource (unsigned n);

    // The soft-clip section's state, the work buffer and the host meter
    // manager among it (constructed first, destroyed last), then the
    // emphasis filter; destroyed in reverse.
    MRVSoftClipSectionState mSection;
    MRV0067Sidechain mEmphasis;

    unsigned mOutputChannels;
    // Stands in for an absent sidechain bus (no channels: the emphasis
    // filter then hears the main signal).
    MRVAudioBuffer<float> mNoSidechain;
    // The VU source while Emphasis Listen is on: no reduction.
    MRVAudioBuffer<float> mVuUnity;
};
