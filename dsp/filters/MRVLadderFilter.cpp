#include "dsp/filters/MRVLadderFilter.h"
#include "dsp/filters/MRVFilterConstants.h"

#include "core/vector/MRVDispatch.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace
{

constexpr unsigned kStages = 8;
using MRVFilterConstants::kPi;
using MRVFilterConstants::kDbToLog;
// Every control crosses its reference range in 0.5 s at its slope limit; a
// change takes a quarter of a second of it, 0.125 s at least.
constexpr double kChangeTime = 0.25;
// Below this the decaying state of a neutral peak section is dropped.
constexpr double kPeakSilence = 1e-9;

double highestFrequency (double fs) { return 0.5 * 0.99 * fs; }

// Weight of stage tap k for a slope control s ≥ 0: the taps next to s share
// the output, so the roll-off moves smoothly between whole stages.
double tapWeight (double t)
{
    if (t <= 1.0) return std::max (1.0 - (1.0 - t) * (1.0 - t), 0.0);
    const double u = std::max (2.0 - t, 0.0);
    return u * u;
}

// Two channels' samples in the lanes of one SSE2 register.
using Pair = double __attribute__ ((vector_size (16)));

template <typename V, unsigned N>
struct Lanes;

template <>
struct Lanes<double, 1>
{
    static double load (const double* const* p, unsigned i) { return p[0][i]; }
    static void store (double* const* p, unsigned i, double v) { p[0][i] = v; }
};

template <>
struct Lanes<Pair, 2>
{
    static Pair load (const double* const* p, unsigned i) { return Pair { p[0][i], p[1][i] }; }
    static void store (double* const* p, unsigned i, Pair v)
    {
        p[0][i] = v[0];
        p[1][i] = v[1];
    }
};

// One sample through the peak section (coefficients b0, b1, b2, a1, a2).
template <typename V>
inline V peakStep (const double* k, V& s0, V& s1, V x)
{
    const V y = k[0] * x + s0;
    s0 = (k[1] * x + s1) - k[3] * y;
    s1 = k[2] * x - k[4] * y;
    return y;
}

inline double peakSample (const double* k, double* state, double x) { return peakStep (k, state[0], state[1], x); }

} // namespace

MRVLadderFilterBase::Channel::Channel() : stageInputs (kStages, true), stageOutputs (kStages, true) {}

// The block with steady coefficients for one or two channels (lane by lane
// exactly the operations of peakSample and stages(), in the same order, so a
// channel's output does not depend on whether it runs alone or beside
// another), all state in locals.
template <typename V, unsigned N>
void MRVLadderFilterNoSVF::runBlock (double* const* data, Channel* const* channels, bool peak, double s, unsigned n)
{
    using L = Lanes<V, N>;
    const bool cascade = s != 0.0;
    if (! cascade)
        for (unsigned c = 0; c < N; ++c)
            stages (*channels[c], 0.0, 0.0); // clears stages that were in use
    if (! peak && ! cascade) return;

    double* states[2][N];
    double* inputs[N];
    double* outputs[N];
    for (unsigned c = 0; c < N; ++c)
    {
        states[0][c] = &channels[c]->peak[0];
        states[1][c] = &channels[c]->peak[1];
        inputs[c] = channels[c]->stageInputs.data();
        outputs[c] = channels[c]->stageOutputs.data();
        if (cascade) channels[c]->stagesUsed = true;
    }
    V s0 = L::load (states[0], 0), s1 = L::load (states[1], 0);
    V xs[kStages], ys[kStages];
    for (unsigned j = 0; j < kStages; ++j)
    {
        xs[j] = L::load (inputs, j);
        ys[j] = L::load (outputs, j);
    }
    const double* const k = mPeak;
    const double* const w = mWeights.data();
    const double b0 = mB0, b1 = mB1, a1 = mA1;

    for (unsigned i = 0; i < n; ++i)
    {
        V x = L::load (data, i);
        if (peak) x = peakStep (k, s0, s1, x);
        if (s < 0.0)
        {
            for (unsigned j = 0; j < kStages; ++j)
            {
                const V y = b0 * x + b1 * xs[j] - a1 * ys[j];
                xs[j] = x;
                ys[j] = y;
                x = x + w[j + 1] * (x - y);
            }
        }
        else if (s > 0.0)
        {
            V acc = w[0] * x;
            for (unsigned j = 0; j < kStages; ++j)
            {
                const V y = b0 * x + b1 * xs[j] - a1 * ys[j];
                xs[j] = x;
                ys[j] = y;
                x = y;
                acc = acc + w[j + 1] * y;
            }
            x = acc;
        }
        L::store (data, i, x);
    }

    L::store (states[0], 0, s0);
    L::store (states[1], 0, s1);
    for (unsigned j = 0; j < kStages; ++j)
    {
        L::store (inputs, j, xs[j]);
        L::store (outputs, j, ys[j]);
    }
}

MRVLadderFilterBase::MRVLadderFilterBase (const MRVAudioSetup& setup, bool kind, double threshold)
    : MRVResettable (setup.resetter), mSampleRate (setup.sampleRate), mHighPass (kind), mWeights (kStages + 1, true),
      mCutoff (setup.blockSize, setup.resetter, setup.sampleRate),
      mSlope (setup.blockSize, setup.resetter, setup.sampleRate),
      mResonanceControl (setup.blockSize, setup.resetter, setup.sampleRate),
      mCompensation (setup.blockSize, setup.resetter, setup.sampleRate), mChannels (setup.channelCount)
{
    const double sampleRate = setup.sampleRate;
    if (threshold > 0.0)
    {
        mThreshold = threshold;
        mThresholdSet = true;
    }

    // The cutoff moves on a log scale: a thousandfold change takes 0.5 s.
    mCutoff.setSlewRate (6.907755278982137, 13.815510557964274);
    mCutoff.setLimits (0.0, std::log (highestFrequency (sampleRate)));
    mCutoff.addUnaryTransform (MRVEasingFloat<double>::exponential);

    mSlope.setSlewRate (8.0, 16.0);
    mSlope.setLimits (-4.0, 8.0);

    mResonanceControl.setSlewRate (24.0, 48.0);
    mResonanceControl.setLimits (-24.0, 24.0);

    mCompensation.setSlewRate (6.0, 12.0);
    mCompensation.setLimits (-12.0, 0.0);
    mCompensation.addUnaryTransform (MRVEasingFloat<double>::dBToGain);
}

MRVLadderFilterBase::~MRVLadderFilterBase() = default;

void MRVLadderFilterBase::reset()
{
    for (auto& channel : mChannels)
    {
        channel.peak[0] = channel.peak[1] = 0.0;
        channel.stageInputs.clear();
        channel.stageOutputs.clear();
    }
}

void MRVLadderFilterBase::setFrequency (double hz)
{
    mCutoff.setTarget (std::log (hz), kChangeTime);

    bool active = true;
    if (mThresholdSet)
        active = mHighPass ? ! (hz <= mThreshold) : ! (hz >= std::min (mThreshold, highestFrequency (mSampleRate)));
    const double enable = active ? 1.0 : 0.0;
    if (enable == mEnable) return;
    mEnable = enable;
    if (mResonanceSet) setResonance (mResonance);
    if (mSlopeSet) setSlope (mSlopeSetting);
}

void MRVLadderFilterBase::setResonance (double dB)
{
    mResonance = dB;
    mResonanceSet = true;
    const double r = dB * mEnable;
    mResonanceControl.setTarget (r, kChangeTime);
    mCompensation.setTarget (-std::max (r - 18.0, 0.0), kChangeTime);
}

void MRVLadderFilterBase::setSlope (double x)
{
    mSlopeSetting = x;
    mSlopeSet = true;
    // ln 25: x = −1 gives (25 − 1)/3 = 8 stages.
    const double c = x <= 0.0 ? 2.0 * (std::exp (-3.2188758248682006 * x) - 1.0) / 6.0 : -4.0 * x;
    mSlope.setTarget (c * mEnable, kChangeTime);
}

double MRVLadderFilterNoSVF::stages (Channel& channel, double x, double s)
{
    double* const xs = channel.stageInputs.data();
    double* const ys = channel.stageOutputs.data();
    const double* const w = mWeights.data();
    const double b0 = mB0, b1 = mB1, a1 = mA1;

    if (s < 0.0)
    {
        channel.stagesUsed = true;
        for (unsigned j = 0; j < kStages; ++j)
        {
            const double y = b0 * x + b1 * xs[j] - a1 * ys[j];
            xs[j] = x;
            ys[j] = y;
            x = x + w[j + 1] * (x - y);
        }
        return x;
    }
    if (s > 0.0)
    {
        channel.stagesUsed = true;
        double acc = w[0] * x;
        for (unsigned j = 0; j < kStages; ++j)
        {
            const double y = b0 * x + b1 * xs[j] - a1 * ys[j];
            xs[j] = x;
            ys[j] = y;
            x = y;
            acc = acc + w[j + 1] * y;
        }
        return acc;
    }
    if (channel.stagesUsed)
    {
        // Bypassed stages must start from silence when they come back.
        channel.stageInputs.clear();
        channel.stageOutputs.clear();
        channel.stagesUsed = false;
    }
    return x;
}

void MRVLadderFilterNoSVF::process (MRVAudioBuffer<double>& io, unsigned n)
{
    mCutoff.process (n);
    mSlope.process (n);
    mResonanceControl.process (n);
    const unsigned channels = io.getNumChannels();

    const bool moving = mCutoff.isRamping() || mSlope.isRamping() || mResonanceControl.isRamping();
    if (moving || mCutoff.hasChanged() || mSlope.hasChanged() || mResonanceControl.hasChanged())
    {
        mCutoff.clearChanged();
        mSlope.clearChanged();
        mResonanceControl.clearChanged();
        const double* const f = mCutoff.getBuffer();
        const double* const r = mResonanceControl.getBuffer();
        const double* const s = mSlope.getBuffer();
        for (unsigned i = 0; i < n; ++i)
        {
            updateCoefficients (f[i], r[i], s[i]);
            for (unsigned c = 0; c < channels; ++c)
            {
                Channel& channel = mChannels[c];
                double x = io.getChannel (c)[i];
                if (channel.mode != SectionMode::skipped) x = peakSample (mPeak, channel.peak, x);
                io.getChannel (c)[i] = stages (channel, x, s[i]);
            }
        }
    }
    else
    {
        // Two channels at a time; a lone last channel, or a pair whose peak
        // sections are not both running, takes the same steps one by one.
        const double s = mSlope.getOutput();
        unsigned c = 0;
        for (; c + 2 <= channels; c += 2)
        {
            Channel* const pair[2] = { &mChannels[c], &mChannels[c + 1] };
            const bool peaks[2] = { pair[0]->mode != SectionMode::skipped, pair[1]->mode != SectionMode::skipped };
            double* const data[2] = { io.getChannel (c), io.getChannel (c + 1) };
            if (peaks[0] == peaks[1])
                runBlock<Pair, 2> (data, pair, peaks[0], s, n);
            else
                for (unsigned k = 0; k < 2; ++k)
                    runBlock<double, 1> (data + k, pair + k, peaks[k], s, n);
        }
        if (c < channels)
        {
            Channel* const lone[1] = { &mChannels[c] };
            double* const data[1] = { io.getChannel (c) };
            runBlock<double, 1> (data, lone, lone[0]->mode != SectionMode::skipped, s, n);
        }
        for (unsigned k = 0; k < channels; ++k)
        {
            Channel& channel = mChannels[k];
            if (channel.mode == SectionMode::neutral
                && std::abs (channel.peak[0]) + std::abs (channel.peak[1]) < kPeakSilence)
                channel.mode = SectionMode::skipped;
        }
    }

    mCompensation.process (n);
    const MRVSIMD& simd = *vMRV_simdInstance;
    if (mCompensation.isRamping())
        for (unsigned c = 0; c < channels; ++c)
            simd.vMul (mCompensation.getBuffer(), io.getChannel (c), n);
    else if (mCompensation.getOutput() != 1.0)
        for (unsigned c = 0; c < channels; ++c)
            simd.vsMul (io.getChannel (c), mCompensation.getOutput(), io.getChannel (c), n);
}

void MRVLadderFilterNoSVF::updateCoefficients (double f, double r, double s)
{
    const double fs = mSampleRate;
    const double fN = highestFrequency (fs);

    // Resonance shapes, fitted over 0 … 24 dB: P drives the stage corner
    // ratio K and the peak quality Q.
    const double R = std::clamp (r, -24.0, 24.0);
    const double A = std::abs (R);
    const double P =
        A * (0.025097676404604 + A * (0.001821032051426 + A * (-8.426848863881149e-05 + A * 9.65911272516193e-07)));
    const double K = 1.475876089098149 + 0.132717427465072 * std::exp (-1.777998524720204 * P);
    const double G = 0.570809831826749 * std::exp (1.502143669255157 * P)
                     + 1.699608885133215e-06 * std::exp (14.598913161294163 * P);
    const double S = std::pow (std::sin (P * kPi / 2.0), 3.0);
    const double q0 = R >= 0.0 ? 0.172743461570277 : 0.345486923140554;
    const double Q = q0 + S * (G - q0);

    // The stages: a bilinear one-pole low-pass at f·K, or for the high-pass
    // kind the same prototype with z → −z, a one-pole high-pass at f/K.
    const double fc = mHighPass ? fs / 2.0 - std::min (f / K, fN) : std::min (f * K, fN);
    const double T = std::tan (kPi * fc / fs);
    const double p = (1.0 - T) / (1.0 + T);
    mB0 = (1.0 - p) / 2.0;
    mB1 = mHighPass ? -mB0 : mB0;
    mA1 = mHighPass ? p : -p;

    // The peak makes up for what the stages take away at f, in proportion
    // to the resonance.
    const double D1 = -8.685889638065037 * std::log (1.0 / std::sqrt (1.0 + 1.0 / (K * K)));
    const double u = std::min (std::max (A / 24.0, 0.0), 1.0);
    const double sign = R > 0.0 ? 1.0 : (R < 0.0 ? -1.0 : 0.0);
    const double gain = sign * (A + u * std::max (D1 * s, 0.0));

    if (gain == 0.0)
    {
        static constexpr double identity[5] = { 1.0, 0.0, 0.0, 0.0, 0.0 };
        std::copy (identity, identity + 5, mPeak);
        for (auto& channel : mChannels)
            channel.mode = SectionMode::neutral;
    }
    else
    {
        const double V = std::pow (10.0, gain / 40.0);
        const double w = 2.0 * kPi * std::min (f, fN) / fs;
        const double alpha = std::sin (w) / (2.0 * Q);
        const double cw = -2.0 * std::cos (w);
        const double a0 = 1.0 + alpha / V;
        const double peak[5] = { (1.0 + alpha * V) / a0, cw / a0, (1.0 - alpha * V) / a0, cw / a0,
                                 (1.0 - alpha / V) / a0 };
        std::copy (peak, peak + 5, mPeak);
        for (auto& channel : mChannels)
            channel.mode = SectionMode::active;
    }

    double* const w = mWeights.data();
    if (s < 0.0)
    {
        // Shelves: −6·s dB in all, up to 6 dB per stage.
        const double x = -6.0 * s;
        w[0] = 0.0;
        for (unsigned k = 1; k <= kStages; ++k)
            w[k] = std::max (std::exp (std::min (x - 6.0 * (double) (k - 1), 6.0) * kDbToLog) - 1.0, 0.0);
    }
    else
        for (unsigned k = 0; k <= kStages; ++k)
            w[k] = tapWeight (s - (double) k + 1.0);
}
