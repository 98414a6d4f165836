/*
 * Builds a filtered control signal in mSignal from the main input, the external sidechain or a
 * blend of both. The parameter methods turn changed values into filter settings, an equaliser
 * curve and ramp targets. For each block, selectSource() must fill mSignal before filter() works
 * on it in place, with the same n. The filter switch is folded into the settings of the stages
 * rather than skipping them, so filter() runs the same chain whether it is on or off.
 */
#include "dsp/dynamics/MRV0066Sidechain.h"

#include "core/vector/vMRV.h"

#include <algorithm>
#include <cmath>

unsigned MRV0066Sidechain::tiltLengthFor (double sampleRate)
{
    return MRVCurveEQ<float>::fftSizeFor (4096, sampleRate);
}

MRV0066Sidechain::MRV0066Sidechain (const MRVAudioSetup& setup)
    : MRVAudioBaseM (setup), mSignal (setup.channelCount, setup.blockSize), mBlendScratch (setup.blockSize, true),
      mHighFilter (setup, false, -1.0), mLowFilter (setup, true, -1.0),
      mTilt (tiltLengthFor (setup.sampleRate), setup.blockSize, setup.sampleRate, setup.channelCount),
      mTrim (setup.blockSize, setup.resetter, setup.sampleRate), mSourceBlend (setup), mListen (setup)
{
    mTrim.setSlewRate (9.999999999999998, 66.66666666666666);
}

MRV0066Sidechain::~MRV0066Sidechain() = default;

// Designs the tilt curve in mTilt.mCurve, first as linear gains and then in dB, and hands it to
// the equaliser. With filterOn at 0 the tilt becomes 0 and the curve flat.
void MRV0066Sidechain::setTilt (float tiltDb, float filterOn)
{
    const float tilt = tiltDb * filterOn;
    const double D = 2.0 * (double) tilt;
    // The floor of 12 dB keeps the steepness e positive for small tilts: at Y = 0 the logarithm
    // below would be taken of 0. Smaller tilts are scaled by the exponent D / −Y instead.
    const double Y = std::max (std::fabs (D), 12.0);
    const unsigned P = mTilt.mBins;
    double* s = mTilt.mCurve.data();

    // No tilt is exactly flat (the normalisation would leave rounding
    // noise), which the equaliser passes untouched.
    if (D == 0.0)
    {
        vMRV_vClr (s, P);
        mTilt.mEq->setMagnitudesDb (s);
        return;
    }

    // A logistic step in log frequency between 20 Hz and 20 kHz whose
    // steepness e makes the two ends differ by exactly Y dB in power; raised
    // to −D/(2Y) it becomes a linear gain from 1 up to 10^(D/20).
    const double z = std::exp (-0.11512925464970228 * Y);
    // 13.8155 is 2 · ln 1000, so 1000^e = 10^(Y/10) − 1 and c = 10^(−Y/10). For Y = 12, e is about
    // 0.391 and c about 0.063.
    const double e = 2.0 * std::log (1.0 / (z * z) - 1.0) / 13.815510557964274;
    const double c = 1.0 / (std::pow (1000.0, e) + 1.0);
    for (unsigned k = 0; k < P; ++k)
    {
        // Keeps a bin at 0 Hz from dividing by zero in 20000 / f.
        const double f = std::max (mTilt.mFrequencies[k], 1.0);
        const double step =
            1.0 / (std::pow (f / 20.0, e) + 1.0) + c * std::sqrt (1.0 / (std::pow (20000.0 / f, e) + 1.0));
        // The step tends to 1 far below 20 Hz and to c far above 20 kHz. For a tilt of 3 dB, D = 6
        // and Y = 12, so the upper limit is 0.063^(−1/4), about 2, or +6 dB.
        s[k] = std::exp (std::log (std::sqrt (step)) * (D / -Y));
    }

    // Loudness normalisation: the weighted RMS of the tilt equals that of the
    // weighting alone.
    vMRV_vMul (mTilt.mReference.data(), s, mTilt.mWeighted.data(), P);
    double tiltedRms = 0.0;
    vMRV_rms (mTilt.mWeighted.data(), &tiltedRms, P);
    // 8.6859 is 20 / ln 10, so G is in dB: a tilted RMS twice the reference gives −6.02 dB, which
    // lowers the whole curve.
    const double G = std::log (mTilt.mReferenceRms / tiltedRms) * 8.685889638065037;

    // s must stay linear until its RMS has been taken; only here is it overwritten with dB values.
    for (unsigned k = 0; k < P; ++k)
        s[k] = std::log (s[k]) * 8.685889638065037 + G;
    mTilt.mEq->setMagnitudesDb (s);
}

void MRV0066Sidechain::setTrim (float trimDb, float filterOn)
{
    double target = 1.0;
    // The switch is tested rather than multiplied in, so turning the filter off gives unity gain
    // even when the trim is at its mute value. That value maps to an exact 0, which the
    // exponential would not reach; −6 dB gives about 0.501.
    if (filterOn != 0.0f) target = trimDb == kTrimMute ? 0.0 : (double) std::exp (0.115129255f * trimDb);
    mTrim.setTarget (target, 0.25);
}

void MRV0066Sidechain::setLowFilter (float hz, float resonanceDb, float slopePercent, float filterOn)
{
    // Switching off zeroes resonance and slope but leaves the frequency in place; a slope of 50 %
    // becomes 0.5.
    mLowFilter.setResonance ((double) (resonanceDb * filterOn));
    mLowFilter.setFrequency ((double) hz);
    mLowFilter.setSlope ((double) (slopePercent * 0.01f * filterOn));
}

void MRV0066Sidechain::setHighFilter (float hz, float resonanceDb, float slopePercent, float filterOn)
{
    mHighFilter.setResonance ((double) (resonanceDb * filterOn));
    mHighFilter.setFrequency ((double) hz);
    mHighFilter.setSlope ((double) (slopePercent * 0.01f * filterOn));
}

void MRV0066Sidechain::setSourceBlend (float source, float blendPercent)
{
    mExternalSelected = source == 1.0f;
    // The target is the sidechain's share: a blend of 75 % gives 0.75, and any source other than 1
    // heads back to 0, the main input alone.
    mSourceBlend.setTarget (mExternalSelected ? (double) blendPercent * 0.01 : 0.0, 0.25);
}

void MRV0066Sidechain::setListen (float listen) { mListen.setTarget (listen == 1.0f ? 1.0 : 0.0, 0.25); }

void MRV0066Sidechain::applyFilterParameterChanges (const std::vector<MRVParameterState>& params, unsigned first)
{
    // A row block that does not fit in params is ignored whole, so the indexing below stays within
    // the vector.
    if (first + rowCount > params.size()) return;
    const MRVParameterState* p = params.data() + first;
    // The setters for tilt, trim and both filters fold the switch into their values, so a change
    // of it must run all four again. Source and blend do not depend on it.
    const bool switched = p[rowFilterOn].changed;
    const float filterOn = p[rowFilterOn].value;

    if (switched || p[rowTilt].changed) setTilt (p[rowTilt].value, filterOn);
    if (switched || p[rowTrim].changed) setTrim (p[rowTrim].value, filterOn);
    if (switched || p[rowFreqLow].changed || p[rowResonanceLow].changed || p[rowSlopeLow].changed)
        setLowFilter (p[rowFreqLow].value, p[rowResonanceLow].value, p[rowSlopeLow].value, filterOn);
    if (switched || p[rowFreqHigh].changed || p[rowResonanceHigh].changed || p[rowSlopeHigh].changed)
        setHighFilter (p[rowFreqHigh].value, p[rowResonanceHigh].value, p[rowSlopeHigh].value, filterOn);
    if (p[rowSource].changed || p[rowBlend].changed) setSourceBlend (p[rowSource].value, p[rowBlend].value);
}

void MRV0066Sidechain::applyListenParameterChange (const std::vector<MRVParameterState>& params, unsigned first)
{
    if (first + rowCount > params.size()) return;
    if (params[first + rowListen].changed) setListen (params[first + rowListen].value);
}

void MRV0066Sidechain::selectSource (const MRVAudioBuffer<double>& main, const MRVAudioBuffer<float>& sidechain,
                                     bool sidechainPresent, unsigned n)
{
    const unsigned channels = std::min (mChannelCount, mSignal.getNumChannels());
    const bool external = sidechainPresent && mExternalSelected;

    // Stays on this path while the blend is ramping or above 0, so deselecting the sidechain fades
    // out instead of jumping to the main input.
    if (external || mSourceBlend.isRamping() || mSourceBlend.getOutput() > 0.0)
    {
        // Advanced once per block, ahead of the loop, so that the channels share one ramp.
        mSourceBlend.process (n);
        for (unsigned c = 0; c < channels; ++c)
        {
            const int m = sourceChannelFor (c, main.getNumChannels(), channels);
            const int s = sourceChannelFor (c, sidechain.getNumChannels(), channels);
            double* out = mSignal.getChannel (c);
            if (m < 0)
            {
                vMRV_vClr (out, n);
                continue;
            }
            const double* dry = main.getChannel ((unsigned) m);
            // Without a sidechain channel to pair with, this channel carries the main input
            // unblended.
            if (s < 0)
            {
                vMRV_vCopy (dry, out, n);
                continue;
            }
            // Copying first brings the float sidechain into the double buffer, so the crossfade
            // gets both inputs in one precision and can write over out.
            vMRV_vCopy (sidechain.getChannel ((unsigned) s), out, n);
            mSourceBlend.crossfade (mBlendScratch.data(), out, dry, out, n);
        }
    }
    else
    {
        // The blend rests at 0 here, so it needs no processing and the main input is copied as it
        // is.
        for (unsigned c = 0; c < channels; ++c)
        {
            const int m = sourceChannelFor (c, main.getNumChannels(), channels);
            if (m < 0)
                vMRV_vClr (mSignal.getChannel (c), n);
            else
                vMRV_vCopy (main.getChannel ((unsigned) m), mSignal.getChannel (c), n);
        }
    }
    // Runs after either path, so the listen ramp keeps moving whichever source is in use.
    mListen.process (n);
}

void MRV0066Sidechain::filter (unsigned n)
{
    mLowFilter.process (mSignal, n);
    mHighFilter.process (mSignal, n);
    mTilt.mEq->process (mSignal, n);
    // The trim ramp is computed once and then applied to each channel; advancing it inside the
    // loop would give channels different gains.
    mTrim.process (n);
    for (unsigned c = 0; c < mSignal.getNumChannels(); ++c)
        mTrim.multiply (mSignal.getChannel (c), n);
}

void MRV0066Sidechain::reset()
{
    mTilt.mEq->reset();
    // The listen delay is cleared only if it was in use, and dropping the flag afterwards spares a
    // repeated reset the same work.
    if (! mListenDelayInUse) return;
    if (mListenDelay.isPrepared()) mListenDelay.clear();
    mListenDelayInUse = false;
}
