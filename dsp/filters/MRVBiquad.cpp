/*
 * Runs a chain of biquad sections over audio in place, keeping filter changes apart from the
 * running filter. setFilters and copyFiltersFrom only write coefficients to mStaged and set
 * mChanged; a later process() call loads them. Without crossfade the new filter then replaces the
 * old one at once. With it, mCurrent and mNext both filter the same input while mRamp moves the
 * output from one to the other, after which mNext is copied into mCurrent. MRVBiquadM holds one
 * such filter for each channel.
 */
#include "dsp/filters/MRVBiquad.h"

#include "core/vector/MRVDispatch.h"

#include <algorithm>
#include <cstring>

namespace
{

constexpr unsigned kStagedValues = 5; // b0, b1, b2, a1, a2
// A crossfade weight moves by at most 6.67 per second: a whole fade takes
// 0.15 s or more.
constexpr double kFadeUnitsPerSecond = 6.666666666666667;

} // namespace

// Without crossfade mNext has no sections and mRamp stays null, so code that uses them must test
// mCrossfade or mRamp first.
template <typename T>
MRVBiquad<T>::MRVBiquad (const MRVAudioSetup& setup, unsigned sections, bool crossfade)
    : MRVAudioBase (setup), mCapacity (sections), mCrossfade (crossfade), mStaged (kStagedValues * sections, true),
      mScratch (setup.blockSize, true), mDesign (sections, MRVBiquadSection { 1.0, 0.0, 0.0, 1.0, 0.0, 0.0 }),
      mCurrent (sections), mNext (crossfade ? sections : 0u), mCrossfadeRate (kFadeUnitsPerSecond)
{
    stageIdentity();
    if (crossfade)
    {
        mRamp = std::make_unique<MRVEasingFloat<T>> (setup);
        mRamp->setSlewRate ((T) 1, (T) kFadeUnitsPerSecond);
        // Filters staged before the first block take effect at once.
        mRamp->reset();
    }
}

template <typename T>
MRVBiquad<T>::~MRVBiquad() = default;

template <typename T>
void MRVBiquad<T>::setCrossfadeRate (double unitsPerSecond)
{
    mCrossfadeRate = unitsPerSecond;
    if (mRamp) mRamp->setSlewRate ((T) 1, (T) unitsPerSecond);
}

template <typename T>
void MRVBiquad<T>::stageIdentity()
{
    // Only b0 is written below, so the other four values rely on clear() leaving zeros; 1, 0, 0,
    // 0, 0 passes the input through.
    mStaged.clear();
    for (unsigned s = 0; s < mCapacity; ++s)
        mStaged[kStagedValues * s] = 1.0;
    mLoaded = 0;
    mChanged = true;
}

template <typename T>
void MRVBiquad<T>::setFilters (const std::vector<MRVBiquadSpec>& specs)
{
    stageIdentity();
    // Designed at the rate the engine's type can represent.
    const double fs = (double) (T) mSampleRate;
    for (const auto& spec : specs)
    {
        const unsigned count =
            designBiquad (mDesign, spec.type, spec.invert, fs, spec.frequency, spec.gain, spec.Q, spec.order);
        // A filter that does not fit is left out whole, but a later, shorter one may still fit:
        // with a capacity of 4 and counts of 3, 2 and 1, the first and third are loaded. mLoaded
        // never exceeds mCapacity, so the unsigned difference cannot wrap.
        if (count > mCapacity - mLoaded) continue;
        for (unsigned k = 0; k < count; ++k)
        {
            // A designed section is ordered b0, b1, b2, a0, a1, a2. Dividing by a0, which must not
            // be 0, makes it 1, so it need not be stored: b0 = 1 with a0 = 2 is staged as 0.5.
            const MRVBiquadSection& d = mDesign[k];
            double* const staged = mStaged.data() + kStagedValues * (mLoaded + k);
            staged[0] = d[0] / d[3];
            staged[1] = d[1] / d[3];
            staged[2] = d[2] / d[3];
            staged[3] = d[4] / d[3];
            staged[4] = d[5] / d[3];
        }
        mLoaded += count;
    }
}

template <typename T>
void MRVBiquad<T>::copyFiltersFrom (const MRVBiquad& other)
{
    // Staging the identity below would wipe the source when it is this same object, so a self-copy
    // only asks for a reload.
    if (&other == this)
    {
        mChanged = true;
        return;
    }
    stageIdentity();
    // A longer source is cut to its first mCapacity sections.
    mLoaded = std::min (other.mLoaded, mCapacity);
    std::memcpy (mStaged.data(), other.mStaged.data(), sizeof (double) * kStagedValues * mLoaded);
}

template <typename T>
void MRVBiquad<T>::reset()
{
    // Only the filter memory is cleared here; mChanged and the staged values remain, so a pending
    // filter is still loaded by the next process().
    mCurrent.clear();
    if (mCrossfade)
    {
        mNext.clear();
        mRamp->reset();
    }
}

template <typename T>
void MRVBiquad<T>::process (T* buffer, unsigned n)
{
    if (mCrossfade)
    {
        processCrossfaded (buffer, n);
        return;
    }
    if (mChanged)
    {
        // Every load starts the new filter from silence.
        mCurrent.clear();
        mCurrent.setCoefficients (mLoaded, mStaged.data());
        mChanged = false;
    }
    mCurrent.process (buffer, n);
}

template <typename T>
void MRVBiquad<T>::processPair (MRVBiquad& a, T* bufferA, MRVBiquad& b, T* bufferB, unsigned n)
{
    // The joint call below touches only mCurrent of each filter, so one that still has to load or
    // fade must go through process().
    if (! a.isSteady() || ! b.isSteady())
    {
        a.process (bufferA, n);
        b.process (bufferB, n);
        return;
    }
    vMRV_biquad::Biquad<T>::processPair (a.mCurrent, bufferA, b.mCurrent, bufferB, n);
    // What processCrossfaded does after filtering a steady block.
    for (MRVBiquad* f : { &a, &b })
        if (f->mCrossfade) f->mRamp->process (1);
}

template <typename T>
void MRVBiquad<T>::processCrossfaded (T* buffer, unsigned n)
{
    MRVEasingFloat<T>& ramp = *mRamp;
    // A filter staged during a fade leaves mChanged set and waits until the ramp has stopped; of
    // several staged meanwhile, only the last is loaded.
    if (! ramp.isRamping())
    {
        if (! mChanged)
        {
            mCurrent.process (buffer, n);
            // From the first block with nothing to load on, changes fade.
            ramp.process (1);
            return;
        }
        // Start a fade to the staged filter; right after construction or
        // reset() the ramp jumps to 1 and the new filter takes over at once.
        mNext.setCoefficients (mLoaded, mStaged.data());
        mNext.clear();
        ramp.jumpTo ((T) 0);
        ramp.setTarget ((T) 1, (T) 0.25);
        mChanged = false;
    }

    // The input must be saved before mCurrent overwrites it, since both filters need the same
    // samples. n must not exceed the block size that mScratch was made with.
    std::memcpy (mScratch.data(), buffer, sizeof (T) * n);
    mCurrent.process (buffer, n);
    mNext.process (mScratch.data(), n);
    ramp.process (n);

    const MRVSIMD& simd = *vMRV_simdInstance;
    // Asked again because process(n) may have changed the answer. With 0.2 from the old filter,
    // 0.6 from the new one and a weight of 0.25, the output is 0.2 + 0.25·0.4 = 0.3.
    if (ramp.isRamping())
        simd.vCrossfade (mScratch.data(), buffer, ramp.getBuffer(), buffer, n); // buffer + r·(scratch − buffer)
    else
    {
        const T e = ramp.getOutput();
        if (e == (T) 1)
            std::memcpy (buffer, mScratch.data(), sizeof (T) * n);
        else if (e != (T) 0)
            for (unsigned i = 0; i < n; ++i)
                buffer[i] = buffer[i] + e * (mScratch[i] - buffer[i]);
    }

    if (! ramp.isRamping()) mCurrent = mNext; // the new filter carries on with its own state
}

template <typename T>
MRVBiquadM<T>::MRVBiquadM (const MRVAudioSetup& setup, unsigned sections, bool crossfade)
    : MRVResettable (nullptr), mChannelCount (setup.channelCount)
{
    mChannels.reserve (mChannelCount);
    for (unsigned c = 0; c < mChannelCount; ++c)
        mChannels.push_back (std::make_unique<MRVBiquad<T>> (setup, sections, crossfade));
}

template <typename T>
MRVBiquadM<T>::~MRVBiquadM()
{
    // Popping from the back destroys the channels in the reverse order of their construction.
    while (! mChannels.empty())
        mChannels.pop_back();
}

template <typename T>
void MRVBiquadM<T>::reset()
{
    for (auto& channel : mChannels)
        channel->reset();
}

// The member templates are defined in this source file, so other sample types need their own
// instantiation here.
template class MRVBiquad<float>;
template class MRVBiquad<double>;
template class MRVBiquadM<float>;
template class MRVBiquadM<double>;
