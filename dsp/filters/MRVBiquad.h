#pragma once

// One channel's cascade of biquad sections with staged changes, and one such
// cascade per channel.
//
// setFilters and copyFiltersFrom only stage coefficients; the next process()
// loads them. Without crossfade a load restarts the filter from silence.
// With crossfade the new filter runs beside the old one from silence while a
// weight moves from old to new over 0.15 s at least; then the new filter
// carries on alone, without a step. A change staged during a fade waits for
// its end. The first load after construction or reset() is immediate.
//
// Everything is allocated by the constructor: setFilters, copyFiltersFrom,
// process and reset neither allocate nor lock. process takes n ≤ block size.

#include "core/vector/MRVArray.h"
#include "core/vector/biquad/vMRV_biquad.h"
#include "dsp/base/MRVAudioBase.h"
#include "dsp/filters/MRVBiquadDesign.h"
#include "dsp/smoothing/MRVEasingFloat.h"

#include <memory>
#include <vector>

template <typename T>
class MRVBiquad : public MRVAudioBase
{
public:
    // A filter of up to `sections` sections that passes audio unchanged until
    // filters are staged.
    MRVBiquad (const MRVAudioSetup& setup, unsigned sections, bool crossfade);
    ~MRVBiquad() override;

    MRVBiquad (const MRVBiquad&) = delete;
    MRVBiquad& operator= (const MRVBiquad&) = delete;

    // Stages the sections of every description, in list order. A description
    // whose sections no longer fit in the capacity is left out whole (a
    // cascade cut short would be a different filter); later ones that fit
    // are still staged.
    void setFilters (const std::vector<MRVBiquadSpec>& specs);
    // Stages the other filter's staged sections, as many as this capacity
    // holds.
    void copyFiltersFrom (const MRVBiquad& other);

    // Filters n samples in place, loading staged coefficients first.
    void process (T* buffer, unsigned n);
    // a.process (bufferA, n) and b.process (bufferB, n), to the bit. While
    // neither loads nor fades (every block but those of a change) the two
    // cascades run side by side, which costs about what one did.
    static void processPair (MRVBiquad& a, T* bufferA, MRVBiquad& b, T* bufferB, unsigned n);

    // Silences the filter; staged and loaded coefficients stay, and the next
    // load takes effect at once.
    void reset() override;

    // With crossfade: the fade weight moves at most this much per second
    // (6.67 unless set, a fade of 0.15 s). Not while a fade runs.
    void setCrossfadeRate (double unitsPerSecond);
    double getCrossfadeRate() const { return mCrossfadeRate; }

    unsigned getCapacity() const { return mCapacity; }
    bool hasCrossfade() const { return mCrossfade; }
    // Sections staged by the last setFilters or copyFiltersFrom.
    unsigned getNumStaged() const { return mLoaded; }
    // Five values per staged section: b0, b1, b2, a1, a2, divided by a0.
    const double* getStaged() const { return mStaged.data(); }
    // Staged coefficients wait for the next load.
    bool hasPendingChange() const { return mChanged; }
    // Old and new filters are running side by side.
    bool isFading() const { return mRamp && mRamp->isRamping(); }

private:
    // Nothing to load and no fade running: process only runs the current
    // filter (and, with crossfade, steps the idle fade weight).
    bool isSteady() const { return ! mChanged && ! isFading(); }
    void stageIdentity();
    void processCrossfaded (T* buffer, unsigned n);

    unsigned mCapacity;
    bool mCrossfade;
    unsigned mLoaded = 0;
    MRVArray<double> mStaged;
    MRVArray<T> mScratch;
    std::vector<MRVBiquadSection> mDesign;
    vMRV_biquad::Vectorized<T> mCurrent;
    vMRV_biquad::Vectorized<T> mNext;
    std::unique_ptr<MRVEasingFloat<T>> mRamp;
    double mCrossfadeRate;
    bool mChanged = true;
};

// One MRVBiquad per channel of the setup. The channels are entered in the
// setup's resetter; this object is not, and reset() resets every channel.
template <typename T>
class MRVBiquadM : public MRVResettable
{
public:
    MRVBiquadM (const MRVAudioSetup& setup, unsigned sections, bool crossfade = false);
    // Destroys the channels last to first.
    ~MRVBiquadM() override;

    MRVBiquadM (const MRVBiquadM&) = delete;
    MRVBiquadM& operator= (const MRVBiquadM&) = delete;

    void reset() override;

    unsigned getNumChannels() const { return mChannelCount; }
    MRVBiquad<T>& operator[] (unsigned channel) { return *mChannels[channel]; }
    const MRVBiquad<T>& operator[] (unsigned channel) const { return *mChannels[channel]; }

private:
    std::vector<std::unique_ptr<MRVBiquad<T>>> mChannels;
    unsigned mChannelCount;
};

extern template class MRVBiquad<float>;
extern template class MRVBiquad<double>;
extern template class MRVBiquadM<float>;
extern template class MRVBiquadM<double>;
