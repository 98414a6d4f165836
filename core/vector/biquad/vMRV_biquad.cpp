/*
 * Filters audio through cascades of second-order sections, either with engines that own their
 * coefficients and delays or over arrays the caller owns. setCoefficients decides how many
 * sections are active; block calls then hand both arrays to the dispatched kernel, while
 * processSample runs the recursion right here. Copies between engines fetch the running state
 * through the virtual getDelays, so the source's own version of it decides what is handed over.
 */
#include "core/vector/biquad/vMRV_biquad.h"

#include "core/vector/MRVDispatch.h"

#include <algorithm>

namespace vMRV_biquad
{

namespace
{
// The stride of one section in storage, one more than the five values setCoefficients reads,
// because the constant a0 has its own slot.
constexpr unsigned int kCoefficientsPerSection = 6;
constexpr unsigned int kDelaysPerSection = 2;
} // namespace

template <typename T>
Biquad<T>::Biquad (unsigned int sections)
    : mMaxSections (sections), mCoefficients (kCoefficientsPerSection * sections, true),
      mDelays (kDelaysPerSection * sections, true)
{
    for (unsigned int k = 0; k < sections; ++k)
    {
        // Section 1, for example, gets its ones in slots 6 and 9.
        mCoefficients[kCoefficientsPerSection * k] = T (1);
        mCoefficients[kCoefficientsPerSection * k + 3] = T (1);
    }
}

template <typename T>
Biquad<T>::Biquad (const Biquad& other)
    : mMaxSections (other.mMaxSections), mActiveSections (other.mActiveSections), mCoefficients (other.mCoefficients),
      mDelays (kDelaysPerSection * other.mMaxSections, true)
{
    // getDelays may fill only the active part; the rest stays as the new array was created.
    other.getDelays (mDelays.data());
}

template <typename T>
Biquad<T>& Biquad<T>::operator= (const Biquad& other)
{
    // std::copy_n must not write into its own source range, which self-assignment would make
    // getDelays do.
    if (this == &other) return *this;
    if (mMaxSections != other.mMaxSections)
    {
        // The delays must have the new size before getDelays runs, since it can write up to twice
        // the source's maximum.
        mMaxSections = other.mMaxSections;
        mDelays = MRVArray<T> (kDelaysPerSection * mMaxSections, true);
    }
    mActiveSections = other.mActiveSections;
    mCoefficients = other.mCoefficients;
    other.getDelays (mDelays.data());
    return *this;
}

template <typename T>
void Biquad<T>::clear()
{
    std::fill_n (mDelays.data(), getMaxDelayLength(), T (0));
}

template <typename T>
void Biquad<T>::copyDelays (const Biquad& other)
{
    clear();
    // A source with more sections than this engine holds hands over the state
    // of the sections that fit, rather than writing past the end.
    const unsigned int written = other.mActiveSections > 0 ? other.getDelayLength() : other.getMaxDelayLength();
    // A source of 8 sections with 3 active writes 6 values and fits an engine of 4, which has room
    // for 8. With 6 active it would write 12, so the first 8 are copied directly. A larger source
    // with none active has only zeros to give, which clear() has already stored.
    if (written <= getMaxDelayLength())
        other.getDelays (mDelays.data());
    else if (other.mActiveSections > 0)
        std::copy_n (other.mDelays.data(), getMaxDelayLength(), mDelays.data());
}

template <typename T>
void Biquad<T>::getDelays (T* out) const
{
    if (mActiveSections > 0)
        std::copy_n (mDelays.data(), getDelayLength(), out);
    else
        std::fill_n (out, getMaxDelayLength(), T (0));
}

template <typename T>
void Biquad<T>::process (T* data, unsigned int n)
{
    if (mActiveSections > 0)
        vMRV_simdInstance->vBiquadProcess (data, n, mCoefficients.data(), mDelays.data(), mActiveSections);
}

template <typename T>
void Biquad<T>::processPair (Biquad& a, T* dataA, Biquad& b, T* dataB, unsigned int n)
{
    const unsigned int sections = a.mActiveSections;
    // The paired kernel takes one section count for both channels, so unequal counts run one after
    // the other; zero sections also go this way and leave the data unchanged.
    if (sections == 0 || b.mActiveSections != sections)
    {
        a.process (dataA, n);
        b.process (dataB, n);
        return;
    }
    // Goes straight to the kernel, so an override of process is not called on this path.
    vMRV_simdInstance->vBiquadProcessPair (dataA, dataB, n, a.mCoefficients.data(), b.mCoefficients.data(),
                                           a.mDelays.data(), b.mDelays.data(), sections);
}

template <typename T>
void Biquad<T>::setCoefficients (unsigned int count, const double* values)
{
    if (count != mActiveSections)
    {
        mActiveSections = count;
        // Dropping from 4 sections to 1 with a maximum of 4 zeroes delays 2 to 7 and keeps 0 and
        // 1, so the sections switched off leave no old signal behind.
        if (count < mMaxSections)
            std::fill (mDelays.data() + kDelaysPerSection * count, mDelays.data() + getMaxDelayLength(), T (0));
    }
    for (unsigned int k = 0; k < count; ++k)
    {
        // Input advances by five and storage by six, which is why a1 moves from v[3] to c[4].
        const double* v = values + 5 * k;
        T* c = mCoefficients.data() + kCoefficientsPerSection * k;
        c[0] = T (v[0]);
        c[1] = T (v[1]);
        c[2] = T (v[2]);
        c[3] = T (1);
        c[4] = T (v[3]);
        c[5] = T (v[4]);
    }
}

template <typename T>
void Biquad<T>::processSample (T* sample)
{
    T x = *sample;
    const T* c = mCoefficients.data();
    T* s = mDelays.data();
    for (unsigned int k = 0; k < mActiveSections; ++k, c += kCoefficientsPerSection, s += kDelaysPerSection)
    {
        const T y = c[0] * x + s[0];
        // The order matters: y needs the old s[0], and this line needs the old s[1] before the
        // next one replaces it. With b0 = b1 = 0.5 and the rest 0, an input of 1 then 0 gives 0.5
        // then 0.5.
        s[0] = (c[1] * x + s[1]) - c[4] * y;
        s[1] = c[2] * x - c[5] * y;
        // The output of one section is the input of the next.
        x = y;
    }
    *sample = x;
}

// Has to be complete before the constructors and the destructor below, which create and delete it
// through unique_ptr.
template <typename T>
struct Vectorized<T>::Impl
{};

template <typename T>
Vectorized<T>::Vectorized() : mImpl (std::make_unique<Impl>())
{}

template <typename T>
Vectorized<T>::Vectorized (unsigned int sections) : Biquad<T> (sections), mImpl (std::make_unique<Impl>())
{}

// The copy gets a fresh record of its own, as a unique_ptr cannot be copied.
template <typename T>
Vectorized<T>::Vectorized (const Vectorized& other) : Biquad<T> (other), mImpl (std::make_unique<Impl>())
{}

template <typename T>
Vectorized<T>& Vectorized<T>::operator= (const Vectorized& other)
{
    Biquad<T>::operator= (other);
    return *this;
}

// Defaulted here and not in the header, where Impl is still incomplete.
template <typename T>
Vectorized<T>::~Vectorized() = default;

// The header declares these instantiations extern, so their code comes from here; an engine of
// another type would not link.
template class Biquad<float>;
template class Biquad<double>;
template class Vectorized<float>;
template class Vectorized<double>;

} // namespace vMRV_biquad

void vMRV_vBiquadProcess (float* data, unsigned int n, const float* coefficients, float* delays, unsigned int sections)
{
    // The same guard as Biquad::process: the kernel is not entered with zero sections.
    if (sections != 0) vMRV_simdInstance->vBiquadProcess (data, n, coefficients, delays, sections);
}

void vMRV_vBiquadProcess (double* data, unsigned int n, const double* coefficients, double* delays,
                          unsigned int sections)
{
    if (sections != 0) vMRV_simdInstance->vBiquadProcess (data, n, coefficients, delays, sections);
}
