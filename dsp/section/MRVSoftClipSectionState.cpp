/*
 * Computes a per-sample gain from a detector, applies it to a delayed copy of the section's input
 * and feeds the meters. Settings come first in a block, mode before levels, because the drive tilt
 * needs a selected mode. processEasings then renders curves that the gain stages read;
 * processClipGain fills mClipGain from mDetector and overwrites mDetector with the saturated
 * signal; applySectionGain joins both with the limiter; processHostRate finishes at the host's
 * rate. The stages hand signals on through shared member buffers, so a stage run out of turn works
 * on stale data.
 */
#include "dsp/section/MRVSoftClipSectionState.h"

#include "core/vector/vMRV.h"
#include "dsp/limiter/MRVSectionGain.h"
#include "dsp/softclip/MRVDriveCurve.h"
#include "dsp/softclip/MRVEmphasisBands.h"
#include "dsp/softclip/MRVSoftClipSection.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace
{

// The loudness values the readouts show.
const std::vector<int> kLoudnessKinds { MRVLoudnessMeter::longTerm, MRVLoudnessMeter::loudnessRange };

// The saturation shelf's two kinds of section (biquad design types), its
// corner and its slope.
constexpr int32_t kLowShelf = 4;
constexpr int32_t kPlainGain = 9;
constexpr double kShelfFrequency = 80.0;
constexpr double kShelfSlope = 0.5;

const std::vector<MRVBiquadSpec> kNoBands;

} // namespace

// Buffers take their size from the two setups here, so no later call may pass more frames than the
// matching block size. mShelfBands gets its full length now, which lets setSaturationShelf refill
// it on the audio thread without allocating.
MRVSoftClipSectionState::MRVSoftClipSectionState (const Config& config)
    : mHostMeterManager (config.general), mWorkBuffer (config.general.channelCount, config.general.blockSize),
      mClipGain (config.general.channelCount, config.general.blockSize),
      mDetector (config.general.channelCount, config.general.blockSize),
      mDryInput (config.general.channelCount, config.general.blockSize),
      mSlewShelf (config.general, config.shelfSections, true),
      mEmphasisFilters (config.general, kModeFilterSections, true),
      mGainFilters (config.general, kModeFilterSections, true),
      mDriveCurveEQ (MRVSoftClip::driveCurveFftSize (config.general.sampleRate), config.general.blockSize,
                     config.general.sampleRate, config.general.channelCount),
      mSlewState (config.general.channelCount, 1.0), mDriveGain (config.general), mMixCurve (config.general),
      mSaturationAmount (config.general), mInputGain (config.general), mOutputGain (config.general),
      mSectionOn (config.general), mDriveCompExponent (config.general),
      mXformer (config.general, config.oversamplingFactor, config.rateDivisor), mAnalogTHD (config.general),
      mCapture (config.general.sampleRate, config.general.blockSize, config.outputChannels),
      mLimiter (config.general, config.oversamplingFactor, config.rateDivisor),
      mHostBufferA (config.hostRate.channelCount, config.hostRate.blockSize),
      mHostBufferB (config.hostRate.channelCount, config.hostRate.blockSize), mBrickwallMix (config.hostRate),
      mLoudness (config.outputChannels, config.hostRate, kLoudnessKinds), mShelfBands (config.shelfSections),
      mHostLimit (config.hostRate.blockSize, true), mSetup (config.general), mOutputChannels (config.outputChannels)
{
    const unsigned channels = config.general.channelCount;
    const unsigned blockSize = config.general.blockSize;
    mLoudness.reset();

    // The section's input waits for the limiter's lookahead (and its
    // true-peak converters) and, in HQ Mode, for the saturation stage's
    // converters, so that it meets the gain computed from it.
    mSectionLatency = mLimiter.getLatency() + (unsigned) mXformer.getLatency();
    // The total must be known before this call, since it sets both the line's size and its wait.
    // With 64 frames from the limiter and 32 from the converters, the input is read back 96 frames
    // late.
    mSectionDelay.setup (config.general, mSectionLatency);
    mSectionDelay.setBaseDelay (mSectionLatency);

    // At these slopes the drive crosses its reference range in 120 / 480 = 0.25 s, the section
    // gains theirs in 12 / 80 = 0.15 s.
    mDriveGain.setSlewRate (kDriveGainSpan, kDriveGainPerSecond);
    mDriveGain.addUnaryTransform (MRVEasingFloat<double>::dBToGain);
    mOutputGain.setSlewRate (kSectionGainSpan, kSectionGainPerSecond);
    mOutputGain.addUnaryTransform (MRVEasingFloat<double>::dBToGain);
    // The exponent makes the output gain follow the mix: +6 dB is a gain of about 2, which at a
    // mix of 0.5 becomes about 1.41 (+3 dB) and at 0 exactly 1. The easing keeps a pointer to
    // mMixCurve, so mMixCurve has to stay at its address and be rendered first in each block.
    mOutputGain.addBinaryTransform (MRVEasingFloat<double>::toThePowerOf, &mMixCurve);
    mInputGain.setSlewRate (kSectionGainSpan, kSectionGainPerSecond);
    mInputGain.addUnaryTransform (MRVEasingFloat<double>::dBToGain);

    // The side gain acts on a left/right pair: only a two-channel output
    // has one.
    if (config.outputChannels == 2) mSideLinkGain = makeLinkTrim();

    for (unsigned c = 0; c < channels; ++c)
    {
        // Both banks fade at one rate because selectMode loads them together; different rates
        // would leave the emphasis and gain bands of two modes mixed for longer.
        mEmphasisFilters[c].setCrossfadeRate (kModeFilterFadePerSecond);
        mGainFilters[c].setCrossfadeRate (kModeFilterFadePerSecond);
    }
    mDriveCurveEQ.mEq->setFadeTime (MRVSoftClip::driveCurveFadeMilliseconds);

    // The clip curve works on the saturation stage's block, the drive compensation on the DSP's.
    // If those are 4096 and 512 frames, both scratch arrays hold 4096.
    const unsigned scratch = std::max (blockSize, mXformer.getOversampledBlockSize());
    mCurveInputScratch = MRVArray<double> (scratch, true);
    mCurveValueScratch = MRVArray<double> (scratch, true);
}

MRVSoftClipSectionState::~MRVSoftClipSectionState() = default;

// The caller owns the result. applyLevelSettings takes a null trim as a layout without that
// channel, so storing one in mCentreLinkTrim or mLfeLinkTrim also enables the matching link
// amount.
std::unique_ptr<MRVEasingFloat<double>> MRVSoftClipSectionState::makeLinkTrim() const
{
    auto trim = std::make_unique<MRVEasingFloat<double>> (mSetup);
    trim->setSlewRate (kLinkTrimSpan, kLinkTrimPerSecond);
    trim->addUnaryTransform (MRVEasingFloat<double>::dBToGain);
    // Renders the transform on the value it starts at: a gain of 1 before
    // its first block, not the untransformed 0.
    trim->jumpTo (0.0);
    return trim;
}

// ---- Lifecycle ------------------------------------------------------------------------

void MRVSoftClipSectionState::reset()
{
    mCapture.clear();
    // A gain of 1 means no reduction, so slewing restarts as if nothing had been clipped.
    std::fill (mSlewState.begin(), mSlewState.end(), 1.0);
    // The input delay and the drive curve equaliser are in no resetter:
    // whatever they hold would otherwise come back after the reset (a
    // non-finite sample among it for good).
    mSectionDelay.clear();
    mDriveCurveEQ.mEq->reset();
}

void MRVSoftClipSectionState::resetMeters()
{
    // 0 dB is the resting value of a hold that keeps the lowest reduction. The host meter's cached
    // value can stay, as it depends on the reduction alone.
    mHeldLimiterGr = 0.0f;
    mLoudness.reset();
}

// ---- Settings -----------------------------------------------------------------------------

void MRVSoftClipSectionState::selectMode (double modeValue)
{
    const MRVSoftClipMode& mode = selectSoftClipMode (modeValue);
    mSoftClipMode = &mode;
    loadEmphasisBands (mEmphasisFilters, mode.emphasisBands);
    loadEmphasisBands (mGainFilters, mode.gainBands);
    mXformer.mCurveFade.setState (MRVSoftClip::curveStateOf (mode));
}

void MRVSoftClipSectionState::setSaturationSlew (double slewPercent)
{
    // The corner is derived from the amount just stored, so the two lines cannot be swapped. An
    // amount of 0 makes processClipGain skip the slewing.
    mSlewAmount = MRVSoftClip::slewAmount (slewPercent);
    mSlewFrequency = MRVSoftClip::slewFrequency (mSlewAmount);
}

void MRVSoftClipSectionState::setSaturationShelf (float slewPercent)
{
    const float cut = MRVSoftClip::saturationShelfCutDb (slewPercent);
    if (cut == 0.0f)
    {
        loadEmphasisBands (mSlewShelf, kNoBands);
        return;
    }
    // Even sections cut and odd ones lift. With a cut of 6 dB and four sections, the lows change
    // by 2 × (-6 + 2) = -8 dB and the highs by 2 × 2 = +4 dB.
    const MRVBiquadSpec shelf { kShelfFrequency, -(double) cut, kShelfSlope, 0.0, kLowShelf, false };
    const MRVBiquadSpec lift { 0.0, (double) cut / 3.0, 0.0, 0.0, kPlainGain, false };
    for (std::size_t i = 0; i < mShelfBands.size(); ++i)
        mShelfBands[i] = i % 2 == 0 ? shelf : lift;
    loadEmphasisBands (mSlewShelf, mShelfBands);
}

// Requires a selected mode: the tilt dereferences mSoftClipMode. In manual mode the compensation
// exponent goes to 0, and a gain raised to 0 is 1, so the automatic compensation fades out.
void MRVSoftClipSectionState::setDrive (double drivePercent, bool manual, double driveFraction)
{
    mDriveGain.setTarget (MRVSoftClip::driveGainDb (drivePercent), 0.25);
    MRVSoftClip::applyDriveTilt (mDriveCurveEQ,
                                 MRVSoftClip::driveTiltDb (*mSoftClipMode, MRVSoftClip::drivePosition (drivePercent)));
    mDriveCompExponent.setTarget (manual ? 0.0 : MRVSoftClip::kAutoGainCompExponent, 0.25);
    mLimiter.setDriveCompensation (driveFraction, manual);
}

bool MRVSoftClipSectionState::applyModeSettings (const std::vector<MRVParameterState>& p, const Parameters& ids)
{
    if (p[ids.limiterLink].changed)
        mLimiter.setLinkMode (MRV0066DirivezuvuClipper::linkModeFor (p[ids.limiterLink].value));
    if (p[ids.saturationSlew].changed) setSaturationShelf (p[ids.saturationSlew].value);
    if (p[ids.limiterSlew].changed)
        mLimiter.setReleaseSlew (MRV0066DirivezuvuClipper::releaseSlewFor (p[ids.limiterSlew].value));
    if (p[ids.mode].changed) selectMode (p[ids.mode].value);
    return mSoftClipMode != nullptr;
}

void MRVSoftClipSectionState::setMix (double mix, bool saturating, bool heard, bool limiterOn, bool brickwall)
{
    mSectionOn.setTarget (heard ? 1.0 : 0.0, 0.25);
    mMixCurve.setTarget (mix, 0.25);
    // With saturation off the exponent glides to 0, which turns the clip gain into 1 without a
    // jump, while the limiter still receives the full mix.
    mSaturationAmount.setTarget (saturating ? mix : 0.0, 0.25);
    mLimiter.setMixState (mix, limiterOn, brickwall);
}

void MRVSoftClipSectionState::applyLevelSettings (const std::vector<MRVParameterState>& p, const Parameters& ids)
{
    auto changed = [&p] (unsigned i) { return p[i].changed; };
    auto value = [&p] (unsigned i) { return p[i].value; };

    if (changed (ids.input))
    {
        mInputGain.setTarget (value (ids.input), 0.25);
        mLimiter.setInputGainDb (value (ids.input));
    }
    if (changed (ids.output)) mOutputGain.setTarget (value (ids.output), 0.25);
    // A mode change counts as a drive change because the drive tilt depends on the mode as well as
    // on the drive.
    if (changed (ids.mode) || changed (ids.drive) || changed (ids.gainComp))
    {
        const double drive = value (ids.drive);
        setDrive (drive, value (ids.gainComp) != 0.0f, ids.driveFraction (drive));
    }
    if (changed (ids.saturationSlew)) setSaturationSlew (value (ids.saturationSlew));
    if (mSideLinkGain != nullptr && changed (ids.sideLinkGain))
        mSideLinkGain->setTarget (value (ids.sideLinkGain), 0.25);
    if (mCentreLinkTrim != nullptr)
    {
        if (changed (ids.centreLinkTrim)) mCentreLinkTrim->setTarget (value (ids.centreLinkTrim), 0.25);
        if (changed (ids.centreLinkAmount)) mLimiter.setCentreLinkAmount (value (ids.centreLinkAmount) / 100.0);
    }
    if (mLfeLinkTrim != nullptr)
    {
        if (changed (ids.lfeLinkTrim)) mLfeLinkTrim->setTarget (value (ids.lfeLinkTrim), 0.25);
        if (changed (ids.lfeLinkAmount)) mLimiter.setLfeLinkAmount (value (ids.lfeLinkAmount) / 100.0);
    }
}

float MRVSoftClipSectionState::hostMeterValue (float (*toGain) (float reductionDb))
{
    // Adding decibels multiplies the gains: -3 dB from the compressor and -3 dB here make -6 dB, a
    // gain near 0.5 and a meter value near 0.5.
    const float reduction = mHostMeterManager.mCompressorGrDb + mHostMeterManager.mLimiterGrDb;
    // Comparing bits lets a NaN match itself, where a float comparison would convert it again in
    // each block. mHostMeterKnown forces the first conversion, since a reduction of 0 already
    // equals the initial cached one. The cache ignores toGain, so callers must keep passing the
    // same function.
    if (! mHostMeterKnown
        || std::bit_cast<std::uint32_t> (reduction) != std::bit_cast<std::uint32_t> (mHostMeterReductionDb))
    {
        mHostMeterValue = 1.0f - toGain (reduction);
        mHostMeterReductionDb = reduction;
        mHostMeterKnown = true;
    }
    return mHostMeterValue;
}

// ---- Per block ----------------------------------------------------------------------------

void MRVSoftClipSectionState::processEasings (unsigned n)
{
    // Must precede processClipGain, which uses the saturation amount and the compensation exponent
    // rendered here.
    mMixCurve.process (n);
    mSaturationAmount.process (n);
    mSectionOn.process (n);
    mDriveCompExponent.process (n);
    mInputGain.process (n);
}

// Needs at least one frame, because the branch without slewing reads g[n - 1].
void MRVSoftClipSectionState::processClipGain (unsigned n, double sampleRate)
{
    const unsigned channels = mDetector.getNumChannels();
    for (unsigned c = 0; c < channels; ++c)
    {
        mSlewShelf[c].process (mDetector.getChannel (c), n);
        mEmphasisFilters[c].process (mDetector.getChannel (c), n);
    }
    // Rendered once and applied to all channels. The drive compensation below reads the same
    // rendered values, so it matches the gain the detector received.
    mDriveGain.process (n);
    for (unsigned c = 0; c < channels; ++c)
        mDriveGain.multiply (mDetector.getChannel (c), n);

    // The clip gain at the saturation stage's rate (16× in HQ Mode), back at
    // the DSP rate.
    const unsigned oversampled = mXformer.upsampleDetector (mDetector, n);
    mXformer.computeClipGains (channels, oversampled, mCurveInputScratch.data(), mCurveValueScratch.data());
    mXformer.downsampleClipGain (mClipGain, oversampled, n);

    for (unsigned c = 0; c < channels; ++c)
    {
        double* g = mClipGain.getChannel (c);
        if (mSlewAmount != 0.0)
            MRVSoftClip::slewClipGain (g, n, mSlewState[c], mSlewFrequency, sampleRate);
        else
            mSlewState[c] = std::fmax (g[n - 1], MRVSoftClip::kGainFloor);
        mGainFilters[c].process (g, n);
    }
    mDriveCurveEQ.mEq->process (mClipGain, n);
    MRVSoftClip::applyDriveCompensation (mClipGain, channels, mDriveGain, mDriveCompExponent, mCurveInputScratch.data(),
                                         n);

    // The saturated signal, from the input that lines up with the gain.
    mXformer.alignDry (mDryInput, n);
    for (unsigned c = 0; c < channels; ++c)
    {
        double* g = mClipGain.getChannel (c);
        // The exponent blends the effect: a clip gain of 0.25 stays 0.25 at an amount of 1,
        // becomes 0.5 at 0.5 and 1 at 0, where the product is the dry input.
        mSaturationAmount.applyAsExponent (g, n);
        vMRV_vMul (mDryInput.getChannel (c), g, mDetector.getChannel (c), n);
    }
}

void MRVSoftClipSectionState::applySectionGain (MRVAudioBuffer<double>& work, unsigned n, MeterMessaging* registry,
                                                bool driveSelected, bool driveSelectionChanged, MeterIds ids)
{
    // Writing before reading allows work to be both source and destination: its new frames are
    // stored before the delayed ones replace them.
    mSectionDelay.write (work, n);
    mSectionDelay.read (0, work, n);

    mMeterFeed.beforeGain (registry, mCapture, mAnalogTHD, work, n, driveSelected, driveSelectionChanged);
    MRVSoftClip::applyLimitedSectionGain (mLimiter, mDetector, mClipGain, work, mOutputGain, mSectionOn, n);
    mMeterFeed.afterGain (mCapture, mAnalogTHD, work, n, ids.curve, ids.vu);

    // Takes the fade's target, which setMix makes exactly 0 or 1, and not a value from the middle
    // of the glide.
    const float reduction = mLimiter.tallyGainReduction (mOutputChannels, n, mSectionOn.getTarget());
    // Reductions are zero or negative dB, so the minimum is the deepest: -2, -5 and -1 leave -5
    // until resetMeters. With this argument order a NaN reduction leaves the held value unchanged.
    mHeldLimiterGr = std::min (mHeldLimiterGr, reduction);
    mHostMeterManager.mLimiterGrDb = reduction;
}

void MRVSoftClipSectionState::processHostRate (MRVAudioBuffer<float>& output, unsigned n, unsigned step,
                                               MeterMessaging* registry, unsigned readoutId)
{
    // The work happens on a double-precision copy; output itself is not written here.
    mHostBufferA.copyFrom (output, n);
    MRVSoftClip::applyHostBrickwall (mHostBufferA, mHostBufferB, mBrickwallMix, mOutputGain, step, mLastFrames,
                                     mHostLimit.data(), n);

    // Runs without subscribers too, so that a display opened later shows a measurement that covers
    // the time before it.
    mLoudness.process (mHostBufferA, n);
    if (registry != nullptr && registry->isSubscribed())
    {
        mLoudness.fillReadouts (mHeldLimiterGr, mReadouts, MRVLoudnessMeter::kReadoutCount);
        registry->push (readoutId, 0, mReadouts, MRVLoudnessMeter::kReadoutCount);
    }
}
