#pragma once

// A multichannel low-pass or high-pass of continuously variable steepness
// with a resonance control, all three controls smoothed.
//
// Per channel: one resonant peaking section at the cutoff, then a cascade of
// eight identical first-order stages whose corner sits a little beyond the
// cutoff. A slope control s from 0 to 8 mixes the cascade's taps, so the
// roll-off grows continuously by 6 dB per octave per unit (s = 2.5 is a
// quarter of the second stage's output plus three quarters of the third's);
// s from 0 down to −4 turns the stages into shelving stages of up to 6 dB
// each, lifting the far side of the corner by −6·s dB. Resonance in dB
// (−24 … 24) peaks or dips the response at the cutoff; above 18 dB every dB
// of resonance lowers the output by one dB.
//
// While a control moves the coefficients are recomputed for every sample;
// steady controls cost one pass over the block, two channels at a time in
// the lanes of one SSE2 register, through the peak section (skipped once
// its state has decayed after it turned neutral) and the stage cascade
// (skipped at slope 0). The peak section is a transposed direct form II,
// y = b0·x + s0, s0 = (b1·x + s1) − a1·y, s1 = b2·x − a2·y, in this order
// of operations on every path.
// Nothing allocates after construction. Double precision throughout; all
// calls on the thread that processes the owning DSP.

#include "core/vector/MRVArray.h"
#include "dsp/base/MRVAudioBase.h"
#include "dsp/buffers/MRVAudioBuffer.h"
#include "dsp/smoothing/MRVEasingFloat.h"

#include <memory>
#include <vector>

class MRVLadderFilterBase : public MRVResettable
{
public:
    // kind false: low-pass, true: high-pass. With a threshold above 0 the
    // filter turns neutral (resonance and slope ramp to 0) while the cutoff
    // lies at or above min(threshold, 0.99 of Nyquist) for the low-pass kind,
    // at or below the threshold for the high-pass kind.
    // Built for the setup's block size, rate and channel count; its controls
    // enter the setup's resetter.
    MRVLadderFilterBase (const MRVAudioSetup& setup, bool kind, double threshold);
    ~MRVLadderFilterBase() override;

    MRVLadderFilterBase (const MRVLadderFilterBase&) = delete;
    MRVLadderFilterBase& operator= (const MRVLadderFilterBase&) = delete;

    // Clears every channel's filter state. The controls are reset through
    // their own entries in the resetter.
    void reset() override;

    // Filters channels 0 … io.getNumChannels() − 1 in place (no more than the
    // filter's channels), n ≤ block size.
    virtual void process (MRVAudioBuffer<double>& io, unsigned n) = 0;

    // Cutoff in Hz.
    void setFrequency (double hz);
    // Resonance in dB.
    void setResonance (double dB);
    // x from −1 to 1 (a percentage × 0.01): x ≤ 0 steepens the roll-off up to
    // 48 dB per octave at −1 (slope control (25^(−x) − 1)/3), x > 0 gives
    // shelves up to 24 dB at 1 (slope control −4x).
    void setSlope (double x);

    bool isHighPass() const { return mHighPass; }
    bool isActive() const { return mEnable != 0.0; }
    double getSampleRate() const { return mSampleRate; }
    unsigned getNumChannels() const { return (unsigned) mChannels.size(); }

    const MRVEasingFloat<double>& cutoffControl() const { return mCutoff; }
    const MRVEasingFloat<double>& slopeControl() const { return mSlope; }
    const MRVEasingFloat<double>& resonanceControl() const { return mResonanceControl; }
    const MRVEasingFloat<double>& compensationControl() const { return mCompensation; }

protected:
    // Designs the peak section and the stages for cutoff f (Hz), resonance r
    // (dB) and slope control s.
    virtual void updateCoefficients (double cutoff, double resonance, double slope) = 0;

    enum class SectionMode
    {
        active,
        neutral, // identity coefficients while the old state decays
        skipped,
    };

    struct Channel
    {
        explicit Channel();
        MRVArray<double> stageInputs;
        MRVArray<double> stageOutputs;
        double peak[2] = {}; // the peak section's state s0, s1
        SectionMode mode = SectionMode::active;
        bool stagesUsed = false;
    };

    double mSampleRate;
    bool mHighPass;
    double mThreshold = 0.0;
    bool mThresholdSet = false;
    double mEnable = 1.0;
    double mResonance = 0.0;
    bool mResonanceSet = false;
    double mSlopeSetting = 0.0;
    bool mSlopeSet = false;
    MRVArray<double> mWeights;
    double mB0 = 1.0, mB1 = 0.0, mA1 = 0.0;
    double mPeak[5] = { 1.0, 0.0, 0.0, 0.0, 0.0 }; // b0, b1, b2, a1, a2 of the peak section
    MRVEasingFloat<double> mCutoff;
    MRVEasingFloat<double> mSlope;
    MRVEasingFloat<double> mResonanceControl;
    MRVEasingFloat<double> mCompensation;
    std::vector<Channel> mChannels;
};

class MRVLadderFilterNoSVF : public MRVLadderFilterBase
{
public:
    using MRVLadderFilterBase::MRVLadderFilterBase;

    void process (MRVAudioBuffer<double>& io, unsigned n) override;

    // The mixing weights w[0] … w[8] of the stage taps (w[0]: the input).
    const double* getWeights() const { return mWeights.data(); }

protected:
    void updateCoefficients (double cutoff, double resonance, double slope) override;

private:
    // One sample through the eight stages of a channel with slope control s.
    double stages (Channel& channel, double x, double s);
    // A block with steady coefficients; V is double (N = 1) or a pair of
    // doubles in one register (N = 2).
    template <typename V, unsigned N>
    void runBlock (double* const* data, Channel* const* channels, bool peak, double s, unsigned n);
};
