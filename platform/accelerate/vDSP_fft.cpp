#include "accelerate/vDSP_fft.h"

#include "accelerate/FFTWOf.h"
#include "vforce/VForceTable.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <type_traits>

namespace accelerate
{
namespace fft_impl
{

template <typename T>
using FFTW = FFTWOf<T>;

// The plans of one length. Transforms run them through FFTW's new-array
// interface on 16-byte aligned arrays only (the caller's when they are, the
// work buffer's staging area when not), always out of place for the real
// transforms, and for the complex one from one work buffer to another (in
// place when the caller has only one), as the plans were made; so the same
// algorithm runs whatever the caller's alignment, and results do not depend
// on where the data lies.
//
// FFTW_ESTIMATE: planning takes milliseconds instead of seconds and picks
// the same algorithm every run, so results are reproducible to the bit.
template <typename T>
struct Plans
{
    using F = FFTW<T>;
    typename F::Plan r2c {};
    typename F::Plan c2r {};
    typename F::Plan forward {};
    typename F::Plan inverse {};
    typename F::Plan forwardInPlace {};
    typename F::Plan inverseInPlace {};

    bool make (int n)
    {
        const std::size_t elements = 2 * (std::size_t) n + 2;
        T* a = static_cast<T*> (F::malloc (elements * sizeof (T)));
        T* b = static_cast<T*> (F::malloc (elements * sizeof (T)));
        bool ok = a != nullptr && b != nullptr;
        if (ok)
        {
            auto* ca = reinterpret_cast<typename F::Complex*> (a);
            auto* cb = reinterpret_cast<typename F::Complex*> (b);
            r2c = F::r2c (n, b, ca, FFTW_ESTIMATE);
            c2r = F::c2r (n, ca, b, FFTW_ESTIMATE | FFTW_DESTROY_INPUT);
            forward = F::c2c (n, ca, cb, FFTW_FORWARD, FFTW_ESTIMATE);
            inverse = F::c2c (n, ca, cb, FFTW_BACKWARD, FFTW_ESTIMATE);
            forwardInPlace = F::c2c (n, ca, ca, FFTW_FORWARD, FFTW_ESTIMATE);
            inverseInPlace = F::c2c (n, ca, ca, FFTW_BACKWARD, FFTW_ESTIMATE);
            ok = r2c && c2r && forward && inverse && forwardInPlace && inverseInPlace;
        }
        F::free (a);
        F::free (b);
        return ok;
    }
};

// Plans live for the rest of the process once made: a set-up is cheap to
// create again, and no transform can run into a plan being destroyed.
// Planning happens only here, under this lock (FFTW's planner is not
// reentrant); FFTW's own planner lock also guards against other users of
// FFTW loaded into the same host.
template <typename T>
const Plans<T>* plansFor (unsigned log2n)
{
    static std::mutex lock;
    static std::map<unsigned, std::unique_ptr<Plans<T>>> cache;
    static bool threadSafe = false;

    const std::lock_guard<std::mutex> guard (lock);
    if (! threadSafe)
    {
        FFTW<T>::makePlannerThreadSafe();
        threadSafe = true;
    }
    if (auto it = cache.find (log2n); it != cache.end()) return it->second.get();
    auto plans = std::make_unique<Plans<T>>();
    if (! plans->make (1 << log2n)) return nullptr; // the partial plans stay unreachable; only on exhausted memory
    return cache.emplace (log2n, std::move (plans)).first->second.get();
}

} // namespace fft_impl

struct OpaqueFFTSetup
{
    unsigned n;
    const fft_impl::Plans<float>* plans;
};

struct OpaqueFFTSetupD
{
    unsigned n;
    const fft_impl::Plans<double>* plans;
};

namespace fft_impl
{

template <typename Setup, typename T>
Setup* createSetup (vDSP_Length log2n, FFTRadix radix)
{
    if (radix != kFFTRadix2 || log2n > 30) return nullptr;
    const Plans<T>* plans = plansFor<T> ((unsigned) log2n);
    if (plans == nullptr) return nullptr;
    return new (std::nothrow) Setup { 1u << log2n, plans };
}

template <typename T>
bool aligned (const T* p)
{
    return FFTW<T>::alignmentOf (p) == 0;
}

// Where the real transforms keep the half spectrum (work[0 ... N + 1]) and
// where they stage a misaligned signal: the next multiple of 16 elements.
inline vDSP_Length stagingOffset (vDSP_Length n) { return (n + 2 + 15) & ~vDSP_Length (15); }

// The copy passes run in the vector build the vForce routines use.
// re[k] = z[2k] · s, im[k] = z[2k + 1] · s for k < n; re may be z itself.
inline void deinterleave (const float* z, float s, float* re, float* im, unsigned n)
{
    vForceTable().deinterleavef (z, s, re, im, (int) n);
}

inline void deinterleave (const double* z, double s, double* re, double* im, unsigned n)
{
    vForceTable().deinterleave (z, s, re, im, (int) n);
}

// z[2k] = re[k] · s, z[2k + 1] = im[k] · s for k < n.
inline void interleave (const float* re, const float* im, float s, float* z, unsigned n)
{
    vForceTable().interleavef (re, im, s, z, (int) n);
}

inline void interleave (const double* re, const double* im, double s, double* z, unsigned n)
{
    vForceTable().interleave (re, im, s, z, (int) n);
}

// FFTW leaves N/2 + 1 interleaved values in work; the packed layout puts the
// real Nyquist term where the DC term's (zero) imaginary part would be. The
// de-interleaving writes re[k] at or below where it read it, so re may be
// work itself.
template <typename T, typename Setup, typename Split>
void packedForward (const Setup* setup, const T* a, T scale, const Split* c, T* work)
{
    const unsigned n = setup->n;
    const unsigned half = n / 2;
    if (half == 0) return;
    if (! aligned (a))
    {
        T* stage = work + stagingOffset (n);
        std::memcpy (stage, a, n * sizeof (T));
        a = stage;
    }
    FFTW<T>::executeR2C (setup->plans->r2c, a, reinterpret_cast<typename FFTW<T>::Complex*> (work));
    deinterleave (work, scale, c->realp, c->imagp, half);
    c->imagp[0] = work[2 * half] * scale;
}

template <typename T, typename Setup, typename Split>
void packedInverse (const Setup* setup, const Split* a, T scale, T* c, T* work)
{
    const unsigned n = setup->n;
    const unsigned half = n / 2;
    if (half == 0)
    {
        c[0] = 0;
        return;
    }
    interleave (a->realp, a->imagp, scale, work, half);
    work[2 * half] = work[1]; // Nyquist
    work[2 * half + 1] = 0;
    work[1] = 0;
    T* out = aligned (c) ? c : work + stagingOffset (n);
    FFTW<T>::executeC2R (setup->plans->c2r, reinterpret_cast<typename FFTW<T>::Complex*> (work), out);
    if (out != c) std::memcpy (c, out, n * sizeof (T));
}

// Out of place from work to work2 when there is a second buffer (FFTW's
// in-place plans are markedly slower at short lengths), in place otherwise.
template <typename T, typename Setup, typename Split>
void complexTransform (const Setup* setup, const Split* a, const Split* c, T scale, FFTDirection direction, T* work,
                       T* work2)
{
    const unsigned n = setup->n;
    const bool inverse = direction == kFFTDirection_Inverse;
    const auto& plans = *setup->plans;
    auto* in = reinterpret_cast<typename FFTW<T>::Complex*> (work);
    interleave (a->realp, a->imagp, T (1), work, n);
    if (work2 != nullptr)
    {
        FFTW<T>::executeC2C (inverse ? plans.inverse : plans.forward, in,
                             reinterpret_cast<typename FFTW<T>::Complex*> (work2));
        deinterleave (work2, scale, c->realp, c->imagp, n);
    }
    else
    {
        FFTW<T>::executeC2C (inverse ? plans.inverseInPlace : plans.forwardInPlace, in, in);
        deinterleave (work, scale, c->realp, c->imagp, n);
    }
}

} // namespace fft_impl

using namespace fft_impl;

FFTSetup vDSP_create_fftsetup (vDSP_Length Log2N, FFTRadix Radix)
{
    return createSetup<OpaqueFFTSetup, float> (Log2N, Radix);
}

FFTSetupD vDSP_create_fftsetupD (vDSP_Length Log2N, FFTRadix Radix)
{
    return createSetup<OpaqueFFTSetupD, double> (Log2N, Radix);
}

void vDSP_destroy_fftsetup (FFTSetup Setup) { delete Setup; }

void vDSP_destroy_fftsetupD (FFTSetupD Setup) { delete Setup; }

vDSP_Length vDSP_fft_workLength (vDSP_Length Log2N, bool Complex)
{
    const vDSP_Length n = vDSP_Length (1) << Log2N;
    return Complex ? 2 * n : stagingOffset (n) + n;
}

vDSP_Length vDSP_fft_stagingOffset (vDSP_Length Log2N) { return stagingOffset (vDSP_Length (1) << Log2N); }

void vDSP_fft_packedForward (FFTSetup Setup, const float* A, float Scale, const DSPSplitComplex* C, float* Work)
{
    packedForward<float> (Setup, A, Scale, C, Work);
}

void vDSP_fft_packedForwardD (FFTSetupD Setup, const double* A, double Scale, const DSPDoubleSplitComplex* C,
                              double* Work)
{
    packedForward<double> (Setup, A, Scale, C, Work);
}

void vDSP_fft_packedInverse (FFTSetup Setup, const DSPSplitComplex* A, float Scale, float* C, float* Work)
{
    packedInverse<float> (Setup, A, Scale, C, Work);
}

void vDSP_fft_packedInverseD (FFTSetupD Setup, const DSPDoubleSplitComplex* A, double Scale, double* C, double* Work)
{
    packedInverse<double> (Setup, A, Scale, C, Work);
}

void vDSP_fft_complex (FFTSetup Setup, const DSPSplitComplex* A, const DSPSplitComplex* C, float Scale,
                       FFTDirection Direction, float* Work, float* Work2)
{
    complexTransform<float> (Setup, A, C, Scale, Direction, Work, Work2);
}

void vDSP_fft_complexD (FFTSetupD Setup, const DSPDoubleSplitComplex* A, const DSPDoubleSplitComplex* C, double Scale,
                        FFTDirection Direction, double* Work, double* Work2)
{
    complexTransform<double> (Setup, A, C, Scale, Direction, Work, Work2);
}

} // namespace accelerate
