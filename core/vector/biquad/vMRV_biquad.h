#pragma once

// Biquad cascade engines: the coefficients and delay state of up to a fixed
// number of second-order sections, filtered in place.
//
// Coefficients, six per section, sections in processing order:
//   b0, b1, b2, a0 (always 1, not read), a1, a2
// for the section (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2); the
// feedback coefficients are stored with this sign and subtracted by the
// recursion. Delays, two per section in the same order: s0, s1 of the
// transposed direct form II:
//   y = b0 x + s0;  s0 = b1 x + s1 - a1 y;  s1 = b2 x - a2 y.
//
// An engine is sized once (its maximum section count) and starts with no
// active section, passing audio through. setCoefficients and process neither
// allocate nor lock, so they run on the audio thread; only construction and
// assignment between engines of different sizes allocate. One thread at a
// time.

#include "core/vector/MRVArray.h"

#include <memory>

namespace vMRV_biquad
{

template <typename T>
class Biquad
{
public:
    // No storage, no sections.
    Biquad() = default;
    // Storage for `sections` sections, each an identity (b0 = a0 = 1, the
    // rest 0) with zeroed delays; none active.
    explicit Biquad (unsigned int sections);
    // Copies the counts and coefficients, and the source's delays as its
    // getDelays reports them.
    Biquad (const Biquad& other);
    // Takes the source's size (reallocating the delays only when the maximum
    // differs), active count, coefficients and delays (through its
    // getDelays). With equal maxima, delay values beyond those the source
    // reports keep their previous contents.
    Biquad& operator= (const Biquad& other);

    virtual ~Biquad() = default;

    // Zeroes all delays; coefficients and counts stay.
    virtual void clear();
    // clear(), then the other engine's delays (as its getDelays reports them),
    // as many as this engine has room for.
    virtual void copyDelays (const Biquad& other);
    // The first 2 x active delays; with no active section, 2 x maximum zeros.
    // `out` holds at least getMaxDelayLength() values.
    virtual void getDelays (T* out) const;
    // Filters n samples of data in place through the active sections (none:
    // data unchanged).
    virtual void process (T* data, unsigned int n);
    // Loads `count` sections from five doubles each (b0, b1, b2, a1, a2),
    // taken as they are (no normalisation, no sign change; float engines
    // round each to the nearest float). A change of the section count zeroes
    // the delays of the sections from `count` up; the delays of the sections
    // below stay, so a coefficient update never disturbs the running state.
    // count must not exceed the maximum.
    virtual void setCoefficients (unsigned int count, const double* values);
    // Filters one sample in place through the active sections.
    virtual void processSample (T* sample);
    // a.process (dataA, n) and b.process (dataB, n), to the bit; engines with
    // as many active sections run side by side (two recursions in flight
    // instead of one: a stereo pair in about the time of one channel).
    static void processPair (Biquad& a, T* dataA, Biquad& b, T* dataB, unsigned int n);

    unsigned int getMaxDelayLength() const { return 2 * mMaxSections; }
    unsigned int getDelayLength() const { return 2 * mActiveSections; }
    unsigned int getMaxSections() const { return mMaxSections; }
    unsigned int getNumSections() const { return mActiveSections; }
    // 6 x maximum values in the layout above.
    const T* getCoefficients() const { return mCoefficients.data(); }

protected:
    unsigned int mMaxSections = 0;
    unsigned int mActiveSections = 0;
    MRVArray<T> mCoefficients;
    MRVArray<T> mDelays;
};

// The engine for per-sample use; filters exactly as Biquad.
template <typename T>
class Scalar : public Biquad<T>
{
public:
    using Biquad<T>::Biquad;
    using Biquad<T>::operator=;
};

// The engine the DSP filters own for block use. It carries a private record
// for platform-specific block filtering; on this platform the record is
// empty and the engine filters exactly as Biquad, through the kernel build.
template <typename T>
class Vectorized : public Biquad<T>
{
public:
    Vectorized();
    explicit Vectorized (unsigned int sections);
    Vectorized (const Vectorized& other);
    // Assign the engine part, from an engine of any kind; the record stays
    // this engine's own.
    Vectorized& operator= (const Vectorized& other);
    using Biquad<T>::operator=;
    ~Vectorized() override;

private:
    struct Impl;
    std::unique_ptr<Impl> mImpl;
};

extern template class Biquad<float>;
extern template class Biquad<double>;
extern template class Vectorized<float>;
extern template class Vectorized<double>;

} // namespace vMRV_biquad

// A biquad cascade over caller-owned arrays in the engines' layouts: data
// filtered in place (the count comes second), delays updated. Zero sections
// leave everything as it is.
void vMRV_vBiquadProcess (float* data, unsigned int n, const float* coefficients, float* delays, unsigned int sections);
void vMRV_vBiquadProcess (double* data, unsigned int n, const double* coefficients, double* delays,
                          unsigned int sections);
