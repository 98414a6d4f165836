#include "dsp/limiter/MRV0066DirivezuvuClipper.h"

#include "core/vector/MRVDispatch.h"
#include "core/vector/vMRV.h"
#include "dsp/dynamics/MRVHilbert.h"
#include "dsp/limiter/MRVLimiterRelease.h"
#include "dsp/history/MRVHistoryBuffer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <type_traits>

namespace
{

// Envelope floor: no logarithm or division of 0 on finite input.
constexpr double kEnvelopeFloor = 1.0000000000000012e-06;
// 10^(−7.5/20): envelope levels above it (relative to the knee value) are
// pulled toward 1, levels below pushed down.
constexpr double kShapeReference = 0.42169650342858245;
constexpr double kDbPerNeper = 8.685889638065037;
// ln(10^(40/20)): the release falls by 40 dB in T samples.
constexpr double kFortyDb = 4.605170185988091;
constexpr double kReleaseRateFloor = 0.01;

constexpr double kKneeStartFloor = 0.10000000000000007;
constexpr double kKneeExponent = 0.98;
// Keeps the knee's logarithm finite for levels below the knee, whose power
// is computed along with the others and not used.
constexpr double kKneeBaseFloor = 1e-300;

constexpr double kFixedKneeScale = 1.0996766410009446;
constexpr double kFixedKneeStart = 0.7071060696603892;
constexpr double kFixedKneeSlope = 3.4142052682365223;  // 1 / (1 − start)
constexpr double kFixedKneeOffset = 2.4142052682365223; // start / (1 − start)
constexpr double kFixedKneeCubic = -0.09354064833772147;
constexpr double kFixedKneeSquare = -0.006135992663223178;
constexpr double kFixedKneeOut = 0.9093582265144623; // 1 / kFixedKneeScale

// ρ^(log4 ρ) = exp(ln4 · (ln ρ / ln4)²).
constexpr double kLn4 = 1.3862943611198906;
constexpr double kInvLn4 = 0.7213475204444817;

// The true-peak pass reads its up-sampled copy this much hot (+0.0087 dB).
// The gain it derives keeps every up-sampled point near a sample under the
// ceiling, but the gain itself moves, and between the samples the limited
// signal can rise a little above what those points promised: up to about
// 0.0035 dB on noise bursts 20 dB over, and up to about 0.008 dB when the soft
// clipper's gain has put content into the converter's transition band. The
// margin covers that, the converter's pass-band ripple (10^(−120/20)) and
// single-precision rounding.
constexpr double kTruePeakReadingHot = 1.001;

// Ceilings as −0.05 and −0.01 dB in nepers, through the same series as the
// rest of the library's gain constants.
constexpr double kHqCeilingNepers = -0.005756462732485115;
constexpr double kCeilingNepers = -0.0011512925464970227;

double dbToGain (double db) { return std::pow (10.0, db / 20.0); }

std::unique_ptr<MRVResamplerPair> makeTruePeakResampler (const MRVAudioSetup& s, unsigned dspFactor,
                                                         MRVRateDivisor rule)
{
    const unsigned factor = MRV0066DirivezuvuClipper::truePeakFactorFor (s.sampleRate, rule);
    // Below 2 there is nothing between the samples to look at.
    if (std::max (1u, dspFactor) < 2 || factor < 2) return nullptr;
    auto pair = std::make_unique<MRVResamplerPair>();
    pair->setup (s, factor, MRV0066DirivezuvuClipper::kTruePeakQuality);
    return pair;
}

MRVAudioSetup withoutResetter (MRVAudioSetup s)
{
    s.resetter = nullptr;
    return s;
}

// The knee's start for a knee value h.
double kneeStart (double h)
{
    return std::fmax (kKneeStartFloor, 0.9432 - 0.3028 * std::pow (kDbPerNeper * std::log (h), 1.296));
}

// Knee values below 1 (or NaN) would ask the knee to let levels over the
// ceiling through, and its start would be the power of a negative number:
// they are taken as 1.
double validKneeValue (double h) { return std::fmax (h, 1.0); }

struct KneeShape
{
    double h, l, a, b, c3, c2;

    // h ≥ 1 (validKneeValue).
    KneeShape (double kneeValue, double start) : h (kneeValue), l (start)
    {
        a = 1.0 / (1.0 - l);
        b = -l * a;
        c3 = ((h - 1.0) * 3.0 - 1.0 + (2.0 * (l - 1.0) + h)) / 2.0;
        c2 = 3.0 - (5.0 * h + 2.0 * (l - 1.0) + h) / 2.0;
    }

    double gain (double t) const
    {
        if (t <= l || t >= 1.0) return gainFromPower (t, 0.0);
        return gainFromPower (t, std::exp (kKneeExponent * std::log (t * a + b)));
    }

    // The gain at t, with v = (t a + b)^0.98 given (used inside the knee only).
    // The cubic is h + c3 v³ + c2 v² over h, with c2 = 4 − 3h − l and
    // c3 + c2 = 1 − h: it stays at or below 1, and falls all the way, only
    // while c2 ≤ 0, i.e. 3h + l ≥ 4: knee values from 0.56 to 1.39 dB and
    // from 2.28 dB on. Elsewhere it rises above 1 inside the knee, a limiter
    // boosting just below its ceiling: up to +0.8 % at 0 dB, up to +0.004 %
    // between 1.39 and 2.28 dB (the products' drive of 80 to 122 %). The
    // gain is held at 1 there instead, which leaves every value at or below
    // 1 as it was.
    double gainFromPower (double t, double v) const
    {
        if (t <= l) return 1.0;
        if (t >= 1.0) return 1.0 / (h * t);
        // min(g, 1) as std::fmin gives it (a NaN g gives 1), written as the
        // comparison so that it compiles to one instruction instead of a
        // library call per sample.
        const double g = (((c3 * v + c2) * v + 0.0) * v + h) / h;
        return g < 1.0 ? g : 1.0;
    }
};

// g = the steady knee's gain of x (count values, g may be x): v = (t a + b)^0.98
// through the vector logarithm and exponential, over the stretch of each run
// that lies between its first and its last sample inside the knee (values
// outside it are taken too and then not used), the branches per sample
// after. Most of a limiter's input sits below the knee, and a run with
// nothing inside skips the power altogether; the gains are those of the
// power over the whole run.
void steadyKneeGains (const KneeShape& knee, double ceiling, const double* x, double* g, unsigned count)
{
    constexpr unsigned kRun = 256;
    alignas (64) double v[kRun];
    vMRV_vAbs (x, g, count);
    vMRV_vsDiv (g, ceiling, g, count);
    for (unsigned done = 0; done < count; done += kRun)
    {
        const unsigned m = std::min (kRun, count - done);
        double* t = g + done;
        // Outside exactly where gainFromPower leaves v unread (a NaN counts
        // as inside).
        auto outside = [&knee] (double y) { return y <= knee.l || y >= 1.0; };
        unsigned first = 0, last = m;
        while (first < m && outside (t[first]))
            ++first;
        while (last > first && outside (t[last - 1]))
            --last;
        if (last > first)
        {
            const unsigned span = last - first;
            double* p = v + first;
            vMRV_vsMulsAdd (t + first, knee.a, knee.b, p, span);
            vMRV_vsMax (p, kKneeBaseFloor, p, span);
            vMRV_vLog (p, p, span);
            vMRV_vsMul (p, kKneeExponent, p, span);
            vMRV_vExp (p, p, span);
        }
        for (unsigned i = 0; i < m; ++i)
            t[i] = (i >= first && i < last) ? knee.gainFromPower (t[i], v[i]) : knee.gainFromPower (t[i], 0.0);
    }
}

bool sameBits (double a, double b) { return std::bit_cast<std::uint64_t> (a) == std::bit_cast<std::uint64_t> (b); }

// The knee value and start at the first and the last rendered frame of a
// ramp, between which computeKneeGain interpolates.
struct KneeRamp
{
    double h0, h1, l0, l1;

    explicit KneeRamp (const MRVEasingFloat<double>& drive, unsigned rendered)
        : h0 (validKneeValue (drive.getBuffer()[0])), h1 (validKneeValue (drive.getBuffer()[rendered - 1])),
          l0 (kneeStart (h0)), l1 (kneeStart (h1))
    {
    }

    // The knee at position p (0 … 1) across the samples.
    KneeShape at (double p) const { return KneeShape (h0 + p * (h1 - h0), l0 + p * (l1 - l0)); }
};

} // namespace

unsigned MRV0066DirivezuvuClipper::lookaheadFor (double sampleRate, unsigned dspOversamplingFactor)
{
    return MRVHilbert<double>::halfLengthFor (sampleRate, dspOversamplingFactor, kHilbertDesignTime);
}

unsigned MRV0066DirivezuvuClipper::truePeakFactorFor (double sampleRate, MRVRateDivisor rule)
{
    const unsigned divisor = rateDivisor (sampleRate, rule);
    // Beyond 8 × 88.2 kHz the quotient would be 0, a converter that produces
    // nothing.
    if (divisor >= 8) return 1;
    return 8u / divisor;
}

double MRV0066DirivezuvuClipper::ceilingFor (unsigned dspOversamplingFactor)
{
    return seriesExp (std::max (1u, dspOversamplingFactor) >= 2 ? kHqCeilingNepers : kCeilingNepers);
}

int MRV0066DirivezuvuClipper::linkModeFor (double parameterValue)
{
    const double mode = std::trunc (parameterValue);
    if (mode == 0.0) return linkOff;
    if (mode == 2.0) return linkFull;
    return linkHybrid;
}

double MRV0066DirivezuvuClipper::releaseSlewFor (double slewPercent)
{
    const double y = 2.0 * slewPercent / 200.0 - 1.0;
    if (y >= 0.0) return 39.0 * y * y * y + 1.0;
    return (std::exp2 (4.0 * y) - 0.06249999999999993) * 1.0666666666666664;
}

MRV0066DirivezuvuClipper::MRV0066DirivezuvuClipper (const MRVAudioSetup& mainSetup, unsigned dspOversamplingFactor,
                                                    MRVRateDivisor rule)
    : MRVAudioBaseM (mainSetup), mFactor (std::max (1u, dspOversamplingFactor)),
      mCeiling (ceilingFor (dspOversamplingFactor)),
      mLookahead (lookaheadFor (mainSetup.sampleRate, dspOversamplingFactor)), mHilbertLength (2 * mLookahead + 1),
      mTruePeakResampler (makeTruePeakResampler (mainSetup, dspOversamplingFactor, rule)),
      mTruePeakFactor (mTruePeakResampler ? truePeakFactorFor (mainSetup.sampleRate, rule) : 1u),
      mTruePeakLayout (truePeakLayoutOf (mTruePeakResampler.get(), mTruePeakFactor, mBlockSize, mChannelCount)),
      mTruePeakGroupOffset (mTruePeakLayout.offset), mTruePeakHold (mTruePeakLayout.hold),
      mSectionLatency (mLookahead + (mTruePeakResampler ? (unsigned) mTruePeakResampler->getLatency() : 0u)),
      mRoles (mChannelCount, 0), mGain (mChannelCount, mBlockSize), mKneeGain (mChannelCount, mBlockSize),
      mFirstGain (mChannelCount, mBlockSize), mScratch (mChannelCount, mBlockSize),
      mGainOut (mChannelCount, mBlockSize), mEnvelope (mChannelCount, mBlockSize), mLinkMax (mChannelCount, mBlockSize),
      mLinkRatio (mChannelCount, mBlockSize), mDelayed (mChannelCount, mBlockSize), mInput (mChannelCount, mBlockSize),
      mLimiterMixFade (mBlockSize, mSampleRate, MRVCrossfaded<double, MixState>::linear),
      mHilbert (mChannelCount, mBlockSize, mLookahead, kHilbertKaiserBeta), mReleaseState (mChannelCount, 0.0),
      mReleaseFilter (withoutResetter (mainSetup), 1), mKneeDrive (mainSetup), mDetectTrim (mainSetup),
      mMakeupTrim (mainSetup), mInputGainMixed (mainSetup), mLimiterExponent (mainSetup), mLimiterMixCurve (mainSetup),
      mOversampled (mTruePeakResampler ? mChannelCount : 0u,
                    mTruePeakResampler ? truePeakTail() + mTruePeakResampler->up().getMaxDestLength() : 0u),
      mOversampledView (mOversampled, 0, mOversampled.getNumChannels()),
      mOversampledFloat (mTruePeakResampler ? mChannelCount : 0u,
                         mTruePeakResampler ? mTruePeakResampler->up().getMaxDestLength() : 0u),
      mTruePeakMinimum (mTruePeakResampler ? mChannelCount : 0u, mTruePeakHold - 1 + mBlockSize),
      mTruePeakHeld (mTruePeakResampler ? mChannelCount : 0u, mTruePeakHold - 1 + mBlockSize),
      mTruePeakRuns (mTruePeakResampler ? 2 * mBlockSize + 2 * kTruePeakReach : 0u, true),
      mTruePeakNegated (mTruePeakResampler ? mTruePeakHold - 1 + mBlockSize : 0u, true),
      mSlidingMaximum (mTruePeakResampler ? mBlockSize : 0u, mTruePeakHold),
      mTallyGain (mChannelCount, 1.0), mTallyDb (mChannelCount, 20.0 * std::log10 (1.0))
{
    mLimiterMixFade.setFadeTime (kMixFadeMilliseconds);
    mLimiterMixFade.jumpTo ({ 0.0, false });

    mLookaheadDelay.setup ({ .blockSize = mBlockSize, .channelCount = mChannelCount }, mLookahead);
    mAlignDelay.setup ({ .blockSize = mBlockSize, .channelCount = mChannelCount }, mSectionLatency);

    if (mChannelCount > 0)
    {
        mReleaseFilter[0].setFilters ({ MRVBiquadSpec { kReleaseFilterHz, 0.0, 0.7071067811865476, 1.0, 0, false } });
        for (unsigned c = 1; c < mChannelCount; ++c)
            mReleaseFilter[c].copyFiltersFrom (mReleaseFilter[0]);
    }

    // A fresh limiter sits at unity: knee value 1, trims 1, input restore
    // 0 dB, exponent and mix curve 0 until the section's first settings.
    mKneeDrive.jumpTo (1.0);
    mDetectTrim.jumpTo (1.0);
    mMakeupTrim.jumpTo (1.0);
    mMakeupTrim.addBinaryTransform (MRVEasingFloat<double>::toThePowerOf, &mLimiterExponent);
    mInputGainMixed.setSlewRate (12.0, 80.0);
    mInputGainMixed.addUnaryTransform (MRVEasingFloat<double>::dBToGain);
    mInputGainMixed.addBinaryTransform (MRVEasingFloat<double>::toThePowerOf, &mLimiterMixCurve);
    mInputGainMixed.jumpTo (0.0);
    // The section's first settings take effect at once rather than ramping
    // from these values; a DSP reset arms the same through the resetter.
    for (auto* e : { &mKneeDrive, &mDetectTrim, &mMakeupTrim, &mInputGainMixed, &mLimiterExponent, &mLimiterMixCurve })
        e->reset();

    // Weights of the average: a raised-cosine window, so that the gain
    // eases into and out of each reduction without corners.
    if (mTruePeakResampler)
    {
        mTruePeakWeights = MRVArray<double> (mTruePeakHold, true);
        double total = 0.0;
        for (unsigned j = 0; j < mTruePeakHold; ++j)
        {
            const double s = std::sin (std::numbers::pi * (j + 1.0) / (mTruePeakHold + 1.0));
            mTruePeakWeights[j] = s * s;
            total += s * s;
        }
        for (unsigned j = 0; j < mTruePeakHold; ++j)
            mTruePeakWeights[j] /= total;
    }
    if (mTruePeakResampler)
        mTruePeakDelay.setup ({ .blockSize = mBlockSize, .channelCount = mChannelCount },
                              (unsigned) mTruePeakResampler->getLatency());

    const bool avx2 = MRVCPUDetect::instrset_detect() >= 8 && MRVCPUDetect::hasFMA3();
    mRelease = avx2 ? limiterReleaseAVX2FMA : limiterReleaseBaseline;

    reset();
}

MRV0066DirivezuvuClipper::~MRV0066DirivezuvuClipper() = default;

MRV0066DirivezuvuClipper::TruePeakLayout MRV0066DirivezuvuClipper::truePeakLayoutOf (MRVResamplerPair* pair,
                                                                                     unsigned factor,
                                                                                     unsigned blockSize,
                                                                                     unsigned channels)
{
    TruePeakLayout layout;
    if (pair == nullptr || channels == 0 || blockSize == 0) return layout;

    // The up converter's delay, found where an impulse comes out (its kernel
    // is symmetric); the constructor's reset() clears the converter again.
    auto& up = pair->up();
    MRVAudioBuffer<float> buffer (channels, up.getMaxDestLength());
    const auto span = (std::size_t) (2.0 * up.getLatency()) + 4u * factor;
    std::size_t seen = 0, at = 0;
    float best = -1.0f;
    for (bool first = true; seen <= span; first = false)
    {
        buffer.clear (blockSize);
        if (first) buffer.getChannel (0)[0] = 1.0f;
        unsigned produced = 0;
        up.processSrc (buffer, blockSize, buffer, produced);
        if (produced == 0) break;
        for (unsigned i = 0; i < produced; ++i)
        {
            if (buffer.getChannel (0)[i] > best)
            {
                best = buffer.getChannel (0)[i];
                at = seen + i;
            }
        }
        seen += produced;
    }
    layout.upDelay = (unsigned) at;
    layout.offset = layout.upDelay % factor;
    // The pair's round trip is the path's delay: the up converter's, then
    // kTruePeakReach samples for the points after the sample, then w − 1 for
    // the hold and the average.
    const unsigned lag = layout.upDelay / factor;
    const auto roundTrip = (unsigned) pair->getLatency();
    layout.hold = roundTrip + 1 > lag + kTruePeakReach ? roundTrip + 1 - lag - kTruePeakReach : 1u;
    return layout;
}

void MRV0066DirivezuvuClipper::reset()
{
    mReleaseFilter.reset();
    std::fill (mReleaseState.begin(), mReleaseState.end(), 0.0);
    mLookaheadDelay.clear();
    mAlignDelay.clear();
    mHilbert.clearHistory();
    if (mTruePeakResampler)
    {
        mTruePeakResampler->reset (0.0f, 1.0f);
        mTruePeakDelay.fill (1.0);
        // The gain side restarts from unity, as if nothing had been over.
        const unsigned tail = truePeakTail(), history = mTruePeakHold - 1;
        for (unsigned c = 0; c < mChannelCount; ++c)
        {
            std::fill_n (mOversampled.getChannel (c), tail, 0.0); // silence, gain 1
            std::fill_n (mTruePeakMinimum.getChannel (c), history, 1.0);
            std::fill_n (mTruePeakHeld.getChannel (c), history, 1.0);
        }
    }
}

double MRV0066DirivezuvuClipper::kneeStartOf (double h) const
{
    if (! mKneeStartKnown || ! sameBits (h, mKneeStartKey))
    {
        mKneeStartValue = kneeStart (h);
        mKneeStartKey = h;
        mKneeStartKnown = true;
    }
    return mKneeStartValue;
}

// --- Settings -----------------------------------------------------------------------------

void MRV0066DirivezuvuClipper::setMixState (double mixCurve, bool limiterOn, bool brickwallSelected)
{
    mMixCurveValue = mixCurve;
    mLimiterOn = limiterOn;
    mBrickwallSelected = brickwallSelected;
    const double exponent = limiterOn ? mixCurve : 0.0;
    const bool brickwall = limiterOn && brickwallSelected && exponent != 1.0;
    mLimiterMixFade.setState ({ exponent, brickwall });
    mLimiterExponent.setTarget (exponent, 0.25);
    mLimiterMixCurve.setTarget (mixCurve, 0.25);
}

void MRV0066DirivezuvuClipper::setDriveCompensation (double driveFraction, bool manual)
{
    const double x = driveFraction;
    const double q = std::pow (x, 2.78);
    const double knee = dbToGain (5.0 * q + 1.0);
    mKneeDrive.setTarget (knee, 0.25);
    if (manual)
    {
        mDetectTrim.setTarget (dbToGain (-(5.0 * q + 1.0)), 0.25);
        mMakeupTrim.setTarget (1.0, 0.25);
    }
    else
    {
        const double trim = dbToGain (-(1.0 - x));
        mDetectTrim.setTarget (trim, 0.25);
        mMakeupTrim.setTarget (trim * knee, 0.25);
    }
    mReleaseTime = (500.0 - 450.0 * q) / 1000.0;
}

void MRV0066DirivezuvuClipper::setInputGainDb (double gainDb) { mInputGainMixed.setTarget (gainDb, 0.25); }

void MRV0066DirivezuvuClipper::setCentreChannels (const std::vector<unsigned>& channels)
{
    mCentreSet = std::unordered_set<int> (channels.begin(), channels.end());
    mCentreSet.max_load_factor (1.0f);
    if (! mCentreSet.empty()) mCentreMax = MRVArray<double> (mBlockSize, true);
    updateRoles();
}

void MRV0066DirivezuvuClipper::setLfeChannels (const std::vector<unsigned>& channels)
{
    mLfeSet = std::unordered_set<int> (channels.begin(), channels.end());
    mLfeSet.max_load_factor (1.0f);
    if (! mLfeSet.empty()) mLfeMax = MRVArray<double> (mBlockSize, true);
    updateRoles();
}

void MRV0066DirivezuvuClipper::updateRoles()
{
    for (unsigned c = 0; c < mChannelCount; ++c)
    {
        unsigned char role = 0;
        if (mCentreSet.count ((int) c) != 0 && ! mCentreMax.empty()) role |= kCentre;
        if (mLfeSet.count ((int) c) != 0 && ! mLfeMax.empty()) role |= kLfe;
        mRoles[c] = role;
    }
}

bool MRV0066DirivezuvuClipper::anyRole (unsigned char role) const
{
    return std::any_of (mRoles.begin(), mRoles.end(), [role] (unsigned char r) { return (r & role) != 0; });
}

// --- The limiter pass ---------------------------------------------------------------------

void MRV0066DirivezuvuClipper::process (const MRVAudioBuffer<double>& saturated, MRVAudioBuffer<double>& clipGain,
                                        unsigned n)
{
    if (n == 0 || n > mBlockSize) return;
    const unsigned channels = mChannelCount;

    mKneeDrive.process (n);
    mDetectTrim.process (n);
    mLimiterMixFade.advance (n);
    mLimiterExponent.process (n);
    mLimiterMixCurve.process (n);
    mMakeupTrim.process (n);
    mInputGainMixed.process (n);

    mInput.copyFrom (saturated, n);
    for (unsigned c = 0; c < channels; ++c)
        mDetectTrim.multiply (mInput.getChannel (c), n);

    mLookaheadDelay.write (mInput, n);
    mLookaheadDelay.read (mLookahead, mDelayed, n);
    // The transformer's centre tap lies N back, so it pairs with mDelayed.
    mHilbert.process (mInput, mEnvelope, n);

    shapeEnvelope (n);
    link (n);
    release (n);
    // Channel pairs side by side (the same bits as one at a time).
    {
        unsigned c = 0;
        for (; c + 1 < channels; c += 2)
            MRVBiquad<double>::processPair (mReleaseFilter[c], mEnvelope.getChannel (c), mReleaseFilter[c + 1],
                                            mEnvelope.getChannel (c + 1), n);
        if (c < channels) mReleaseFilter[c].process (mEnvelope.getChannel (c), n);
    }

    computeKneeGain (*this, mEnvelope, mFirstGain, n, EasingLength (n));
    for (unsigned c = 0; c < channels; ++c)
        vMRV_vMul (mDelayed.getChannel (c), mFirstGain.getChannel (c), mInput.getChannel (c), n);

    secondStage (n);
    for (unsigned c = 0; c < channels; ++c)
        vMRV_vMul (mFirstGain.getChannel (c), mGain.getChannel (c), n);

    alignClipGain (clipGain, n);
    applyMixExponent (n);
    mGainOut.copyFrom (mGain, n);
}

void MRV0066DirivezuvuClipper::shapeEnvelope (unsigned n)
{
    // e = |delayed + j·hilbert|, floored; w = (0.4217 / (e h))^0.25; e = e^w.
    // Where e·h is the reference the exponent is 1 and e stays; above it the
    // exponent shrinks and e moves toward 1.
    for (unsigned c = 0; c < mChannelCount; ++c)
    {
        double* e = mEnvelope.getChannel (c);
        double* w = mLinkRatio.getChannel (c);
        vMRV_zvAbs (mDelayed.getChannel (c), e, e, n);
        vMRV_vsMax (e, kEnvelopeFloor, e, n);
        vMRV_svDiv (kShapeReference, e, w, n);
        if (mKneeDrive.isRamping())
            vMRV_vDiv (w, mKneeDrive.getBuffer(), w, n);
        else if (mKneeDrive.getOutput() != 1.0)
            vMRV_vsDiv (w, mKneeDrive.getOutput(), w, n);
        // The fourth root as two square roots: far cheaper than a power.
        vMRV_vSqrt (w, w, n);
        vMRV_vSqrt (w, w, n);
        vMRV_vLog (e, e, n);
        vMRV_vMul (w, e, n);
        vMRV_vExp (e, e, n);
    }
}

void MRV0066DirivezuvuClipper::link (unsigned n)
{
    if (mChannelCount == 0) return;
    if (mLinkMode == linkFull)
        linkFully (n);
    else if (mLinkMode == linkHybrid)
        linkPartly (n);
}

void MRV0066DirivezuvuClipper::linkFully (unsigned n)
{
    const unsigned channels = mChannelCount;
    double* m = mLinkMax.getChannel (0);
    vMRV_vClr (m, n);
    const bool withCentre = anyRole (kCentre);
    const bool withLfe = anyRole (kLfe);

    if (! withCentre && ! withLfe)
    {
        for (unsigned c = 0; c < channels; ++c)
            vMRV_vMax (m, mEnvelope.getChannel (c), m, n);
        for (unsigned c = 0; c < channels; ++c)
            vMRV_vCopy (m, mEnvelope.getChannel (c), n);
        return;
    }

    // A channel in both groups counts as a centre channel.
    double* mc = withCentre ? mCentreMax.data() : nullptr;
    double* ml = withLfe ? mLfeMax.data() : nullptr;
    if (mc != nullptr) vMRV_vClr (mc, n);
    if (ml != nullptr) vMRV_vClr (ml, n);
    for (unsigned c = 0; c < channels; ++c)
    {
        double* group = (mRoles[c] & kCentre) ? mc : ((mRoles[c] & kLfe) ? ml : m);
        vMRV_vMax (group, mEnvelope.getChannel (c), group, n);
    }
    const double ac = mCentreLinkAmount, al = mLfeLinkAmount;
    for (unsigned i = 0; i < n; ++i)
    {
        const double others = m[i];
        double level = others;
        if (mc != nullptr) mc[i] = std::max (others + ac * (mc[i] - others), others);
        if (ml != nullptr) ml[i] = std::max (others + al * (ml[i] - others), others);
        if (mc != nullptr && ml != nullptr)
            level = std::max (mc[i], ml[i]);
        else
            level = mc != nullptr ? mc[i] : ml[i];
        m[i] = level;
    }
    for (unsigned c = 0; c < channels; ++c)
    {
        double* e = mEnvelope.getChannel (c);
        if (mRoles[c] == 0)
        {
            vMRV_vCopy (m, e, n);
            continue;
        }
        const double a = (mRoles[c] & kCentre) ? ac : al;
        for (unsigned i = 0; i < n; ++i)
            e[i] = std::max (e[i] + a * (m[i] - e[i]), e[i]);
    }
}

void MRV0066DirivezuvuClipper::linkPartly (unsigned n)
{
    const unsigned channels = mChannelCount;
    const bool grouped = anyRole (kCentre | kLfe);
    // A channel in both groups counts as an LFE channel.
    auto amountOf = [this] (unsigned c) { return (mRoles[c] & kLfe) ? mLfeLinkAmount : mCentreLinkAmount; };

    const MRVAudioBuffer<double>* source = &mEnvelope;
    if (grouped)
    {
        for (unsigned c = 0; c < channels; ++c)
        {
            if (mRoles[c] == 0)
                vMRV_vCopy (mEnvelope.getChannel (c), mScratch.getChannel (c), n);
            else
                vMRV_vsMul (mEnvelope.getChannel (c), amountOf (c), mScratch.getChannel (c), n);
        }
        source = &mScratch;
    }
    double* m = mLinkMax.getChannel (0);
    vMRV_vCopy (source->getChannel (0), m, n);
    for (unsigned c = 1; c < channels; ++c)
        vMRV_vMax (m, source->getChannel (c), m, n);

    // min(ρ^(log4 ρ), ρ): up to ρ = 4 (12 dB) the power is the smaller.
    for (unsigned c = 0; c < channels; ++c)
    {
        double* e = mEnvelope.getChannel (c);
        double* ratio = mLinkRatio.getChannel (c);
        double* work = mKneeGain.getChannel (c);
        vMRV_vDiv (m, e, ratio, n);
        if (mRoles[c] != 0) vMRV_vsMax (ratio, 1.0, ratio, n);
        vMRV_vLog (ratio, work, n);
        vMRV_vsMul (work, kInvLn4, work, n);
        vMRV_vSq (work, n);
        vMRV_vsMul (work, kLn4, work, n);
        vMRV_vExp (work, work, n);
        vMRV_vMin (work, ratio, ratio, n);
        if (mRoles[c] != 0) vMRV_vConstantPow (ratio, amountOf (c), ratio, n);
        vMRV_vMul (ratio, e, n);
    }
}

void limiterReleaseBaseline (double* const* envelope, const double* const* logEnvelope, double* state,
                             unsigned channels, unsigned n, const MRVLimiterReleaseConstants& k)
{
    limiter_release::run (envelope, logEnvelope, state, channels, n, k);
}

void MRV0066DirivezuvuClipper::release (unsigned n)
{
    // Instant attack; the release falls by 40 dB over T samples, T shrinking
    // with the drop d in dB per 5 samples at 48 kHz:
    //   q = max(d / (5 fs / 48000), 0.01),  T = τ0 k fs / q,
    //   s = e + (s − e) · exp(−ln 100 / T) = e + (s − e) · exp(−q · ln 100 / (τ0 k fs)),
    // with d = 20 log10 s − 20 log10 e, the envelope's logarithms taken for
    // the whole block first, off the recurrence's chain (MRVLimiterRelease.h).
    MRVLimiterReleaseConstants k;
    k.dropScale = kDbPerNeper * 48000.0 / (5.0 * mSampleRate);
    k.floor = kReleaseRateFloor;
    k.decay = -kFortyDb / (mReleaseTime * mReleaseSlew * mSampleRate);
    // The two exponentials follow from the decay alone (the rate is fixed);
    // they are taken again only when it changes.
    if (! mReleaseConstantsKnown || ! sameBits (k.decay, mReleaseDecayKey))
    {
        mReleaseFloorRatio = std::exp (kReleaseRateFloor / k.dropScale);
        mReleaseFloorFactor = std::exp (kReleaseRateFloor * k.decay);
        mReleaseDecayKey = k.decay;
        mReleaseConstantsKnown = true;
    }
    k.floorRatio = mReleaseFloorRatio;
    k.floorFactor = mReleaseFloorFactor;
    for (unsigned c = 0; c < mChannelCount; ++c)
        vMRV_vLog (mEnvelope.getChannel (c), mLinkRatio.getChannel (c), n);
    mRelease (mEnvelope.getChannels(), mLinkRatio.getChannels(), mReleaseState.data(), mChannelCount, n, k);
}

void MRV0066DirivezuvuClipper::secondStage (unsigned n)
{
    if (! mTruePeakResampler)
    {
        computeKneeGain (*this, mInput, mGain, n, EasingLength (n));
        return;
    }
    // The knee runs on an up-sampled copy of the limited signal, so it sees
    // the peaks between the samples. Its gain comes back to the DSP rate, not
    // through a down converter (whose low-pass would lift every narrow dip of
    // the gain and let the peaks through), but as the smallest gain that the
    // up-sampled points within kTruePeakReach samples ask for, held over w
    // samples and averaged over the same w with raised-cosine weights: never
    // above what any of those points needs, and smooth. Minimum, hold and
    // average take the pair's round trip together with the up converter, so
    // the first stage's gain waits exactly as long.
    auto& up = mTruePeakResampler->up();
    const unsigned F = mTruePeakFactor;
    const unsigned tail = truePeakTail();
    const unsigned span = 2 * kTruePeakReach * F;
    const unsigned w = mTruePeakHold;
    mOversampledFloat.copyFrom (mInput, n);
    unsigned produced = 0;
    up.processSrc (mOversampledFloat, n, mOversampledFloat, produced);
    // A converter that refuses the block (it takes at most the block size)
    // leaves the second stage's gain of that block as it was.
    if (produced == n * F)
    {
        mOversampledView.pointAt (mOversampled, 0, tail, produced);
        mOversampledView.copyFrom (mOversampledFloat, produced);
        for (unsigned c = 0; c < mChannelCount; ++c)
        {
            double* x = mOversampledView.getChannel (c);
            vMRV_vsMul (x, kTruePeakReadingHot, x, produced);
            vMRV_vAbs (x, x, produced);
        }
        // The knee's gain never rises as the level rises (computeKneeGain),
        // so the smallest gain of a run of points is the gain of its largest
        // level: the knee runs on the n + 2·kTruePeakReach − 1 run maxima and
        // the n single points, not on every up-sampled point. While the knee
        // value ramps, each maximum takes the knee of its own position, as
        // computeKneeGain would give it (points of the previous block that of
        // the first).
        const unsigned runs = n + 2 * kTruePeakReach - 1;
        const bool ramping = mKneeDrive.isRamping();
        const double ceiling = mCeiling;
        const double h = validKneeValue (mKneeDrive.getOutput());
        const KneeShape steady (h, kneeStartOf (h));
        const double positionScale = 1.0 / (double) (produced > 1 ? produced - 1 : 1);
        auto rampGain = [&] (const KneeRamp& ramp, double level, unsigned index) {
            const double p = index < tail ? 0.0 : (double) (index - tail) * positionScale;
            return ramp.at (p).gain (level / ceiling);
        };

        for (unsigned c = 0; c < mChannelCount; ++c)
        {
            double* os = mOversampled.getChannel (c); // tail, then this block: levels
            double* minimum = mTruePeakMinimum.getChannel (c);
            double* held = mTruePeakHeld.getChannel (c);
            double* g = mGain.getChannel (c);
            // os[F·b + r … F·b + r + span] surrounds sample b − kTruePeakReach
            // − (up converter's delay) of the limited signal: the maxima of
            // its 2·kTruePeakReach runs of F points, and its last point.
            const double* from = os + mTruePeakGroupOffset;
            double* level = mTruePeakRuns.data(); // run maxima, then the single points
            double* point = level + runs;
            for (unsigned k = 0; k < runs; ++k)
            {
                const double* run = from + F * k;
                double m = run[0];
                for (unsigned j = 1; j < F; ++j)
                    m = std::max (m, run[j]);
                level[k] = m;
            }
            for (unsigned b = 0; b < n; ++b)
                point[b] = from[F * b + span];
            if (! ramping)
            {
                steadyKneeGains (steady, ceiling, level, level, runs + n);
            }
            else
            {
                const KneeRamp ramp (mKneeDrive, n);
                for (unsigned k = 0; k < runs; ++k)
                {
                    const unsigned first = mTruePeakGroupOffset + F * k;
                    unsigned at = first;
                    for (unsigned j = 1; j < F; ++j)
                        if (os[first + j] > os[at]) at = first + j;
                    level[k] = rampGain (ramp, level[k], at);
                }
                for (unsigned b = 0; b < n; ++b)
                    point[b] = rampGain (ramp, point[b], mTruePeakGroupOffset + F * b + span);
            }
            for (unsigned b = 0; b < n; ++b)
            {
                double m = point[b];
                for (unsigned k = 0; k < 2 * kTruePeakReach; ++k)
                    m = std::min (m, level[b + k]);
                minimum[w - 1 + b] = m;
            }
            std::copy (os + produced, os + produced + tail, os);
            // The minimum over each window of w, as the sliding maximum of
            // the negated values (three comparisons a sample at any w).
            double* negated = mTruePeakNegated.data();
            vMRV_vNeg (minimum, negated, n + w - 1);
            mSlidingMaximum.process (negated, w, n);
            vMRV_vNeg (mSlidingMaximum.getOutput(), held + (w - 1), n);
            std::copy (minimum + n, minimum + n + (w - 1), minimum);
            // Every held value in the window covers the minimum that lies
            // w − 1 samples back, so the average never exceeds it.
            vMRV_simdInstance->vConv (held, 1, mTruePeakWeights.data(), 1, g, 1, n, w);
            std::copy (held + n, held + n + (w - 1), held);
        }
    }
    mTruePeakDelay.write (mFirstGain, n);
    mTruePeakDelay.read ((unsigned) mTruePeakResampler->getLatency(), mFirstGain, n);
}

void MRV0066DirivezuvuClipper::alignClipGain (MRVAudioBuffer<double>& clipGain, unsigned n)
{
    if (clipGain.getNumChannels() >= mChannelCount)
    {
        mAlignDelay.write (clipGain, n);
        mAlignDelay.read (mSectionLatency, clipGain, n);
        return;
    }
    // A narrower gain set passes through a staging copy in the delay's width.
    mScratch.copyFrom (clipGain, n);
    mAlignDelay.write (mScratch, n);
    mAlignDelay.read (mSectionLatency, mScratch, n);
    for (unsigned c = 0; c < clipGain.getNumChannels(); ++c)
        vMRV_vCopy (mScratch.getChannel (c), clipGain.getChannel (c), n);
}

void MRV0066DirivezuvuClipper::applyMixExponent (unsigned n)
{
    const auto& fade = mLimiterMixFade;
    if (! fade.isTransitioning())
    {
        raiseGainToPower (mGain, mGain, n, fade.getCurrent().first);
        return;
    }
    raiseGainToPower (mGain, mScratch, n, fade.getCurrent().first);
    raiseGainToPower (mGain, mGain, n, fade.getNext().first);
    const auto& weight = fade.weight();
    const double t = weight.getOutput();
    for (unsigned c = 0; c < mChannelCount; ++c)
    {
        const double* oldGain = mScratch.getChannel (c);
        double* newGain = mGain.getChannel (c);
        if (weight.isRamping())
            vMRV_vCrossfade (newGain, oldGain, weight.getBuffer(), newGain, n);
        else if (t == 0.0)
            vMRV_vCopy (oldGain, newGain, n);
        else if (t != 1.0)
            vMRV_vsCrossfade (newGain, oldGain, t, newGain, n);
    }
}

// --- After the limiter pass ---------------------------------------------------------------

void MRV0066DirivezuvuClipper::applyGain (MRVAudioBuffer<double>& totalGain, unsigned n)
{
    if (n == 0 || n > mBlockSize) return;
    const unsigned limited = std::min (mChannelCount, totalGain.getNumChannels());
    for (unsigned c = 0; c < limited; ++c)
        vMRV_vMul (mGainOut.getChannel (c), totalGain.getChannel (c), n);
    for (unsigned c = 0; c < totalGain.getNumChannels(); ++c)
    {
        mMakeupTrim.multiply (totalGain.getChannel (c), n);
        mInputGainMixed.multiply (totalGain.getChannel (c), n);
    }
}

void MRV0066DirivezuvuClipper::applyBrickwall (const MRVAudioBuffer<double>& delayedInput,
                                               MRVAudioBuffer<double>& totalGain, unsigned n)
{
    if (n == 0 || n > mBlockSize) return;
    const auto& fade = mLimiterMixFade;
    const bool fading = fade.isTransitioning();
    const bool from = fade.getCurrent().second;
    const bool to = fading ? fade.getNext().second : from;
    if (! from && ! to) return;

    const unsigned channels = std::min (mChannelCount, totalGain.getNumChannels());
    for (unsigned c = 0; c < channels; ++c)
    {
        const int s = sourceChannelFor (c, delayedInput.getNumChannels(), channels);
        if (s < 0)
            vMRV_vClr (mInput.getChannel (c), n);
        else
            vMRV_vMul (delayedInput.getChannel ((unsigned) s), totalGain.getChannel (c), mInput.getChannel (c), n);
    }
    computeFixedKneeGain (*this, mInput, mKneeGain, n);

    if (from != to)
    {
        // Fading the knee out (from set) goes k → 1, fading it in 1 → k.
        const auto& weight = fade.weight();
        const double t = weight.getOutput();
        for (unsigned c = 0; c < channels; ++c)
        {
            double* k = mKneeGain.getChannel (c);
            double* ones = mScratch.getChannel (c);
            vMRV_vFill (ones, 1.0, n);
            const double* a = from ? ones : k;
            const double* b = from ? k : ones;
            if (weight.isRamping())
                vMRV_vCrossfade (a, b, weight.getBuffer(), k, n);
            else if (t == 1.0)
                vMRV_vCopy (a, k, n);
            else if (t == 0.0)
                vMRV_vCopy (b, k, n);
            else
                vMRV_vsCrossfade (a, b, t, k, n);
        }
    }
    for (unsigned c = 0; c < channels; ++c)
    {
        vMRV_vMul (mKneeGain.getChannel (c), totalGain.getChannel (c), n);
        vMRV_vMul (mKneeGain.getChannel (c), mGainOut.getChannel (c), n);
    }
}

float MRV0066DirivezuvuClipper::tallyGainReduction (unsigned channels, unsigned n, double weight)
{
    if (n == 0 || n > mBlockSize) return 0.0f;
    channels = std::min (channels, mChannelCount);
    double lowest = 0.0;
    for (unsigned c = 0; c < channels; ++c)
    {
        double smallest = 0.0;
        vMRV_min (mGainOut.getChannel (c), &smallest, n);
        if (! sameBits (smallest, mTallyGain[c]))
        {
            mTallyDb[c] = 20.0 * std::log10 (smallest);
            mTallyGain[c] = smallest;
        }
        // A bypassed section reduces nothing, whatever its limiter computed.
        const double gr = weight == 0.0 ? 0.0 : mTallyDb[c] * weight;
        mHeldGainReductionDb = std::min (mHeldGainReductionDb, (float) gr);
        lowest = std::min (lowest, gr);
    }
    return (float) lowest;
}

// --- Knees and powers ---------------------------------------------------------------------

void computeKneeGain (const MRV0066DirivezuvuClipper& limiter, const MRVAudioBuffer<double>& in,
                      MRVAudioBuffer<double>& out, unsigned count, MRV0066DirivezuvuClipper::EasingLength rendered)
{
    const unsigned channels = std::min ({ in.getNumChannels(), out.getNumChannels(), limiter.getChannelCount() });
    const double ceiling = limiter.getCeiling();
    const auto& drive = limiter.kneeDrive();

    if (drive.isRamping() && rendered.frames > 0)
    {
        const KneeRamp ramp (drive, rendered.frames);
        const double span = count > 1 ? (double) (count - 1) : 1.0;
        for (unsigned c = 0; c < channels; ++c)
        {
            const double* x = in.getChannel (c);
            double* g = out.getChannel (c);
            for (unsigned i = 0; i < count; ++i)
                g[i] = ramp.at ((double) i / span).gain (std::fabs (x[i]) / ceiling);
        }
        return;
    }

    const double h = validKneeValue (drive.getOutput());
    const KneeShape knee (h, limiter.kneeStartOf (h));
    for (unsigned c = 0; c < channels; ++c)
        steadyKneeGains (knee, ceiling, in.getChannel (c), out.getChannel (c), count);
}

void computeFixedKneeGain (const MRV0066DirivezuvuClipper& limiter, const MRVAudioBuffer<double>& in,
                           MRVAudioBuffer<double>& out, unsigned n)
{
    const unsigned channels = std::min ({ in.getNumChannels(), out.getNumChannels(), limiter.getChannelCount() });
    const double scale = limiter.getCeiling() * kFixedKneeScale;
    for (unsigned c = 0; c < channels; ++c)
    {
        double* k = out.getChannel (c);
        vMRV_vAbs (in.getChannel (c), k, n);
        vMRV_vsDiv (k, scale, k, n);
        for (unsigned i = 0; i < n; ++i)
        {
            const double t = k[i];
            if (t <= kFixedKneeStart)
                k[i] = 1.0;
            else if (t < 1.0)
            {
                const double v = std::exp (kKneeExponent * std::log (kFixedKneeSlope * t - kFixedKneeOffset));
                k[i] = (((kFixedKneeCubic * v + kFixedKneeSquare) * v + 0.0) * v + kFixedKneeScale) * kFixedKneeOut;
            }
            else
                k[i] = kFixedKneeOut / t;
        }
    }
}

void raiseGainToPower (const MRVAudioBuffer<double>& in, MRVAudioBuffer<double>& out, unsigned n, double x)
{
    if (x == 1.0)
    {
        if (&in != &out) out.copyFrom (in, n);
        return;
    }
    if (x == 0.0)
    {
        for (unsigned c = 0; c < out.getNumChannels(); ++c)
            vMRV_vFill (out.getChannel (c), 1.0, n);
        return;
    }
    const unsigned channels = std::min (in.getNumChannels(), out.getNumChannels());
    for (unsigned c = 0; c < channels; ++c)
        vMRV_vConstantPow (in.getChannel (c), x, out.getChannel (c), n);
}
