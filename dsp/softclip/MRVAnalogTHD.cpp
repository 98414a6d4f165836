#include "dsp/softclip/MRVAnalogTHD.h"

#include "core/vector/vMRV.h"
#include "dsp/meters/MeterMessaging.h"

#include <algorithm>
#include <cmath>

namespace
{

// Single-precision 1e-6: the magnitude floor of the samples and of the
// clean energy, and the value the clean window is primed with.
template <typename T>
constexpr T floorValue = (T) 1e-6f;

constexpr float rmsScale = 0.70710677f;

// The high-pass is designed at the rate as a float holds it.
MRVAudioSetup highPassSetup (MRVAudioSetup s)
{
    s.sampleRate = (double) (float) s.sampleRate;
    return s;
}

} // namespace

template <typename T>
MRVAnalogTHD<T>::MRVAnalogTHD (const MRVAudioSetup& setup)
    : MRVAudioBaseM (setup), mHistoryLength ((unsigned) std::ceil (setup.sampleRate / 1000.0)),
      mHeldRatio (setup.channelCount, T (1)), mInput (setup.channelCount, setup.blockSize),
      mOutput (setup.channelCount, setup.blockSize), mFast (setup.channelCount, setup.blockSize),
      mRatio (setup.channelCount, setup.blockSize), mResult (setup.channelCount, setup.blockSize),
      mHighPass (highPassSetup (setup), 1, false),
      mCleanRing (setup.channelCount, mHistoryLength + setup.blockSize, true),
      mDistortionRing (setup.channelCount, mHistoryLength + setup.blockSize, true)
{
    // A second-order high-pass at 20 Hz with Q 0.5: two first-order
    // sections' worth of slope, no overshoot on a level step.
    const std::vector<MRVBiquadSpec> highPass { MRVBiquadSpec { 20.0, 0.0, 0.0, 2.0, 3, false } };
    if (mHighPass.getNumChannels() > 0) mHighPass[0].setFilters (highPass);
    for (unsigned c = 1; c < mHighPass.getNumChannels(); ++c)
        mHighPass[c].copyFiltersFrom (mHighPass[0]);
    prime();
}

template <typename T>
void MRVAnalogTHD<T>::prime()
{
    mCleanRing.writeValue (mCleanRing.capacity(), floorValue<T>);
    mDistortionRing.clear();
}

template <typename T>
void MRVAnalogTHD<T>::reset()
{
    prime();
    mHighPass.reset();
    std::fill (mHeldRatio.begin(), mHeldRatio.end(), T (1));
}

template <typename T>
void MRVAnalogTHD<T>::processInput (const MRVAudioBuffer<double>& alignedInput, unsigned n, bool restart)
{
    if (restart) prime();
    mInput.copyFrom (alignedInput, n);
}

template <typename T>
void MRVAnalogTHD<T>::processOutput (const MRVAudioBuffer<double>& output, unsigned n)
{
    mOutput.copyFrom (output, n);
    for (unsigned c = 0; c < mChannelCount; ++c)
    {
        T* in = mInput.getChannel (c);
        T* out = mOutput.getChannel (c);
        T* ratio = mRatio.getChannel (c);
        T* fast = mFast.getChannel (c);
        vMRV_vSignedThreshold (out, floorValue<T>, out, n);
        T held = mHeldRatio[c];
        for (unsigned i = 0; i < n; ++i)
        {
            if (std::fabs (in[i]) >= floorValue<T>)
                held = out[i] / in[i];
            else
                in[i] = std::copysign (floorValue<T>, in[i]);
            ratio[i] = held;
        }
        mHeldRatio[c] = held;
        vMRV_vCopy (ratio, fast, n);
        mHighPass[c].process (fast, n);
        // Slow part times the input: the clean signal; fast part times the
        // input: the distortion. Then their energies.
        vMRV_vSub (ratio, fast, ratio, n);
        vMRV_vMul (in, ratio, n);
        vMRV_vMul (in, fast, n);
        vMRV_vSq (ratio, n);
        vMRV_vSq (fast, n);
    }
    mCleanRing.write (mRatio.getChannels(), 0, n);
    mDistortionRing.write (mFast.getChannels(), 0, n);

    windowedRms (mCleanRing, floorValue<T>, mRatio, n);
    windowedRms (mDistortionRing, T (0), mFast, n);
    for (unsigned c = 0; c < mChannelCount; ++c)
    {
        vMRV_vDiv (mFast.getChannel (c), mRatio.getChannel (c), mResult.getChannel (c), n);
        vMRV_vsMul (mResult.getChannel (c), (T) rmsScale, mResult.getChannel (c), n);
    }
}

// Each block starts its running sum afresh from the W values before it, in
// double, so rounding never accumulates from block to block.
template <typename T>
void MRVAnalogTHD<T>::windowedRms (const MRVCircularBuffer<T>& ring, T floor, MRVAudioBuffer<T>& out, unsigned n) const
{
    const unsigned W = mHistoryLength;
    const unsigned K = ring.capacity();
    const unsigned start = ring.lastWriteStart();
    // Both copies of the storage hold every frame; take the one in which the
    // W frames before the block and the block itself are contiguous.
    const unsigned base = start >= W ? start : start + K;
    for (unsigned c = 0; c < ring.getNumChannels(); ++c)
    {
        const T* v = ring.channel (c) + base;
        double sum = 0.0;
        for (unsigned j = 1; j <= W; ++j)
            sum += (double) v[-(long) j];
        T* y = out.getChannel (c);
        for (unsigned k = 0; k < n; ++k)
        {
            sum += (double) v[k] - (double) v[(long) k - (long) W];
            y[k] = (T) std::sqrt (std::max (sum, (double) floor));
        }
    }
}

template <typename T>
void MRVAnalogTHD<T>::push (MeterMessaging& registry, unsigned meterId, unsigned n) const
{
    registry.push (meterId, 0, mResult, n);
}

template class MRVAnalogTHD<float>;
