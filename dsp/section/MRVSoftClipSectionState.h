#pragma once

// The state of a soft-clip section, held once by each product DSP that has
// one (the compressor plug-in and the soft-clip plug-in). Both products
// build, reset and run these two dozen members through the same code, so
// that their set-up, reset and block stages cannot drift apart:
//
//   constructor     prepare: every buffer, filter bank, easing, converter
//                   and the limiter for one configuration; the section's
//                   latency and its input delay
//   reset()         the section's signal state (capture, slew, input delay,
//                   drive curve equaliser) that no resetter reaches
//   resetMeters()   the held limiter reduction and the loudness meter
//   applyModeSettings, setMix, applyLevelSettings        settings from the
//                                                        block's parameters
//   processEasings, processClipGain, applySectionGain,
//   processHostRate                                      per block
//
// What a product does differently stays with the product: the indices of
// its parameters, what makes the section heard and its mix, the detector's
// source, the VU meter's unity block, the brickwall's on condition.
//
// The members are public: the products' chains read and set them directly,
// as they did their own. Threads: built, given channel groups and destroyed
// off the audio thread; the per-block calls, reset() and resetMeters() run
// on the audio thread and allocate nothing, take no lock and never wait.
// Only mHostMeterManager is shared across threads.

#include "core/vector/MRVArray.h"
#include "dsp/base/MRVAudioBase.h"
#include "dsp/base/MRVParameterState.h"
#include "dsp/buffers/MRVAudioBuffer.h"
#include "dsp/delay/MRVDelay.h"
#include "dsp/filters/MRVBiquad.h"
#include "dsp/limiter/MRV0066DirivezuvuClipper.h"
#include "dsp/loudness/MRVLoudnessMeter.h"
#include "dsp/meters/MeterMessaging.h"
#include "dsp/smoothing/MRVEasingFloat.h"
#include "dsp/softclip/MRVAnalogTHD.h"
#include "dsp/fir/MRVCurveEQ.h"
#include "dsp/softclip/MRVHostMeterManager.h"
#include "dsp/softclip/MRVRateDivisor.h"
#include "dsp/softclip/MRVSectionMeterFeed.h"
#include "dsp/softclip/MRVSoftClipCapture.h"
#include "dsp/softclip/MRVSoftClipMode.h"
#include "dsp/softclip/MRVXformerOversampling.h"
#include "params/ParameterShortInfo.h"

#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

class MRVSoftClipSectionState
{
public:
    // The easings' reference ranges and slopes (units per second); levels
    // in dB.
    static constexpr double kDriveGainSpan = 120.0, kDriveGainPerSecond = 480.0;
    static constexpr double kSectionGainSpan = 12.0, kSectionGainPerSecond = 80.0;
    static constexpr double kLinkTrimSpan = 24.0, kLinkTrimPerSecond = 160.0;
    // The mode filters glide to new bands at 2 units per second.
    static constexpr double kModeFilterFadePerSecond = 2.0;
    static constexpr unsigned kModeFilterSections = 3;

    struct Config
    {
        MRVAudioSetup general;  // the DSP's rate, block, resetter and work channels
        MRVAudioSetup hostRate; // the host's rate and block (the DSP's without HQ Mode)
        unsigned outputChannels;
        unsigned oversamplingFactor; // the DSP's: 0 at the host rate, 2 in HQ Mode
        MRVRateDivisor rateDivisor;  // the saturation stage's and the limiter's
        unsigned shelfSections;      // of the saturation shelf
    };

    // Throws what the converters and allocations throw.
    explicit MRVSoftClipSectionState (const Config& config);
    ~MRVSoftClipSectionState();

    MRVSoftClipSectionState (const MRVSoftClipSectionState&) = delete;
    MRVSoftClipSectionState& operator= (const MRVSoftClipSectionState&) = delete;

    // ---- Lifecycle ------------------------------------------------------------------

    // The curve display's points, the slew state, the input delay and the
    // drive curve equaliser start afresh; the rest is in the DSP's resetter.
    void reset();
    // The held limiter reduction and the loudness measurement.
    void resetMeters();
    // A centre or LFE link trim: 0 dB, dB to gain, at the link trims' rate.
    // Off the audio thread.
    std::unique_ptr<MRVEasingFloat<double>> makeLinkTrim() const;

    // ---- Settings (audio thread) --------------------------------------------------------

    // Where a product's table keeps the section's own parameters, and how
    // its drive compensation takes Soft Clip Drive d in %: d / 200, as each
    // product has always computed it (the two ways differ in the last bit,
    // and the renders with them).
    struct Parameters
    {
        unsigned limiterLink, saturationSlew, limiterSlew, mode;
        unsigned input, output, drive, gainComp;
        unsigned sideLinkGain, centreLinkTrim, centreLinkAmount, lfeLinkTrim, lfeLinkAmount;
        double (*driveFraction) (double drivePercent);
    };
    // The section's parameters in a product's table, found by the short
    // codes both products give them. In a constant expression a table that
    // lacks one does not compile.
    static constexpr Parameters parametersOf (std::span<const ParameterShortInfo> table,
                                              double (*driveFraction) (double drivePercent))
    {
        const auto row = [table] (std::string_view code) {
            const std::int32_t index = findShortCode (table, code);
            if (index < 0) throw std::invalid_argument ("the table has no row for a soft-clip section parameter");
            return (unsigned) index;
        };
        // clang-format off
        return { .limiterLink = row ("scll"), .saturationSlew = row ("scss"), .limiterSlew = row ("scls"),
                 .mode = row ("scmo"), .input = row ("sci"), .output = row ("sco"), .drive = row ("scd"),
                 .gainComp = row ("scgc"), .sideLinkGain = row ("sclsg"),
                 .centreLinkTrim = row ("ctrlt"), .centreLinkAmount = row ("ctrla"),
                 .lfeLinkTrim = row ("lfelt"), .lfeLinkAmount = row ("lfela"), .driveFraction = driveFraction };
        // clang-format on
    }

    // The settings that come first, from the block's changed parameters: the
    // limiter's link mode, the saturation shelf, the limiter's release slew
    // and the Soft Clip Mode. False while no mode has been selected: the
    // section then does nothing, and the later settings wait.
    bool applyModeSettings (const std::vector<MRVParameterState>& p, const Parameters& ids);
    // The section's mix (the shaped mix), whether saturation acts, whether
    // the section is heard, and the limiter's mix state; the easings glide.
    void setMix (double mix, bool saturating, bool heard, bool limiterOn, bool brickwall);
    // The settings after the mix, from the block's changed parameters: input
    // and output gains, the drive, the saturation slew, the side gain and the
    // centre and LFE trims and amounts where their channels exist.
    void applyLevelSettings (const std::vector<MRVParameterState>& p, const Parameters& ids);

    // The Soft Clip Mode for a parameter value: its emphasis and gain bands
    // (the banks glide to them) and its clip curve (crossfaded).
    void selectMode (double modeValue);
    // The saturation shelf for Sat Slew in %: each pair of its sections a low
    // shelf cutting a dB below 80 Hz and a lift of a/3 dB everywhere (so one
    // pair takes 2a/3 dB off the lows and adds a/3 dB to the highs). No cut is
    // no filter at all.
    void setSaturationShelf (float slewPercent);
    // The saturation slew's amount and corner for Sat Slew in %.
    void setSaturationSlew (double slewPercent);
    // The drive for Soft Clip Drive in % and Gain Comp (manual or auto): the
    // drive gain, the drive tilt, the compensation's exponent and the
    // limiter's drive compensation from driveFraction.
    void setDrive (double drivePercent, bool manual, double driveFraction);

    // The host's gain-reduction meter for the block: 1 − the gain of the
    // block's reduction (compressor and section, in dB) as toGain converts
    // it. The reduction holds still for long stretches (0 while nothing is
    // reduced): the conversion, an exponential, is then not taken again.
    float hostMeterValue (float (*toGain) (float reductionDb));

    // ---- Per block (audio thread) ------------------------------------------------------

    // The block-rate easings the section's stages read render n values:
    // mix, saturation amount, section fade, drive compensation, input gain
    // (the drive, output and link gains render where they are used).
    void processEasings (unsigned n);

    // From the linked detector in mDetector (n frames) and the input after
    // Soft Clip Input in mDryInput: the saturation shelf, the mode's
    // emphasis bands and the drive gain on the detector; the clip gain at
    // the saturation stage's rate, slewed, through the mode's gain bands,
    // the drive tilt and the drive compensation, raised to the saturation
    // amount, in mClipGain; the saturated signal in mDetector. sampleRate is
    // the DSP's.
    void processClipGain (unsigned n, double sampleRate);

    // work holds the section's input: delayed to meet the gains, multiplied
    // by the whole gain (limiter, output gain, all raised to the section
    // fade mSectionOn: exactly 1 while it rests at 0), with the capture and
    // the drive distortion meter fed around it; then the block's limiter
    // reduction is held and published to the host.
    struct MeterIds
    {
        unsigned curve; // the capture's
        unsigned vu;    // the drive distortion's
    };
    void applySectionGain (MRVAudioBuffer<double>& work, unsigned n, MeterMessaging* registry, bool driveSelected,
                           bool driveSelectionChanged, MeterIds ids);

    // At the host rate, n ≤ the host block: output copied to mHostBufferA,
    // the brickwall applied there (faded by mBrickwallMix, which the caller
    // has processed for n frames), the loudness measured on it and its
    // readouts pushed under readoutId when the registry has subscribers.
    // The caller copies mHostBufferA back where the brickwall may have
    // acted. step is the DSP's oversampling factor.
    void processHostRate (MRVAudioBuffer<float>& output, unsigned n, unsigned step, MeterMessaging* registry,
                          unsigned readoutId);

    // ---- State, in construction order --------------------------------------------------
    // Destroyed in reverse: the loudness meter first, mHostMeterManager
    // last.

    MRVSoftClip::HostMeterManager mHostMeterManager;
    // The product's work signal at the DSP rate (max(inputs, outputs)
    // channels).
    MRVAudioBuffer<double> mWorkBuffer;
    // Output channels of the centre and LFE link groups.
    std::vector<unsigned> mLfeChannels;
    std::vector<unsigned> mCentreChannels;
    // The clip curve's scratch: the larger of the block and the saturation
    // stage's block.
    MRVArray<double> mCurveInputScratch;
    MRVArray<double> mCurveValueScratch;
    MRVAudioBuffer<double> mClipGain; // the clip gain, then the whole gain
    MRVAudioBuffer<double> mDetector; // the detector, then the saturated signal
    MRVAudioBuffer<double> mDryInput; // the input after Soft Clip Input
    MRVBiquadM<double> mSlewShelf;    // the saturation shelf
    MRVBiquadM<double> mEmphasisFilters;
    MRVBiquadM<double> mGainFilters;
    MRVCurveEQ<double> mDriveCurveEQ;
    std::vector<double> mSlewState;
    double mSlewAmount = 0.0;
    double mSlewFrequency = 20.0;
    // The section's input, waiting mSectionLatency for its gain.
    MRVDelay<double> mSectionDelay;
    // Null until a Soft Clip Mode is applied: the section then does nothing.
    const MRVSoftClipMode* mSoftClipMode = nullptr;
    MRVEasingFloat<double> mDriveGain;        // dB to gain
    MRVEasingFloat<double> mMixCurve;         // the shaped mix
    MRVEasingFloat<double> mSaturationAmount; // the clip gain's exponent
    MRVEasingFloat<double> mInputGain;        // dB to gain
    MRVEasingFloat<double> mOutputGain;       // dB to gain, ^ mMixCurve
    // 1 while the section is heard, 0 while it is off or listened past.
    MRVEasingFloat<double> mSectionOn;
    MRVEasingFloat<double> mDriveCompExponent;
    // Null where the layout has no such channels (side gain: exactly two
    // output channels).
    std::unique_ptr<MRVEasingFloat<double>> mSideLinkGain;
    std::unique_ptr<MRVEasingFloat<double>> mCentreLinkTrim;
    std::unique_ptr<MRVEasingFloat<double>> mLfeLinkTrim;
    MRVSoftClip::XformerOversampling mXformer;
    MRVAnalogTHD<float> mAnalogTHD;
    MRVSoftClipCapture mCapture;
    MRV0066DirivezuvuClipper mLimiter;
    MRVAudioBuffer<double> mHostBufferA;
    MRVAudioBuffer<double> mHostBufferB;
    MRVEasingFloat<double> mBrickwallMix;
    MRVLoudnessMeter mLoudness;
    float mHeldLimiterGr = 0.0f;
    unsigned mSectionLatency = 0;
    // The saturation shelf's bands.
    std::vector<MRVBiquadSpec> mShelfBands;
    // The host-rate brickwall's per-sample limit.
    MRVArray<double> mHostLimit;
    float mReadouts[MRVLoudnessMeter::kReadoutCount] = {};
    // Frames of the last block at the DSP rate (the output gain's buffer).
    unsigned mLastFrames = 1;
    // The capture and the drive distortion meter around the section's gain.
    MRVSectionMeterFeed mMeterFeed;

private:
    MRVAudioSetup mSetup; // the DSP-rate setup, for link trims made later
    unsigned mOutputChannels;
    // The host meter's value and the reduction it was computed from.
    bool mHostMeterKnown = false;
    float mHostMeterReductionDb = 0.0f;
    float mHostMeterValue = 0.0f;
};
