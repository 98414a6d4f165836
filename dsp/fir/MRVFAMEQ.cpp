/*
 * Turns a dB curve into FIR taps and brings them into running audio by crossfading between two
 * engines, A and B. A curve is stored, designed into mKernel and flagged by mReady; the next
 * processed block copies the taps into the idle engine and starts the ramp. While mFading is set
 * both engines run and a newer curve waits behind mPending; when the fade is over mAActive flips
 * and the roles swap. setup has to come first, since it creates the engines, the ramp and the
 * designer that the other methods use.
 */
#include "dsp/fir/MRVFAMEQ.h"

#include "core/utils/MRVPrecondition.h"
#include "core/vector/MRVDispatch.h"
#include "dsp/design/MRVFIRDesigner.h"
#include "dsp/design/MRVKaiser.h"
#include "dsp/smoothing/MRVEasingFloat.h"

#include <algorithm>
#include <cmath>

namespace
{
// FIRs up to this length run in direct form; longer ones by FFT.
constexpr unsigned kLongestDirectFIR = 256;
// A curve within this many dB of flat everywhere is the identity.
constexpr double kFlatDb = 1e-6;
// Bounds the values given to the designer; 300 dB is already an amplitude factor of 10^15.
constexpr double kDesignLimitDb = 300.0;
// 75 ms for a swing from 0 to 1.
constexpr double kDefaultFadeRate = 13.333333333333334;
} // namespace

template <typename T, typename U>
MRVFAMEQ<T, U>::MRVFAMEQ() = default;

template <typename T, typename U>
MRVFAMEQ<T, U>::~MRVFAMEQ() = default;

template <typename T, typename U>
void MRVFAMEQ<T, U>::setup (const MRVAudioSetup& setup, unsigned firLength, bool linearPhase, double windowFactor)
{
    const unsigned blockSize = setup.blockSize, channels = setup.channelCount;
    // A local copy, because the designer below takes the rate by address.
    double sampleRate = setup.sampleRate;
    const unsigned N = firLength;
    MRV_PRECONDITION (N >= 2 && (N & (N - 1)) == 0, "the FIR length is a power of two");
    MRV_PRECONDITION (blockSize >= 1 && channels >= 1, "a block and a channel at least");
    mLinearPhase = linearPhase;
    mFIRLength = N;
    mResponsePoints = N / 2;
    mChannels = channels;
    mSampleRate = sampleRate;

    mWet = MRVArray<T> (blockSize, true);
    mDry = MRVArray<T> (blockSize, true);
    mRamp = std::make_unique<MRVEasingFloat<T>> (blockSize, sampleRate);
    mRamp->setSlewRate (T (1), T (kDefaultFadeRate));
    mRamp->setLimits (T (0), T (1));

    mDirectMode = N <= kLongestDirectFIR;
    // A repeated setup can change the mode, so both pairs are released and only the pair for this
    // mode is built. Code that uses an engine must therefore test mDirectMode first.
    mConvolverA.reset();
    mConvolverB.reset();
    mDirectA.reset();
    mDirectB.reset();
    if (mDirectMode)
    {
        mDirectA = std::make_unique<MRVDirectFIR<T>> (setup, N);
        mDirectB = std::make_unique<MRVDirectFIR<T>> (setup, N);
    }
    else
    {
        mConvolverA = std::make_unique<MRVFFTConvolver<T>> (channels, N);
        mConvolverB = std::make_unique<MRVFFTConvolver<T>> (channels, N);
    }

    mKernel = std::make_unique<MRVFIRKernel<T>> (N);
    // In linear phase the impulse sits at the centre tap, so the identity has the same N/2 delay
    // as a designed filter and a fade between them stays aligned in time.
    mKernel->setUnitImpulse (linearPhase ? N / 2 : 0);

    mSplit = std::make_unique<MRVAudioBuffer<T>> (channels, blockSize);
    mConversion = std::make_unique<MRVAudioBuffer<T>> (channels, blockSize);

    mDesigner = std::make_unique<MRVFIRDesigner> (
        &sampleRate, N, linearPhase ? MRVFIRDesigner::kLinearPhase : MRVFIRDesigner::kMinimumPhase);
    // The designer writes its own transform length of taps.
    mTapScratch = MRVArray<double> (std::max (N, mDesigner->getSize()), true);
    mTargetCurve = MRVArray<double> (N / 2, true);
    mWindow = MRVArray<double> (N, true);
    // With windowFactor 1 and N = 1024 the shape value is 30 here and 60 for the half window
    // below.
    if (linearPhase)
        makeKaiserWindow (mWindow.data(), N, false, windowFactor * 30720.0 / N);
    else
        makeKaiserWindow (mWindow.data(), N, true, windowFactor * 61440.0 / N);

    mRampDelay.reset();
    if (linearPhase)
    {
        // Carries the ramp N/2 samples late for the output weights. The zeros placed ahead of it
        // mean r = 0, so the outputs stay fully on the old engine until the delay has passed.
        mRampDelay = std::make_unique<MRVCircularBuffer<T>> (1, blockSize + N, false);
        mRampDelay->writeValue (N / 2, T (0));
    }
    mSamplesAfterRamp = 0;

    mPending = false;
    // The impulse counts as a finished design. The first block loads it without a fade into B, the
    // idle engine, which thereby becomes the active one.
    mReady = true;
    mFading = false;
    mAActive = true;
    mFirstLoad = true;
    mIdentityLoaded = true;
}

template <typename T, typename U>
void MRVFAMEQ<T, U>::setFadeTime (double milliseconds)
{
    // 0 ms gives an infinite rate, with which every ramp is a jump.
    mRamp->setSlewRate (T (1), T (1000.0 / milliseconds));
}

template <typename T, typename U>
void MRVFAMEQ<T, U>::getBinFrequencies (U* out)
{
    // At 48 kHz and N = 1024 the points are 46.875 Hz apart and end at 23953.125 Hz; Nyquist
    // itself is not among them.
    for (unsigned k = 0; k < mResponsePoints; ++k)
        out[k] = (U) k * mSampleRate / (U) mFIRLength;
}

template <typename T, typename U>
void MRVFAMEQ<T, U>::setMagnitudesDb (const U* dB)
{
    // The copy must come before the design: setResponse passes mTapScratch as dB, and designKernel
    // overwrites that array.
    std::copy_n (dB, mResponsePoints, mTargetCurve.data());
    if (mFading)
        mPending = true;
    else
        designKernel();
}

template <typename T, typename U>
void MRVFAMEQ<T, U>::setResponse (U* frequencies, const U* dB, unsigned count)
{
    MRV_PRECONDITION (count >= 1, "a response of one point at least");
    const U nyquist = mSampleRate / 2;
    for (unsigned i = 0; i < count; ++i)
        frequencies[i] = std::clamp (frequencies[i], U (1), nyquist);

    // The curve is sampled where the design places its points, k·fs/N, so
    // the response lands at the frequencies the caller asked for.
    U* const curve = mTapScratch.data();
    // Both lists ascend, so j only moves forward and one pass serves all the points.
    unsigned j = 1;
    for (unsigned k = 0; k < mResponsePoints; ++k)
    {
        // Raises bin 0 from 0 Hz to 1 Hz, where the logarithm is finite.
        const U g = std::max ((U) k * mSampleRate / (U) mFIRLength, U (1));
        if (g <= frequencies[0])
            curve[k] = dB[0];
        else if (g > frequencies[count - 1])
            curve[k] = dB[count - 1];
        else
        {
            // The branches above leave frequencies[0] < g ≤ frequencies[count − 1], so the search
            // ends inside the list. It stops with frequencies[j − 1] < g ≤ frequencies[j], which
            // keeps the divisor below above zero even when frequencies repeat. A single point
            // never gets here.
            while (frequencies[j] < g)
                ++j;
            // Between 0 dB at 100 Hz and 6 dB at 400 Hz, g = 200 Hz gives v = 0.5 and thus 3 dB.
            const U v = (std::log (g) - std::log (frequencies[j - 1]))
                        / (std::log (frequencies[j]) - std::log (frequencies[j - 1]));
            curve[k] = v * dB[j] + (1 - v) * dB[j - 1];
        }
    }
    setMagnitudesDb (curve);
}

template <typename T, typename U>
void MRVFAMEQ<T, U>::designKernel()
{
    const unsigned N = mFIRLength;
    double m = 0.0;
    for (unsigned k = 0; k < mResponsePoints; ++k)
        m = std::max (m, std::fabs (mTargetCurve[k]));

    // The test uses the largest deviation of the whole curve, so a single point off flat is enough
    // to require a real design.
    if (m < kFlatDb)
        mKernel->setUnitImpulse (mLinearPhase ? N / 2 : 0);
    else
    {
        double* const magnitudes = mDesigner->getMagnitudes();
        for (unsigned k = 0; k < mResponsePoints; ++k)
            magnitudes[k] = std::clamp (mTargetCurve[k], -kDesignLimitDb, kDesignLimitDb);
        mDesigner->design (mTapScratch.data(), true);
        // The scratch array can hold more than N designed taps; only the first N are windowed and
        // kept.
        vMRV_simdInstance->vMul (mWindow.data(), mTapScratch.data(), N);
        for (unsigned i = 0; i < N; ++i)
            mKernel->taps[i] = (T) mTapScratch[i];
        // This flag decides whether updateKernel may bypass a convolver and whether processNative
        // reports untouched buffers, so it must be cleared for a designed filter.
        mKernel->identity = false;
    }
    mPending = false;
    mReady = true;
}

// Moves the latest design into the idle engine. It does nothing during a fade, when both engines
// are in use and neither may be overwritten.
template <typename T, typename U>
void MRVFAMEQ<T, U>::updateKernel (bool fade)
{
    mFirstLoad = false;
    if (mPending && ! mFading) designKernel();
    if (! mReady || mFading) return;

    mIdentityLoaded = mKernel->identity;
    const bool idleIsA = ! mAActive;
    if (mDirectMode)
    {
        MRVDirectFIR<T>& idle = idleIsA ? *mDirectA : *mDirectB;
        // The new engine starts from silence. In a fade this fits its input, whose weight √r also
        // starts at 0.
        idle.clearHistory();
        idle.kernel().taps = mKernel->taps;
        idle.kernel().identity = mKernel->identity;
    }
    else
    {
        MRVFFTConvolver<T>& idle = idleIsA ? *mConvolverA : *mConvolverB;
        idle.reset();
        // A minimum-phase identity is skipped altogether; a linear-phase one
        // still has to delay by N/2.
        if (! mKernel->identity || mLinearPhase)
            idle.loadKernel (mKernel->taps.data());
        else
            idle.setBypassed (true);
    }

    if (fade)
    {
        // mAActive still names the old engine during the fade; processNative flips it at the end.
        mRamp->jumpTo (T (0));
        mRamp->setTarget (T (1), T (0.25));
        mFading = true;
    }
    else
    {
        // Without a fade the freshly loaded engine takes over here, before the block is filtered.
        mRamp->jumpTo (T (1));
        mAActive = ! mAActive;
        mFading = false;
    }

    if (mLinearPhase)
    {
        // Discards the previous fade's ramp and restores the N/2 lag, so that the output weights
        // start from r = 0 again.
        mRampDelay->clear();
        mRampDelay->writeValue (mFIRLength / 2, T (0));
        mSamplesAfterRamp = 0;
    }
    mReady = false;
}

template <typename T, typename U>
void MRVFAMEQ<T, U>::reset()
{
    updateKernel (false);
    if (mDirectMode)
    {
        // Both, so that an engine fading in after the reset starts from
        // silence as well.
        mDirectA->clearHistory();
        mDirectB->clearHistory();
    }
    else
    {
        mConvolverA->reset();
        mConvolverB->reset();
    }
    // The engines are silent now: a design that arrives later has nothing
    // to crossfade from, so it loads at once, as the first one does.
    mFirstLoad = true;
}

template <typename T, typename U>
void MRVFAMEQ<T, U>::runEngine (bool a, MRVAudioBuffer<T>& buffers, unsigned frames)
{
    // The direct FIR stores all inputs in its histories before it writes, so the same buffers can
    // serve as input and output.
    if (mDirectMode)
    {
        (a ? *mDirectA : *mDirectB).process (buffers, buffers, frames);
        return;
    }

    MRVFFTConvolver<T>& convolver = a ? *mConvolverA : *mConvolverB;
    // Leaving the samples alone is the identity. In a fade they still get √r before and after this
    // call, hence the right share r.
    if (convolver.isBypassed()) return;
    constexpr unsigned P = MRVFFTConvolver<T>::kPartitionSize;
    if (frames <= P)
    {
        convolver.process (buffers, buffers, frames, 0);
        return;
    }
    // Longer blocks are cut where the convolver's partitions end, so every
    // whole partition after the first cut arrives in one call.
    unsigned offset = 0;
    while (offset < frames)
    {
        const unsigned remaining = frames - offset;
        // If P were 128, an input fill of 100 and 300 frames would give pieces of 28, 128, 128 and
        // 16.
        const unsigned toBoundary = P - convolver.getInputFill();
        const unsigned n = remaining >= toBoundary ? toBoundary : remaining;
        convolver.process (buffers, buffers, n, offset);
        offset += n;
    }
}

template <typename T, typename U>
void MRVFAMEQ<T, U>::splitWeights (const T* r, unsigned n)
{
    for (unsigned i = 0; i < n; ++i)
    {
        mDry[i] = std::sqrt (T (1) - r[i]);
        mWet[i] = std::sqrt (r[i]);
    }
}

template <typename T, typename U>
bool MRVFAMEQ<T, U>::processNative (MRVAudioBuffer<T>& buffers, unsigned frames)
{
    updateKernel (! mFirstLoad);

    if (! mFading)
    {
        runEngine (mAActive, buffers, frames);
        // A linear-phase identity still delays the signal by N/2, so it counts as a change.
        return mIdentityLoaded ? mLinearPhase : true;
    }

    const MRVSIMD& k = *vMRV_simdInstance;
    mRamp->process (frames);
    const T* r = mRamp->getBuffer();
    if (mLinearPhase)
    {
        // Written before the delayed weights are read, because a block longer than N/2 reads back
        // part of its own ramp.
        T* const source = const_cast<T*> (r);
        mRampDelay->write (&source, 0, frames);
    }

    splitWeights (r, frames);
    MRVAudioBuffer<T>& split = *mSplit;
    for (unsigned c = 0; c < mChannels; ++c)
    {
        T* const x = buffers.getChannel (c);
        // The old engine's copy has to be taken first, as the next line scales x in place.
        k.vMul (x, mDry.data(), split.getChannel (c), frames);
        k.vMul (mWet.data(), x, frames);
    }

    runEngine (mAActive, split, frames);
    runEngine (! mAActive, buffers, frames);

    // In linear phase the outputs are weighted as the inputs were N/2
    // samples earlier, where the FIRs' centre sits.
    if (mLinearPhase) splitWeights (mRampDelay->oldest (0), frames);

    for (unsigned c = 0; c < mChannels; ++c)
    {
        T* const x = buffers.getChannel (c);
        k.vMulMulAdd (mWet.data(), x, mDry.data(), split.getChannel (c), x, frames);
    }

    if (! mRamp->isRamping())
    {
        // The old engine must run on until the delayed output weights have reached the new one.
        // With N = 1024 and blocks of 256, the block in which the ramp ends and the next one count
        // up to 512, and the swap follows after the third.
        if (mLinearPhase && mSamplesAfterRamp < mFIRLength / 2)
            mSamplesAfterRamp += frames;
        else
        {
            mAActive = ! mAActive;
            mFading = false;
        }
    }
    // Drops the values this block has used, which keeps the lag at N/2 for the next one.
    if (mLinearPhase) mRampDelay->advance (frames);
    return true;
}

template <typename T, typename U>
template <typename V>
bool MRVFAMEQ<T, U>::processConverted (MRVAudioBuffer<V>& buffers, unsigned frames)
{
    mConversion->copyFrom (buffers, frames);
    const bool changed = processNative (*mConversion, frames);
    // Skipping the copy back for an untouched identity spares the caller's samples a round trip
    // through T.
    if (changed) buffers.copyFrom (*mConversion, frames);
    return changed;
}

template <typename T, typename U>
template <typename V>
bool MRVFAMEQ<T, U>::processAny (MRVAudioBuffer<V>& buffers, unsigned frames)
{
    // Has to be decided at compile time, since processNative accepts buffers of T only.
    if constexpr (std::is_same_v<T, V>)
        return processNative (buffers, frames);
    else
        return processConverted (buffers, frames);
}

template <typename T, typename U>
bool MRVFAMEQ<T, U>::process (MRVAudioBuffer<float>& buffers, unsigned frames)
{
    return processAny (buffers, frames);
}

template <typename T, typename U>
bool MRVFAMEQ<T, U>::process (MRVAudioBuffer<double>& buffers, unsigned frames)
{
    return processAny (buffers, frames);
}

template class MRVFAMEQ<float, double>;
template class MRVFAMEQ<double, double>;
