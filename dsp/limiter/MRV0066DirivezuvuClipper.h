#pragma once

// The soft-clip section's lookahead limiter, shared by both soft-clip
// products (the second one declares it under its own name:
// using MRV0067DirivezuvuClipper = MRV0066DirivezuvuClipper).
//
// It never touches the audio: from the section's saturated signal it
// computes one gain per sample and channel that keeps the section's output
// under a fixed ceiling just below 0 dBFS, and the section multiplies its
// latency-aligned input by that gain. Two stages:
//
//   1. Envelope: the magnitude of the analytic signal (the input delayed by
//      the lookahead N, and the same input through a Kaiser-windowed FIR
//      Hilbert transformer of 2N + 1 taps whose centre also lies N back),
//      shaped toward 1, linked across channels, given a level-dependent
//      release (a deep drop recovers faster than a shallow one), smoothed by
//      a 4 Hz low-pass and mapped through the soft knee: a slow, clean gain.
//   2. Whatever the first stage lets over the ceiling is caught per sample by
//      the soft knee again, on the signal already limited by stage 1. In HQ
//      Mode that pass runs on an 8× (4× from 176.4 kHz) up-sampled copy, so
//      it also catches the peaks between samples; its gain comes back to the
//      DSP rate as a held minimum with a smooth average (see secondStage),
//      which keeps the 8× true peak under the ceiling where a down
//      converter's low-pass would let the gain's dips, and the peaks, through.
//
// The gain is then raised to the section's mix exponent; a change of the
// mix state {exponent, brickwall active} crossfades over 100 ms. The
// limiter also holds the section's post-limiter make-up and input-gain
// restore, and supplies the fixed-knee brickwall that the section applies
// after mixing while "Brickwall" is selected at a mix below 100 %.
//
// Per block, at the DSP rate, n ≤ block size:
//   limiter.process (saturated, clipGain, n);     // clipGain comes back aligned
//   limiter.applyGain (totalGain, n);             // × limiter gain, make-up, input restore
//   limiter.applyBrickwall (delayedInput, totalGain, n);
//   grDb = limiter.tallyGainReduction (channels, n, weight);
//
// The section's input must be delayed by getLatency() (plus the latency of
// anything upstream) before the gain meets it; the clip gain handed to
// process() is delayed by the same amount inside. After construction and
// reset() that alignment delay returns zeros for getLatency() samples, so
// the section's total gain, and with it its output, is 0 until the delay
// has refilled: whatever stale audio an input delay still holds never
// reaches the output.
//
// Everything is allocated by the constructor and by the channel-set setters
// (which run while the owning DSP is being built). process, applyGain,
// applyBrickwall, tallyGainReduction, the other setters and reset allocate
// nothing, take no lock and never wait.

#include "dsp/base/MRVAudioBase.h"
#include "dsp/buffers/MRVAudioBuffer.h"
#include "dsp/delay/MRVConsecMax.h"
#include "dsp/delay/MRVDelay.h"
#include "dsp/fades/MRVCrossfaded.h"
#include "dsp/filters/MRVBiquad.h"
#include "dsp/limiter/MRVHilbertFIR.h"
#include "dsp/resampling/MRVResamplerPair.h"
#include "dsp/smoothing/MRVEasingFloat.h"
#include "dsp/softclip/MRVRateDivisor.h"

#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

struct MRVLimiterReleaseConstants;

class MRV0066DirivezuvuClipper : public MRVAudioBaseM
{
public:
    enum LinkMode
    {
        linkOff = 0,
        // Channels within 12 dB of the loudest are partly linked, quieter
        // ones fully: a channel 6 dB down is raised by 3 dB.
        linkHybrid = 1,
        linkFull = 2,
    };

    // {exponent of the limiter gain, in-section brickwall active}.
    using MixState = std::pair<double, bool>;

    // The number of frames over which the knee value was rendered this
    // block. Its own type, so that a count of samples or a last index cannot
    // be passed in its place.
    struct EasingLength
    {
        explicit EasingLength (unsigned n) : frames (n) {}
        unsigned frames;
    };

    // The Hilbert transformer spans 8 ms, so the lookahead is 4 ms.
    static constexpr double kHilbertDesignTime = 0.008;
    static constexpr double kHilbertKaiserBeta = 2.7;
    // The true-peak converters' preset: flat up to 0.907 of the DSP rate's
    // Nyquist frequency (43.5 kHz at 96 kHz). A DSP at twice the host rate
    // receives only the host's band, but the soft clipper's gain, multiplied
    // into it, puts content above that band into the limiter's input, and
    // peaks the pass does not see get through: with a view flat only to the
    // host's band (0.4985 of the Nyquist frequency), a hard-driven section's
    // 8× true peak rose up to 0.48 dB over the ceiling. (Preset 8 is flat only
    // to 10 kHz: at 15 and 20 kHz the knee would see the peaks 0.5 % and 5 %
    // low and let them over.)
    static constexpr unsigned kTruePeakQuality = 6;
    static constexpr double kMixFadeMilliseconds = 100.0;
    static constexpr double kReleaseFilterHz = 4.0;

    // N = f · ceil(fs · 0.008 / (2f)), f = max(1, dspFactor): 4 ms rounded up
    // to whole host-rate samples (177, 192, 354, 384 at 44.1, 48, 88.2 and
    // 96 kHz, the last two in HQ Mode).
    static unsigned lookaheadFor (double sampleRate, unsigned dspOversamplingFactor);
    // 8 / rateDivisor (fs, rule) in integer division, never below 1: with
    // whole multiples 8 / max(1, floor(fs / 88200)).
    static unsigned truePeakFactorFor (double sampleRate, MRVRateDivisor rule = MRVRateDivisor::wholeMultiples);
    // −0.05 dB in HQ Mode (room for the true-peak pass's filters), −0.01 dB
    // otherwise.
    static double ceilingFor (unsigned dspOversamplingFactor);

    // The products' parameter mappings, which both soft-clip products share.
    // Link mode from the link parameter, truncated: 0 Off, 2 Full, anything
    // else Hybrid.
    static int linkModeFor (double parameterValue);
    // Release slew from the slew parameter (0 … 200 %): y = s/100 − 1,
    // 39y³ + 1 for y ≥ 0, else (2^(4y) − 0.0625) · 16/15: about 0, 1 and 40
    // at 0, 100 and 200 %.
    static double releaseSlewFor (double slewPercent);

    // mainSetup: the DSP's main setup (block size, DSP rate, resetter,
    // channel count). dspOversamplingFactor: the DSP's own factor, 0 at the
    // host rate, 2 in HQ Mode; from 2 on the true-peak pass is on. rule: how
    // the true-peak factor is divided at high rates. Throws what the
    // resampler setup throws. Ends with reset().
    MRV0066DirivezuvuClipper (const MRVAudioSetup& mainSetup, unsigned dspOversamplingFactor,
                              MRVRateDivisor rule = MRVRateDivisor::wholeMultiples);
    ~MRV0066DirivezuvuClipper() override;

    MRV0066DirivezuvuClipper (const MRV0066DirivezuvuClipper&) = delete;
    MRV0066DirivezuvuClipper& operator= (const MRV0066DirivezuvuClipper&) = delete;

    // Silence: release states and the smoothing filters at 0, the lookahead
    // and alignment delays and the Hilbert history cleared; the true-peak
    // converters restart (signal side from 0, gain side from 1) and its
    // gain delay holds 1. Settings, smoothed values and the mix state stay.
    void reset() override;

    // --- Settings (audio thread, between blocks) ---------------------------------

    void setLinkMode (int mode) { mLinkMode = mode; }
    void setCentreLinkAmount (double amount) { mCentreLinkAmount = amount; }
    void setLfeLinkAmount (double amount) { mLfeLinkAmount = amount; }
    // Seconds for a 40 dB fall at a drop rate of 1 dB per 5 samples at
    // 48 kHz; the time shrinks in proportion to the drop.
    void setReleaseTime (double seconds) { mReleaseTime = seconds; }
    void setReleaseSlew (double slew) { mReleaseSlew = slew; }

    // The section's mix curve c (0 … 1) and its limiter switches. The
    // exponent is c while the limiter is on, else 0 (gain 1); the in-section
    // brickwall is active while the limiter is on, "Brickwall" is selected
    // and the exponent is not exactly 1. A new {exponent, brickwall} pair
    // crossfades in over 100 ms; the exponent of the make-up and the mix
    // curve of the input restore ramp to e and c.
    void setMixState (double mixCurve, bool limiterOn, bool brickwallSelected);

    // Gain compensation tied to the drive: x = drive fraction (drive % / 200),
    // q = x^2.78, knee value h = 10^((5q + 1)/20), release time
    // (500 − 450q) ms. Auto (manual false): trim 10^(−(1 − x)/20), make-up
    // trim · h, so that the limited output comes back to the ceiling and the
    // idle limiter adds 5q + x dB. Manual: trim 1/h, make-up 1.
    void setDriveCompensation (double driveFraction, bool manual);

    // The section's input gain in dB; restored after the limiter, raised to
    // the mix curve.
    void setInputGainDb (double gainDb);

    // Off the audio thread, while the owning DSP is being built: the output
    // channels of the centre and of the LFE groups. A non-empty set gets its
    // block of group maxima. Indices at or above the channel count are kept
    // in the set but take no part.
    void setCentreChannels (const std::vector<unsigned>& channels);
    void setLfeChannels (const std::vector<unsigned>& channels);

    // --- Per block (audio thread) ---------------------------------------------------

    // The limiter pass: from n frames of the section's saturated signal
    // (the library's channel rule applies) computes the limiter gain of
    // every channel, raised to the mix exponent, into getLimiterGain(); and
    // delays clipGain in place by getLatency(). Nothing happens for n = 0 or
    // n above the block size.
    void process (const MRVAudioBuffer<double>& saturated, MRVAudioBuffer<double>& clipGain, unsigned n);

    // totalGain ×= limiter gain (the limiter's channels), then every channel
    // ×= make-up (raised to the exponent) and × input restore (raised to the
    // mix curve); per sample while they ramp, a steady 1 skipped.
    void applyGain (MRVAudioBuffer<double>& totalGain, unsigned n);

    // The in-section brickwall, while it is active or fading in or out: the
    // fixed knee of delayedInput × totalGain multiplies totalGain and the
    // limiter gain, so the section's output stays at or below the ceiling.
    void applyBrickwall (const MRVAudioBuffer<double>& delayedInput, MRVAudioBuffer<double>& totalGain, unsigned n);

    // After applyBrickwall: per channel c < channels, 20·log10 of the
    // smallest limiter gain of the block (brickwall included) times weight
    // (the section's audible state, 0 while it is bypassed); lowers the held
    // value and returns the smallest of them, or 0 when none is below 0.
    float tallyGainReduction (unsigned channels, unsigned n, double weight);
    // The lowest gain reduction in dB since construction or the last
    // resetHeldGainReduction() (the meters' reset).
    float getHeldGainReductionDb() const { return mHeldGainReductionDb; }
    void resetHeldGainReduction() { mHeldGainReductionDb = 0.0f; }

    // --- What the owners and the meters read --------------------------------------

    // The section latency this limiter adds: N, plus the true-peak
    // converters' round trip in HQ Mode.
    unsigned getLatency() const { return mSectionLatency; }
    unsigned getLookahead() const { return mLookahead; }
    unsigned getHilbertLength() const { return mHilbertLength; }
    unsigned getOversamplingFactor() const { return mFactor; }
    double getCeiling() const { return mCeiling; }
    bool hasTruePeak() const { return mTruePeakResampler != nullptr; }
    unsigned getTruePeakFactor() const { return mTruePeakFactor; }
    const MRVResamplerPair* truePeakResampler() const { return mTruePeakResampler.get(); }

    int getLinkMode() const { return mLinkMode; }
    double getCentreLinkAmount() const { return mCentreLinkAmount; }
    double getLfeLinkAmount() const { return mLfeLinkAmount; }
    double getReleaseTime() const { return mReleaseTime; }
    double getReleaseSlew() const { return mReleaseSlew; }
    double getMixCurveValue() const { return mMixCurveValue; }
    bool isLimiterOn() const { return mLimiterOn; }
    bool isBrickwallSelected() const { return mBrickwallSelected; }
    const std::unordered_set<int>& getCentreSet() const { return mCentreSet; }
    const std::unordered_set<int>& getLfeSet() const { return mLfeSet; }

    // The gain of the last block, as the section multiplies it in (knee
    // included once applyBrickwall ran); 1 means no reduction.
    const MRVAudioBuffer<double>& getLimiterGain() const { return mGainOut; }
    // The first stage's gain of the last block, and the envelope it came
    // from (after the release and the 4 Hz low-pass).
    const MRVAudioBuffer<double>& getFirstStageGain() const { return mFirstGain; }
    const MRVAudioBuffer<double>& getEnvelope() const { return mEnvelope; }

    // The soft knee's start for a knee value h ≥ 1 (see computeKneeGain):
    // a power and a logarithm, which a steady knee value would pay twice a
    // block; the last value asked for is remembered, bit for bit.
    double kneeStartOf (double h) const;

    const MRVCrossfaded<double, MixState>& mixFade() const { return mLimiterMixFade; }
    const MRVEasingFloat<double>& kneeDrive() const { return mKneeDrive; }
    const MRVEasingFloat<double>& detectTrim() const { return mDetectTrim; }
    const MRVEasingFloat<double>& makeupTrim() const { return mMakeupTrim; }
    const MRVEasingFloat<double>& inputGainMixed() const { return mInputGainMixed; }
    const MRVEasingFloat<double>& limiterExponent() const { return mLimiterExponent; }
    const MRVEasingFloat<double>& limiterMixCurve() const { return mLimiterMixCurve; }
    // Direct access for owners that set a smoothed value themselves (the
    // targets take the time argument 0.25).
    MRVEasingFloat<double>& kneeDrive() { return mKneeDrive; }
    MRVEasingFloat<double>& detectTrim() { return mDetectTrim; }
    MRVEasingFloat<double>& makeupTrim() { return mMakeupTrim; }

private:
    // The true-peak gain of a sample is the smallest the up-sampled knee
    // asks for within this many samples either side of it.
    static constexpr unsigned kTruePeakReach = 2;
    static constexpr unsigned char kCentre = 1;
    static constexpr unsigned char kLfe = 2;

    void shapeEnvelope (unsigned n);
    void link (unsigned n);
    void linkFully (unsigned n);
    void linkPartly (unsigned n);
    void release (unsigned n);
    void secondStage (unsigned n);
    void applyMixExponent (unsigned n);
    void alignClipGain (MRVAudioBuffer<double>& clipGain, unsigned n);
    void updateRoles();
    bool anyRole (unsigned char role) const;
    unsigned truePeakTail() const { return 2 * kTruePeakReach * mTruePeakFactor; }

    // Where the true-peak pass finds each sample among the up-sampled ones.
    struct TruePeakLayout
    {
        unsigned upDelay = 0; // the up converter's delay, up-sampled samples
        unsigned offset = 0;  // upDelay mod factor
        unsigned hold = 1;    // w: samples of the minimum hold and of the average
    };
    static TruePeakLayout truePeakLayoutOf (MRVResamplerPair* pair, unsigned factor, unsigned blockSize,
                                            unsigned channels);

    const unsigned mFactor;
    const double mCeiling;
    const unsigned mLookahead;
    const unsigned mHilbertLength;
    // Present only in HQ Mode. Its up converter feeds the true-peak pass; its
    // round trip is that pass's delay, so the section's latency is N plus the
    // pair's latency. The down converter is not run (see secondStage).
    const std::unique_ptr<MRVResamplerPair> mTruePeakResampler;
    const unsigned mTruePeakFactor;
    const TruePeakLayout mTruePeakLayout;
    const unsigned mTruePeakGroupOffset;
    const unsigned mTruePeakHold;
    const unsigned mSectionLatency;

    int mLinkMode = linkHybrid;
    double mCentreLinkAmount = 1.0;
    double mLfeLinkAmount = 1.0;
    double mReleaseTime = 0.05;
    double mReleaseSlew = 1.0;
    double mMixCurveValue = 0.0;
    bool mBrickwallSelected = false;
    bool mLimiterOn = false;
    std::unordered_set<int> mCentreSet;
    std::unordered_set<int> mLfeSet;
    // Per channel: kCentre and/or kLfe, from the two sets, so the audio
    // thread does no hash look-ups.
    std::vector<unsigned char> mRoles;
    // Group maxima of Full linking, one block each; allocated with a
    // non-empty set.
    MRVArray<double> mCentreMax;
    MRVArray<double> mLfeMax;

    MRVAudioBuffer<double> mGain;      // second stage, then total, then raised to the exponent
    MRVAudioBuffer<double> mKneeGain;  // brickwall knee; work of the Hybrid link
    MRVAudioBuffer<double> mFirstGain; // first stage
    MRVAudioBuffer<double> mScratch;   // amount-scaled envelopes, the old exponent's gain, ones
    MRVAudioBuffer<double> mGainOut;   // what the section multiplies in
    MRVAudioBuffer<double> mEnvelope;  // Hilbert output, then envelope
    MRVAudioBuffer<double> mLinkMax;   // channel 0: the link maximum
    MRVAudioBuffer<double> mLinkRatio; // link ratios
    MRVAudioBuffer<double> mDelayed;   // the lookahead-delayed input
    MRVAudioBuffer<double> mInput;     // trimmed input, then after stage 1, then the brickwall's input

    MRVCrossfaded<double, MixState> mLimiterMixFade;
    MRVDelay<double> mLookaheadDelay;
    MRVDelay<double> mAlignDelay;
    MRVHilbertFIR mHilbert;
    std::vector<double> mReleaseState;
    // The release recurrence built for this processor (MRVLimiterRelease.h).
    void (*mRelease) (double* const*, const double* const*, double*, unsigned, unsigned,
                      const MRVLimiterReleaseConstants&) = nullptr;
    MRVBiquadM<double> mReleaseFilter;

    MRVEasingFloat<double> mKneeDrive;
    MRVEasingFloat<double> mDetectTrim;
    MRVEasingFloat<double> mMakeupTrim;
    MRVEasingFloat<double> mInputGainMixed;
    MRVEasingFloat<double> mLimiterExponent;
    MRVEasingFloat<double> mLimiterMixCurve;

    // HQ Mode only. The first stage's gain waits as long as the second
    // stage's up-sampling, minimum and smoothing take together.
    MRVDelay<double> mTruePeakDelay;
    // Per channel: the last truePeakTail() up-sampled levels (magnitudes,
    // read hot) of the previous block, then this block's.
    MRVAudioBuffer<double> mOversampled;
    MRVAudioBuffer<double> mOversampledView; // this block's part of mOversampled
    MRVAudioBuffer<float> mOversampledFloat;
    // Per channel: w − 1 values of the previous block, then this block's.
    MRVAudioBuffer<double> mTruePeakMinimum;
    MRVAudioBuffer<double> mTruePeakHeld;
    MRVArray<double> mTruePeakWeights;
    MRVArray<double> mTruePeakRuns;    // maxima of runs of F up-sampled levels, then single points; their gains
    MRVArray<double> mTruePeakNegated; // w − 1 + block: the held minimum's input, negated
    MRVConsecMax<double> mSlidingMaximum;

    float mHeldGainReductionDb = 0.0f;

    // Memo of kneeStartOf: the knee value and its start (the knee value
    // itself is never NaN once validKneeValue took it).
    mutable bool mKneeStartKnown = false;
    mutable double mKneeStartKey = 0.0;
    mutable double mKneeStartValue = 0.0;
    // Memo of the release's constants: the decay they were computed for and
    // the constants; they change only with the release time or slew.
    bool mReleaseConstantsKnown = false;
    double mReleaseDecayKey = 0.0;
    double mReleaseFloorRatio = 0.0;
    double mReleaseFloorFactor = 0.0;
    // Per channel: the smallest gain of the last tally and its 20·log10, so
    // a gain that stays put (1 while nothing is over) costs no logarithm.
    std::vector<double> mTallyGain;
    std::vector<double> mTallyDb;
};

// Soft knee of the limiter, per sample and channel: t = |x| / c (c the
// ceiling), knee start l(h) = max(0.1, 0.9432 − 0.3028 · (20·log10 h)^1.296)
// with h the knee value; g = 1 for t ≤ l, a cubic in
// v = ((t − l)/(1 − l))^0.98 for l < t < 1 running from 1 to 1/h, and
// g = 1/(h t) from t = 1 on, so levels at and above the ceiling come out at
// c/h. While the knee value ramps, h and l move linearly across the count
// samples from their values at the first and last of the rendered frames.
// Every gain is at most 1: a knee value below 1 is taken as 1, and where the
// cubic would rise above 1 (knee values below 0.56 dB, and from 1.39 to
// 2.28 dB) the gain is 1.
// So at any knee value the gain never rises as |x| rises.
// out may be in. Channels: those of in, out and the limiter alike.
void computeKneeGain (const MRV0066DirivezuvuClipper& limiter, const MRVAudioBuffer<double>& in,
                      MRVAudioBuffer<double>& out, unsigned count, MRV0066DirivezuvuClipper::EasingLength rendered);

// Fixed knee of the in-section brickwall: t = |y| / (1.0996766410009446 c);
// k = 1 up to t = 1/√2, a cubic in v = ((t − 1/√2)/(1 − 1/√2))^0.98 up to
// t = 1, and 0.9093582265144623 / t above; the output never exceeds c.
// Nothing when the limiter has no channels. out may be in.
void computeFixedKneeGain (const MRV0066DirivezuvuClipper& limiter, const MRVAudioBuffer<double>& in,
                           MRVAudioBuffer<double>& out, unsigned n);

// out = in^x per element for every channel of in that out has: x = 0 gives
// exactly 1 on every channel of out, x = 1 copies (nothing when in is out),
// any other x exp(x · ln in).
void raiseGainToPower (const MRVAudioBuffer<double>& in, MRVAudioBuffer<double>& out, unsigned n, double x);
