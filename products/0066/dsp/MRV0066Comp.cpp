/*
 * Compresses the main signal block by block with a gain computed from a sidechain. The sidechain
 * is filtered, trimmed, turned into an envelope, linked and peak-held; the ballistics turn these
 * levels into a reduction in dB, which becomes a gain factor. The input waits in a ring so that it
 * meets the gain computed for it. Rings carry input, envelope and past reductions from one block
 * to the next, while parameters act only in a block that flags them as changed. The steps in
 * process() depend on their order, since they share work buffers and ramps.
 */
#include "products/0066/dsp/MRV0066Comp.h"

#include "core/vector/vMRV.h"
#include "products/0066/dsp/MRV0066LinkSettings.h"
#include "products/0066/dsp/MRV0066ParameterIndex.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace
{

constexpr double kDbToLog = 0.11512925464970228; // ln 10 / 20
constexpr double kTargetTime = 0.25;

// The parameters' units per unit of the tables' time constants.
constexpr double kAttackUnit = 86.27083333333334; // ms
constexpr double kReleaseUnit = 438.125;          // ms
constexpr double kFetRate = 0.65;                 // the fet gain's largest rise per second, per unit of release

// Ratio to table position: t = kPositionSlope·r − kPositionOffset, 0 at
// ratio 1.5, 20 at about ratio 5.96; beyond, the linear blend
// kBlendScale·e/(e + kBlendKnee), e = t − 20.
constexpr double kPositionSlope = 4.481809565148248;
constexpr double kPositionOffset = 6.722599157220064;
constexpr double kBlendScale = 0.982320265163213;
constexpr double kBlendKnee = 24.85317002659542;
constexpr double kFullCurveRatio = 1.5;
constexpr double kMaxRatio = 20.0;
constexpr double kLastPosition = 20.0;

// The peak window and the running mean's length at 88.2 kHz.
constexpr double kReferenceRate = 88200.0;
constexpr double kPeakWindowAtReference = 16.0;
constexpr double kAverageLengthAtReference = 80.0;

unsigned peakWindowFor (double fs, unsigned factor)
{
    // Example: 48 kHz gives 16 · 48000 / 88200 = 8.7, rounded to 9. At 96 kHz with factor 2, 17
    // becomes 18.
    unsigned w = (unsigned) std::round (kPeakWindowAtReference * fs / kReferenceRate);
    // A whole number of host-rate samples, with the Hilbert delay, in HQ Mode.
    if (factor >= 2) w += w % factor;
    return w;
}

unsigned averageLengthFor (double fs)
{
    // 48 kHz gives 43.5, rounded to 44. The lower bound of 1 keeps the history buffers from having
    // no past frame at low rates.
    return std::max (1u, (unsigned) std::round (kAverageLengthAtReference * fs / kReferenceRate));
}

// The start, in a ring's doubled storage, of the run of frames that begins
// `back` frames before the last write.
unsigned runStart (const MRVCircularBuffer<double>& ring, unsigned back)
{
    // K is added before subtracting because the indices are unsigned; back must not exceed K. With
    // K = 100, a last write at 10 and back = 16 the run starts at 94 and continues past 100 in the
    // second copy, so callers read it without wrapping.
    const unsigned K = ring.capacity();
    return (ring.lastWriteStart() + K - back) % K;
}

} // namespace

MRV0066Comp::RatioSettings MRV0066Comp::ratioSettings (double r)
{
    RatioSettings s {};
    // Below ratio 1.5 the curve stays that of 1.5 and the fade scales its reduction by (1 − 1/r) /
    // (1 − 1/1.5). Ratio 1 gives 0, ratio 1.2 gives 0.3 / 0.6 = 0.5, and 1.5 meets the constant 1
    // without a step.
    s.fade = r < kFullCurveRatio ? (1.5 * r - 1.5) / (1.5 * r - r) : 1.0;
    if (r < kMaxRatio)
    {
        // Ratio 4 gives t ≈ 11.2 and no linear blend. Ratio 10 gives t ≈ 38.1, so the position
        // stops at 20 and the blend is about 0.41. The blend is only about 0.70 just below ratio
        // 20 and steps to 1 there.
        const double x = std::max (r, kFullCurveRatio);
        const double t = kPositionSlope * x - kPositionOffset;
        const double e = std::max (t - kLastPosition, 0.0);
        s.linearBlend = std::clamp (kBlendScale * e / (e + kBlendKnee), 0.0, 1.0);
        s.position = std::clamp (t, 0.0, kLastPosition);
    }
    else
    {
        s.linearBlend = 1.0;
        s.position = kLastPosition;
    }
    return s;
}

// Members are initialised in the order the class declares them, not in the order of this list.
// mAverageLength and mPeakWindow must therefore stay declared before whatever is built from them,
// such as mHistory and mBallistics.
MRV0066Comp::MRV0066Comp (const MRVAudioSetup& mainSetup, unsigned oversamplingFactor,
                          const std::vector<MRVParameterState>* params)
    : MRVAudioBaseM (mainSetup), MRVParameterListener (params), mTimeStep (1000.0 / (640.0 * mainSetup.sampleRate)),
      mAverageLength (averageLengthFor (mainSetup.sampleRate)),
      mPeakWindow (peakWindowFor (mainSetup.sampleRate, oversamplingFactor)),
      mHilbert (mainSetup, oversamplingFactor, MRVHilbert<double>::kCompressorDesignTime),
      mGain (mainSetup.channelCount, mainSetup.blockSize), mFullGain (mainSetup.channelCount, mainSetup.blockSize),
      mMadeUpGain (mainSetup.channelCount, mainSetup.blockSize),
      mDelayedInput (mainSetup.channelCount, mainSetup.blockSize), mMakeup (mainSetup), mMix (mainSetup),
      mAttack (mainSetup), mRelease (mainSetup), mRatioFade (mainSetup),
      mCompListen (mainSetup), mRestartParams { MRV0066Param::kThreshold, MRV0066Param::kRatio,
                                                MRV0066Param::kSidechainTilt, MRV0066Param::kSidechainTrim },
      mFetRateBase (kFetRate / mainSetup.sampleRate), mFetRate (mainSetup.blockSize, true),
      mInputLevel (mainSetup.sampleRate, mainSetup.blockSize, mainSetup.channelCount),
      mCompressedLevel (mainSetup.sampleRate, mainSetup.blockSize, mainSetup.channelCount), mSidechain (mainSetup),
      mEnvelope (mainSetup.channelCount, mainSetup.blockSize), mLink (mainSetup),
      mChannelGainReduction (mainSetup.channelCount, 0.0f),
      mHistory (mainSetup.channelCount, mAverageLength + mainSetup.blockSize),
      mBallistics (mainSetup.blockSize, mAverageLength), mBallisticsChannels (mainSetup.channelCount)
{
    const unsigned B = mainSetup.blockSize, nCh = mainSetup.channelCount;
    const unsigned W = mPeakWindow, N = mHilbert.getHalfLength(), L = mAverageLength;

    mMakeup.setSlewRate (12.0, 240.0);
    // The order of the transforms matters: dB become a gain first, and that gain is then raised to
    // the power of mMix. At mMix 0.5 a makeup of 6 dB thus acts as 3 dB, and at 0 the makeup has
    // no effect.
    mMakeup.addUnaryTransform (MRVEasingFloat<double>::dBToGain);
    mMakeup.addBinaryTransform (MRVEasingFloat<double>::toThePowerOf, &mMix);
    mMix.setSlewRate (1.0, 20.0);
    mAttack.setSlewRate (5000.0 / kAttackUnit, 386.3801014247766);
    mRelease.setSlewRate (5000.0 / kReleaseUnit, 76.08178792201618);
    mRatioFade.setSlewRate (1.0, 20.0);
    // The ratio fade carries the mix as a factor, so one exponent on the gain applies both.
    mRatioFade.addBinaryTransform (MRVEasingFloat<double>::times, &mMix);

    // Each ring has room for a full block plus the frames that are read from before it: W for the
    // peak window, W + N for the input delay, L for the running mean. Lengthening one of these
    // reaches means enlarging its ring too.
    mWork = std::make_unique<MRVAudioBuffer<double>> (nCh, W + B);
    mDetectorRing = std::make_unique<MRVCircularBuffer<double>> (nCh, B + W, true);
    mInputRing = std::make_unique<MRVCircularBuffer<double>> (nCh, B + W + N, true);
    mGainHistory.reserve (nCh);
    for (unsigned c = 0; c < nCh; ++c)
        mGainHistory.push_back (std::make_unique<MRVCircularBuffer<double>> (1u, B + L, true));
    mPeakHold = std::make_unique<MRVConsecMax<double>> (B, W);
    // Exists for two channels only, hence the null tests wherever it is used.
    if (nCh == 2) mMidSide = std::make_unique<CompMidSide> (mainSetup);
}

MRV0066Comp::~MRV0066Comp() = default;

bool MRV0066Comp::changed (unsigned index) const { return index < mParams->size() && (*mParams)[index].changed; }

float MRV0066Comp::value (unsigned index) const { return index < mParams->size() ? (*mParams)[index].value : 0.0f; }

void MRV0066Comp::reset()
{
    // The gain history holds reductions in dB, so zeros there mean no compression. Ramps and meter
    // values are not touched; the latter have their own reset.
    mDetectorRing->clear();
    mInputRing->clear();
    for (auto& ring : mGainHistory)
        ring->clear();
    if (mMidSide) mMidSide->reset();
}

void MRV0066Comp::resetMeters()
{
    mHeldGainReduction = 0.0f;
    std::fill (mChannelGainReduction.begin(), mChannelGainReduction.end(), 0.0f);
}

void MRV0066Comp::takeParameterChanges()
{
    using namespace MRV0066Param;
    if (changed (kMakeupGain)) mMakeup.setTarget (value (kMakeupGain), kTargetTime);
    // The switch and the mix share one target, so turning compression off ramps like a mix change.
    // The mix is in percent: 25 gives 0.5 + 0.5 · cos(1.25π) ≈ 0.146, 50 gives 0.5 and 100 gives
    // 1.
    if (changed (kMasterMix) || changed (kCompressionOnOff))
    {
        // sin²(πm/2), m = mix · on: 0 when compression is off.
        const float amount = value (kCompressionOnOff) * value (kMasterMix);
        constexpr double pi = std::numbers::pi;
        mMix.setTarget (0.5 + 0.5 * std::cos (pi + pi * 0.01 * (double) amount), kTargetTime);
    }
    if (changed (kThreshold)) mThreshold = value (kThreshold);
    mSidechain.applyFilterParameterChanges (*mParams, kSidechainFilterOnOff);
    applyLinkParameterChanges (mLink, *mParams);
    mSidechain.applyListenParameterChange (*mParams, kSidechainFilterOnOff);
}

void MRV0066Comp::setRatio (double ratio)
{
    const RatioSettings s = ratioSettings (ratio);
    mRatioFade.setTarget (s.fade, kTargetTime);
    mLinearBlend = s.linearBlend;
    // The fade ramps, while blend and position take effect at once. The curve is interpolated
    // again only when the position moves: going from ratio 8 to 10 leaves it at 20 and changes the
    // blend alone. mRatioFirst forces the first interpolation even if the position equals the
    // member's initial value.
    if (mRatioFirst || s.position != mRatioPosition)
    {
        mRatioPosition = s.position;
        mRatioChanged = true;
        mRatioFirst = false;
    }
}

void MRV0066Comp::updateFetRate (unsigned n)
{
    if (mRelease.isRamping())
    {
        // During a ramp the rate differs from sample to sample. This overwrites the constant fill,
        // so the cached value must be marked invalid.
        vMRV_svDiv (mFetRateBase, mRelease.getBuffer(), mFetRate.data(), n);
        mFetRateValid = false;
        return;
    }
    const double v = mRelease.getOutput();
    if (mFetRateValid && mFetRateFor == v) return;
    // Fills the whole buffer rather than n samples, because a later and longer block may reuse it
    // without another fill. A release value of 1 at 48 kHz gives 0.65 / 48000 ≈ 0.0000135 per
    // sample.
    vMRV_vFill (mFetRate.data(), mFetRateBase / v, mFetRate.size());
    mFetRateFor = v;
    mFetRateValid = true;
}

void MRV0066Comp::delayInput (const MRVAudioBuffer<double>& main, unsigned n, bool restartLevel)
{
    mInputRing->write (main.getChannels(), 0, n);
    // The delay is the peak window plus the Hilbert half length, the time by which the detector
    // lags. Changing either length on one side only would shift the gain against the audio.
    const unsigned start = runStart (*mInputRing, mPeakWindow + mHilbert.getHalfLength());
    for (unsigned c = 0; c < mChannelCount; ++c)
        vMRV_vCopy (mInputRing->channel (c) + start, mDelayedInput.getChannel (c), n);
    mInputLevel.process (mDelayedInput, n, restartLevel);
}

void MRV0066Comp::runDetector (unsigned n)
{
    auto& signal = mSidechain.signal();
    // Filter and trims work on the signal itself, so they must come before the envelope is formed.
    // Linking combines channel levels and so follows it.
    mSidechain.filter (n);
    mLink.applyTrims (signal, n);
    mHilbert.process (signal, mEnvelope, n);
    mLink.link (mEnvelope, n);
    mDetectorRing->write (mEnvelope.getChannels(), 0, n);
}

void MRV0066Comp::interpolateCurve()
{
    const double t = mRatioPosition;
    // t splits into a row and a fraction: 11.2 takes 0.8 of row 11 and 0.2 of row 12. The index
    // limits matter at t = 20, where the next row would lie past the end of the tables.
    const unsigned i0 = std::min ((unsigned) std::floor (t), kRatioPositions - 1);
    const double phi = t - (double) i0;
    const unsigned i1 = std::min (i0 + 1, kRatioPositions - 1);
    mCurveLimit = kRatioCurveLimit[i0] + phi * (kRatioCurveLimit[std::min (i0, 19u) + 1] - kRatioCurveLimit[i0]);
    mCurveScale = kRatioCurveScale[i0] + phi * (kRatioCurveScale[std::min (i0, 19u) + 1] - kRatioCurveScale[i0]);
    for (unsigned c = 0; c < kLevelColumns; ++c)
    {
        mGrTimeCoef[c] = (1.0 - phi) * kGrTimeCoef[i0][c] + phi * kGrTimeCoef[i1][c];
        mDeltaTimeCoef[c] = (1.0 - phi) * kDeltaTimeCoef[i0][c] + phi * kDeltaTimeCoef[i1][c];
        mDeltaTargetCoef[c] = (1.0 - phi) * kDeltaTargetCoef[i0][c] + phi * kDeltaTargetCoef[i1][c];
    }
}

void MRV0066Comp::computeGain (unsigned n)
{
    const unsigned W = mPeakWindow, L = mAverageLength;
    if (mRatioChanged) interpolateCurve();

    // Each channel's peak-held levels (into mWork) and its last L outputs.
    const unsigned detectorStart = runStart (*mDetectorRing, W);
    for (unsigned c = 0; c < mChannelCount; ++c)
    {
        // Each output is the maximum of the current frame and the W before it, which is why the
        // run starts W frames before the block. The result is copied because the next channel
        // reuses the same peak-hold output.
        mPeakHold->process (mDetectorRing->channel (c) + detectorStart, W + 1, n);
        vMRV_vCopy (mPeakHold->getOutput(), mWork->getChannel (c), n);
        const auto& ring = *mGainHistory[c];
        const unsigned K = ring.capacity();
        // The block's own reductions are not in the ring yet, so the L frames before the write
        // index are the latest of earlier blocks. They fill the front of mHistory, and the
        // ballistics put the new ones behind them.
        vMRV_vCopy (ring.channel (0) + (ring.writeIndex() + K - L) % K, mHistory.getChannel (c), L);
        mBallisticsChannels[c] = { mWork->getChannel (c), mHistory.getChannel (c) };
    }

    MRV0066CompBallistics::Curve curve;
    curve.threshold = mThreshold;
    curve.limit = mCurveLimit;
    curve.scale = mCurveScale;
    curve.linearBlend = mLinearBlend;
    curve.grTime = mGrTimeCoef;
    curve.deltaTime = mDeltaTimeCoef;
    curve.deltaTarget = mDeltaTargetCoef;
    curve.timeStep = mTimeStep;
    curve.releaseStyle = mReleaseStyle;
    const MRV0066CompBallistics::Controls controls { mAttack.getBuffer(), mRelease.getBuffer(), mFetRate.data() };

    if (mPrecision == Precision::exact)
        for (const auto& channel : mBallisticsChannels)
            mBallistics.processExact (curve, controls, channel, n);
    else
        mBallistics.process (curve, controls, mBallisticsChannels.data(), mChannelCount, n);

    const float fade = (float) mRatioFade.getOutput();
    const bool scaled = mRatioFade.isRamping() || mRatioFade.getOutput() != 1.0;
    for (unsigned c = 0; c < mChannelCount; ++c)
    {
        double* const y = mHistory.getChannel (c) + L;
        double* const g = mGain.getChannel (c);
        // Stored in dB before fade and mix are applied, so that moving the mix does not disturb
        // the ballistics' past.
        mGainHistory[c]->write (&y, 0, n);

        vMRV_vNeg (y, g, n);
        double lowest = 0.0;
        vMRV_min (g, &lowest, n);
        // The meter shows the reduction actually applied: a deepest value of −6 dB at a fade of
        // 0.5 is reported as −3 dB.
        mChannelGainReduction[c] = fade * (float) lowest;

        if (mPrecision == Precision::exact)
            for (unsigned i = 0; i < n; ++i)
                g[i] = std::exp (kDbToLog * g[i]);
        else
            vMRV_vDecibelsToAmp (g, g, n);
        // The copy keeps the gain without fade and mix for the level measurement. The exponent
        // below then scales the reduction in dB: a gain of 0.5 with exponent 0.5 becomes 0.707, or
        // −3 dB instead of −6 dB.
        vMRV_vCopy (g, mFullGain.getChannel (c), n);
        if (scaled) mRatioFade.applyAsExponent (g, n);
    }
}

void MRV0066Comp::applyOutputGain (MRVAudioBuffer<double>& main, unsigned n)
{
    mMakeup.process (n);
    // A ramp towards 0 still counts as listening, so the crossfade runs to its end before the
    // shorter path takes over.
    const bool listening = mCompListen.isRamping() || mCompListen.getOutput() != 0.0;
    for (unsigned c = 0; c < mChannelCount; ++c)
    {
        double* const g = mGain.getChannel (c);
        const double* const dry = mDelayedInput.getChannel (c);
        double* const out = main.getChannel (c);
        double* const work = mWork->getChannel (c);
        if (listening)
        {
            // The output crossfades (linearly, by Comp Listen) from the
            // made-up signal to the part that the compressor removes.
            double* const madeUp = mMadeUpGain.getChannel (c);
            mMakeup.multiply (g, madeUp, n);
            vMRV_vOneMinus (g, work, n);
            if (mCompListen.isRamping())
                vMRV_vCrossfade (work, madeUp, mCompListen.getBuffer(), g, n);
            else
                vMRV_vsCrossfade (work, madeUp, mCompListen.getOutput(), g, n);
            vMRV_vMul (dry, g, out, n);
        }
        else
        {
            vMRV_vMul (dry, g, out, n);
            mMakeup.multiply (out, n);
        }
        // The peak levels in mWork have been used up by now, so it can carry the fully compressed
        // signal, without makeup or mix, to the level measurement at the end of process().
        vMRV_vMul (dry, mFullGain.getChannel (c), work, n);
    }
}

void MRV0066Comp::process (MRVAudioBuffer<double>& main, const MRVAudioBuffer<float>& sidechain, bool sidechainPresent,
                           unsigned n, float* gainReductionOut)
{
    using namespace MRV0066Param;
    // The work buffers hold mBlockSize frames, so a longer request is cut to that length and the
    // caller has to pass longer runs in pieces.
    n = std::min (n, mBlockSize);
    const unsigned nCh = mChannelCount;
    if (n > 0 && main.getNumChannels() >= nCh)
    {
        takeParameterChanges();
        mSidechain.selectSource (main, sidechain, sidechainPresent, n);

        if (changed (kCompListen)) mCompListen.setTarget (value (kCompListen), kTargetTime);
        mCompListen.process (n);
        if (changed (kRatio)) setRatio (value (kRatio));
        // The mix advances before the ratio fade here and before the makeup in applyOutputGain(),
        // because both take it as an operand.
        mMix.process (n);
        mRatioFade.process (n);
        if (changed (kAttackTime)) mAttack.setTarget (value (kAttackTime) / kAttackUnit, kTargetTime);
        if (changed (kReleaseTime)) mRelease.setTarget (value (kReleaseTime) / kReleaseUnit, kTargetTime);
        // Maps −100 … 100 to 0 … 1, with 0 at 0.5.
        if (changed (kReleaseStyle)) mReleaseStyle = (value (kReleaseStyle) + 100.0f) / 200.0f;
        mAttack.process (n);
        mRelease.process (n);
        updateFetRate (n);

        if (mMidSide)
        {
            mMidSide->applyParameterChanges (*mParams);
            mMidSide->preStage (main, mSidechain.signal(), n);
        }
        // Both level measures restart together. The makeup suggestion is
        // the ratio of the two: restarting only the compressed one made its
        // held peak fall a hundred times faster than the input's, so in
        // silence after music a threshold or ratio change (a preset load)
        // measured the input's fading music against silence and suggested
        // +30 dB and more.
        bool restartLevels = false;
        for (unsigned index : mRestartParams)
            restartLevels = restartLevels || changed (index);
        delayInput (main, n, restartLevels);
        runDetector (n);
        computeGain (n);

        // Keeps the deepest reduction since resetMeters(): after −3, −5 and −2 dB it stays at −5.
        float held = mHeldGainReduction;
        for (float r : mChannelGainReduction)
            held = std::min (held, r);
        mHeldGainReduction = held;

        applyOutputGain (main, n);
        if (mMidSide)
        {
            const auto& listen = mSidechain.listen();
            mMidSide->postStage (main, mSidechain.signal(), listen.isRamping() || listen.getOutput() != 0.0, n);
        }

        mCompressedLevel.process (*mWork, n, restartLevels);
        // Cleared only after computeGain() has read it; otherwise the curve would be interpolated
        // again in every block.
        mRatioChanged = false;
    }

    // Runs for a skipped block too and then reports the values of the last processed one. The
    // result is the channel mean: −4 and −2 dB give −3.
    if (gainReductionOut != nullptr)
    {
        float sum = 0.0f;
        for (float r : mChannelGainReduction)
            sum += r;
        *gainReductionOut = nCh > 0 ? sum / (float) nCh : 0.0f;
    }
}
