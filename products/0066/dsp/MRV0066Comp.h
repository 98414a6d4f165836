#pragma once

#include "core/vector/MRVArray.h"
#include "dsp/base/MRVAudioBase.h"
#include "dsp/base/MRVParameterState.h"
#include "dsp/buffers/MRVAudioBuffer.h"
#include "dsp/buffers/MRVCircularBuffer.h"
#include "dsp/delay/MRVConsecMax.h"
#include "dsp/dynamics/MRV0066Sidechain.h"
#include "dsp/dynamics/MRVHilbert.h"
#include "dsp/dynamics/MRVSidechainLink.h"
#include "dsp/fades/MRVFaded.h"
#include "dsp/smoothing/MRVEasingFloat.h"
#include "products/0066/dsp/MRV0066CompBallistics.h"
#include "products/0066/dsp/MRVParameterListener.h"

#include <array>
#include <memory>
#include <vector>

// The compressor stage of the product, the first stage of its signal chain.
// Per block, in place on the main signal:
//   - the detector signal: the main signal or an external sidechain, through
//     the sidechain filter, optionally as mid and side, turned into envelopes
//     by a Hilbert transformer and linked across channels;
//   - the gain computer: the envelope peak-held over W + 1 samples, in dBFS,
//     through a static curve tabulated by ratio and program-dependent
//     ballistics whose time constants come from tables indexed by ratio and
//     level (MRV0066CompBallistics), with the "opto"/"fet" release blend;
//   - the gain applied to the main signal delayed by N + W (the Hilbert
//     transformer's half length and the peak window), so that the gain meets
//     the peak it reacts to: this is the stage's latency;
//   - makeup, and a mix that works in the dB domain: Master Mix and
//     Compression On/Off scale the applied reduction and the makeup in dB,
//     so "Off" passes the delayed input exactly;
//   - the gain reduction in dB for the meters, and the level before and
//     after compression for the makeup suggestion.
//
// The ratio sets a position 0 … 20 in the tables (4.4818·r − 6.7226, from
// ratio 1.5 to about 5.96); above that the curve blends towards linear
// limiting, fully at ratio 20 ("Max"). Below ratio 1.5 the ratio-1.5 curve
// is scaled down in dB, to nothing at ratio 1.
//
// Everything is allocated by the constructor. process and reset run on the
// audio thread, take no lock and allocate nothing. The detector blocks are
// the shared MRV0066Sidechain, MRVHilbert and MRVSidechainLink; the two
// parts that only this stage uses are nested here.
class MRV0066Comp : public MRVAudioBaseM, public MRVParameterListener
{
public:
    static constexpr unsigned kRatioPositions = 21;
    static constexpr unsigned kLevelColumns = MRV0066CompBallistics::kLevelColumns;
    using CoefficientTable = std::array<std::array<double, kLevelColumns>, kRatioPositions>;

    // The static curve by ratio position: the limit a (dB) that the
    // saturating curve tends to, and its scale b.
    static const std::array<double, kRatioPositions> kRatioCurveLimit;
    static const std::array<double, kRatioPositions> kRatioCurveScale;
    // The ballistics tables by ratio position and level column (column c is
    // a level of −66 + 3c dBFS): the reduction's and the deviation's weights
    // in the exponent of the time constant, and the deviation's weight in
    // the target.
    static const CoefficientTable kGrTimeCoef;
    static const CoefficientTable kDeltaTimeCoef;
    static const CoefficientTable kDeltaTargetCoef;

    // The ratio's place in the curve and the tables.
    struct RatioSettings
    {
        double fade;        // exponent of the gain reduction: 0 at ratio 1, 1 from 1.5
        double position;    // t, 0 … 20
        double linearBlend; // 0 … 1
    };
    static RatioSettings ratioSettings (double ratio);

    // How the gain computer runs: fast (the default) or as the per-sample
    // reference transcription, several times slower, to which the fast one is
    // held within MRV0066CompBallistics::kFastTolerance dB.
    enum class Precision
    {
        fast,
        exact,
    };

    // A slow level measure for the makeup suggestion: the high-passed (38 Hz,
    // the high-pass of the K-weighting) mean square of all channels summed,
    // smoothed by a one-pole of 0.3 s, held at its peaks and let down
    // towards −72 dB (6 % of the way left after ten seconds), then smoothed
    // again block by block (1 % left after one second). A restart makes the
    // held value fall a hundred times faster, recovering over ten seconds,
    // so that the measure follows a changed setting at once.
    //
    // Single precision throughout; nothing allocates after construction. The
    // high-pass is a transposed direct form II, y = b0·x + s0, s0 = (b1·x +
    // s1) − a1·y, s1 = b2·x − a2·y, run on up to four channels at once in
    // the lanes of one register, squared and summed in channel order in the
    // same pass.
    class LevelAccumulator
    {
    public:
        static constexpr float kFloor = 6.309575e-8f; // −72 dB as a mean square

        LevelAccumulator (double sampleRate, unsigned blockSize, unsigned channels);

        LevelAccumulator (const LevelAccumulator&) = delete;
        LevelAccumulator& operator= (const LevelAccumulator&) = delete;

        // Measures the first n ≤ block size frames. Channels follow the
        // library's channel rule (a one-channel input feeds every channel);
        // channels the input does not have count as silent.
        void process (const MRVAudioBuffer<double>& in, unsigned n, bool restart);

        // Forgets everything measured: the outputs are invalid until the next
        // block, the decay runs at its normal rate. The filters keep their
        // state.
        void clear();

        float getSmoothed() const { return mSmoothed; } // a mean square
        bool isSmoothedValid() const { return mSmoothedValid; }
        float getHeld() const { return mHeld; }
        bool isHeldValid() const { return mHeldValid; }
        float getRamp() const { return mRamp; }

    private:
        double mSampleRate;
        unsigned mChannelDivisor;
        float mHeld = 0.0f;
        bool mHeldValid = false;
        float mSmoothed = 0.0f;
        bool mSmoothedValid = false;
        float mRamp = 1.0f;
        MRVArray<double> mScratch; // the block's sum of squares (each a float)
        MRVArray<double> mPowers;  // c^(B − 1) … c^0
        float mPowersOf = -1.0f;   // the c they were made for
        // The per-block factors, each an exponential of the block length (and
        // of the ramp), taken again only when those change: at a steady
        // block size they are the same block after block.
        float mPole;                       // c, from the rate alone
        unsigned mHeldDecayFrames = 0;     // n and ramp of mHeldDecay
        float mHeldDecayRamp = 0.0f;
        float mHeldDecay = 0.0f;
        unsigned mSmoothingFrames = 0;     // n of mSmoothing
        float mSmoothing = 0.0f;
        float mHighPass[5] = {};   // b0, b1, b2, a1, a2
        MRVArray<float> mState;    // s0, s1 of every channel, four channels per group of eight
        unsigned mChannels;
        float mPower = 0.0f;
    };

    // Comp Link Mode for a two-channel compressor: compress left and right,
    // or mid and side. A mode change fades the stage to silence over 100 ms,
    // switches while silent and fades back in over 100 ms. Comp Link Side
    // Gain scales the side part of the detector signal in both modes; at
    // −96 dB both detectors carry the mid signal (up to a residue of
    // 10^(−96/20) of the side), which links them whatever the link amounts.
    //
    // The compressor calls preStage before it delays the main signal and
    // filters the detector, and postStage after it has applied the gain. The
    // main signal therefore passes the fade twice during a switch: once here
    // before the compressor's delay and once after it.
    class CompMidSide : public MRVAudioBase
    {
    public:
        // Built on the compressor's main setup and registered with its
        // resetter; the side gain registers itself too. The first block takes
        // the mode requested by then at once, at full level.
        explicit CompMidSide (const MRVAudioSetup& mainSetup);

        // The next mode switch drops to silence at once and fades back in.
        void reset() override;

        void setSideGainDb (double dB);
        void requestMidSide (bool midSide);
        // Comp Link Mode and Comp Link Side Gain, when their flags say so.
        void applyParameterChanges (const std::vector<MRVParameterState>& params);

        // Advances the fade and the side gain by n; converts channels 0 and 1
        // of main and detector to mid = (L + R)/2 and side = (L − R)/2 in
        // Mid/Side mode (in Left/Right mode only the detector, and back);
        // scales the detector's side by the side gain; multiplies every
        // channel of main and detector by the fade.
        void preStage (MRVAudioBuffer<double>& main, MRVAudioBuffer<double>& detector, unsigned n);

        // In Mid/Side mode converts main back to left = mid + side and
        // right = mid − side, and, while the detector is being listened to,
        // the detector too (times the fade). Then multiplies every channel of
        // main by the fade again.
        void postStage (MRVAudioBuffer<double>& main, MRVAudioBuffer<double>& detector, bool listening, unsigned n);

        bool isMidSide() const { return mModeSwitch.getCurrent(); }
        const MRVEasingFloat<double>& sideGain() const { return mSideGain; }
        const MRVFaded<double, bool>& modeSwitch() const { return mModeSwitch; }

    private:
        MRVEasingFloat<double> mSideGain;
        MRVFaded<double, bool> mModeSwitch;
    };

    // The DSP's main setup (block size B, rate fs, resetter, channels nCh),
    // its oversampling factor (0 or 2) and its parameter states, which the
    // stage reads every block and never writes. Registers with the setup's
    // resetter.
    MRV0066Comp (const MRVAudioSetup& mainSetup, unsigned oversamplingFactor,
                 const std::vector<MRVParameterState>* params);
    ~MRV0066Comp() override;

    MRV0066Comp (const MRV0066Comp&) = delete;
    MRV0066Comp& operator= (const MRV0066Comp&) = delete;

    // Compresses the first n frames of main in place and writes the block's
    // gain reduction in dB (0 or negative, the mean over the channels) to
    // gainReductionOut when it is not null. sidechain is the external
    // sidechain input (zeros when the host has none), sidechainPresent whether
    // the host provides one. Frames beyond the block size B are left as they
    // are; a main buffer with fewer than nCh channels is left untouched (and
    // the reduction reported is that of the last block); channels beyond nCh
    // are not touched.
    void process (MRVAudioBuffer<double>& main, const MRVAudioBuffer<float>& sidechain, bool sidechainPresent,
                  unsigned n, float* gainReductionOut);

    // Restarts the delayed input, the detector history and the gain history
    // from silence and no reduction; a pending mode switch of the mid/side
    // stage drops to silence at once. The easings, the Hilbert transformer
    // and the sidechain filter reset through their own resetter entries.
    void reset() override;

    // The meters' reset: the held and per-channel reductions return to 0.
    void resetMeters();

    void setPrecision (Precision precision) { mPrecision = precision; }

    // N + W samples.
    unsigned getLatencySamples() const { return mHilbert.getHalfLength() + mPeakWindow; }
    unsigned getPeakWindow() const { return mPeakWindow; }
    unsigned getAverageLength() const { return mAverageLength; }
    unsigned getHilbertHalfLength() const { return mHilbert.getHalfLength(); }

    // The state the ratio has set.
    double getCurveLimit() const { return mCurveLimit; }
    double getCurveScale() const { return mCurveScale; }
    double getLinearBlend() const { return mLinearBlend; }
    double getRatioPosition() const { return mRatioPosition; }
    double getThreshold() const { return mThreshold; }
    double getReleaseStyle() const { return mReleaseStyle; }
    const double* grTimeCoefficients() const { return mGrTimeCoef; }
    const double* deltaTimeCoefficients() const { return mDeltaTimeCoef; }
    const double* deltaTargetCoefficients() const { return mDeltaTargetCoef; }

    // Read by the other stages after process.
    const MRVAudioBuffer<double>& gain() const { return mGain; }         // applied gain, without makeup
    const MRVAudioBuffer<double>& fullGain() const { return mFullGain; } // the full reduction as a factor
    const MRVAudioBuffer<double>& madeUpGain() const { return mMadeUpGain; }
    const MRVAudioBuffer<double>& delayedInput() const { return mDelayedInput; }
    const MRVAudioBuffer<double>& envelope() const { return mEnvelope; }
    MRV0066Sidechain& sidechain() { return mSidechain; }
    MRVSidechainLink<double>& link() { return mLink; }
    CompMidSide* midSide() { return mMidSide.get(); }
    LevelAccumulator& inputLevel() { return mInputLevel; }
    LevelAccumulator& compressedLevel() { return mCompressedLevel; }
    const MRVEasingFloat<double>& makeup() const { return mMakeup; }
    const MRVEasingFloat<double>& mix() const { return mMix; }
    const MRVEasingFloat<double>& ratioFade() const { return mRatioFade; }
    const MRVEasingFloat<double>& attack() const { return mAttack; }
    const MRVEasingFloat<double>& release() const { return mRelease; }
    const MRVEasingFloat<double>& compListen() const { return mCompListen; }
    float getHeldGainReduction() const { return mHeldGainReduction; }
    const std::vector<float>& channelGainReduction() const { return mChannelGainReduction; }

private:
    void takeParameterChanges();
    void setRatio (double ratio);
    void updateFetRate (unsigned n);
    void delayInput (const MRVAudioBuffer<double>& main, unsigned n, bool restartLevel);
    void runDetector (unsigned n);
    void interpolateCurve();
    void computeGain (unsigned n);
    void applyOutputGain (MRVAudioBuffer<double>& main, unsigned n);
    bool changed (unsigned index) const;
    float value (unsigned index) const;

    double mTimeStep;
    unsigned mAverageLength;
    unsigned mPeakWindow;
    double mCurveLimit = 0.0;
    double mCurveScale = 0.0;
    double mLinearBlend = 0.0;
    MRVHilbert<double> mHilbert;
    std::unique_ptr<MRVAudioBuffer<double>> mWork;
    std::unique_ptr<MRVCircularBuffer<double>> mDetectorRing;
    std::unique_ptr<MRVCircularBuffer<double>> mInputRing;
    MRVAudioBuffer<double> mGain;
    MRVAudioBuffer<double> mFullGain;
    MRVAudioBuffer<double> mMadeUpGain;
    MRVAudioBuffer<double> mDelayedInput;
    std::vector<std::unique_ptr<MRVCircularBuffer<double>>> mGainHistory;
    MRVEasingFloat<double> mMakeup;
    MRVEasingFloat<double> mMix;
    MRVEasingFloat<double> mAttack;
    MRVEasingFloat<double> mRelease;
    MRVEasingFloat<double> mRatioFade;
    MRVEasingFloat<double> mCompListen;
    double mRatioPosition = 0.0;
    bool mRatioChanged = false;
    bool mRatioFirst = true;
    double mGrTimeCoef[kLevelColumns] = {};
    double mDeltaTimeCoef[kLevelColumns] = {};
    double mDeltaTargetCoef[kLevelColumns] = {};
    double mThreshold = 0.0;
    std::unique_ptr<MRVConsecMax<double>> mPeakHold;
    std::vector<unsigned> mRestartParams;
    std::unique_ptr<CompMidSide> mMidSide;
    double mFetRateBase;
    double mReleaseStyle = 0.0;
    MRVArray<double> mFetRate;
    double mFetRateFor = 0.0;
    bool mFetRateValid = false;
    LevelAccumulator mInputLevel;
    LevelAccumulator mCompressedLevel;
    MRV0066Sidechain mSidechain;
    MRVAudioBuffer<double> mEnvelope;
    MRVSidechainLink<double> mLink;
    float mHeldGainReduction = 0.0f;
    std::vector<float> mChannelGainReduction;

    // The gain computer's working set: each channel's last L outputs followed
    // by the block's (L + B per channel), and the computer itself.
    MRVAudioBuffer<double> mHistory;
    MRV0066CompBallistics mBallistics;
    std::vector<MRV0066CompBallistics::Channel> mBallisticsChannels;
    Precision mPrecision = Precision::fast;
};
