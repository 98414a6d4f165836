#include "platform/accelerate/vDSP_fft.h"

#include "platform/accelerate/FFTWOf.h"
#include "platform/accelerate/vForce.h"
#include "platform/accelerate/fft/FFTLevels.h"
#include "platform/accelerate/vforce/VForceTable.h"

#include "platform/cpu/MRVCPUDetect.h"

#include <atomic>
#include <cmath>
#include <utility>
#include <vector>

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

// Lengths the stand-in's own transforms take (complex length N, or half the
// real length): from W² for the narrowest registers up to 16384. FFTW does
// the rest.
constexpr unsigned kOwnLargest = 16384;

template <typename T>
constexpr unsigned kNarrowestLanes = 16 / sizeof (T);

// The L-th roots of unity ω_L^k = (cos, −sin)(2π·k/L), L a power of two,
// from a quarter-wave table of cosines made once in long double: angles up
// to π/4 from the cosine, the rest of the quarter from the sine of the
// complement, so that symmetric twiddles are symmetric to the last bit and
// the quarter turns are exact. Making the table costs L/4 + 1 evaluations.
class UnitRoots
{
public:
    explicit UnitRoots (std::uint64_t order) : mOrder (order), mQuarter (order / 4 + 1)
    {
        constexpr long double twoPi = 6.283185307179586476925286766559005768L;
        const std::uint64_t quarter = order / 4;
        for (std::uint64_t j = 0; j <= quarter; ++j)
            mQuarter[j] = 8 * j <= order ? std::cos (twoPi * (long double) j / (long double) order)
                                         : std::sin (twoPi * (long double) (quarter - j) / (long double) order);
    }

    template <typename T>
    void get (std::uint64_t k, T& re, T& im) const
    {
        const std::uint64_t L = mOrder;
        k %= L;
        long double sSign = -1, cSign = 1;
        if (2 * k > L)
        {
            k = L - k;
            sSign = 1;
        }
        if (4 * k > L)
        {
            k = L / 2 - k;
            cSign = -1;
        }
        // Now 0 ≤ k ≤ L/4 (orders below 4 only ever reach k = 0).
        const long double c = mQuarter[k], s = L >= 4 ? mQuarter[L / 4 - k] : 0.0L;
        re = (T) (cSign * c);
        im = (T) (sSign * s);
    }

private:
    std::uint64_t mOrder;
    std::vector<long double> mQuarter;
};

// The register width (lanes) the own transforms use for complex length n at
// a level with at most `widest` lanes: the widest with lanes² ≤ n; 0 when the
// length is not theirs.
template <typename T>
unsigned ownLanes (unsigned n, unsigned widest)
{
    if (widest == 0 || n > kOwnLargest) return 0;
    unsigned w = widest;
    while (w > kNarrowestLanes<T> && w * w > n)
        w /= 2;
    return w * w <= n ? w : 0;
}

// Twiddle tables of the own transforms of one length, and the routines of
// the level they were made for.
template <typename T>
struct OwnPlan
{
    OwnTables<T> tables;
    std::vector<T> storage;

    // Complex length n with `lanes` lanes; real: the tables for 2n real
    // samples.
    // `roots` are of order n (complex) or 2n (real).
    OwnPlan (unsigned n, unsigned lanes, bool real, const UnitRoots& roots)
    {
        const unsigned m = n / lanes;
        const std::size_t passCount = m, blockCount = (std::size_t) n, realCount = real ? n / 2 + 1 : 0;
        storage.resize (2 * (passCount + blockCount + realCount));
        T* p = storage.data();
        auto take = [&p] (std::size_t count) {
            T* q = p;
            p += count;
            return q;
        };
        T *passRe = take (passCount), *passIm = take (passCount);
        T *blockRe = take (blockCount), *blockIm = take (blockCount);
        T *realRe = take (realCount), *realIm = take (realCount);
        // Every root needed is a power of ω_(2n) (real) or ω_n (complex).
        const std::uint64_t step = real ? 2 : 1;
        for (unsigned k = 0; k < m; ++k)
            roots.get ((std::uint64_t) k * lanes * step, passRe[k], passIm[k]);
        for (unsigned k2 = 0; k2 < m; ++k2)
            for (unsigned n1 = 0; n1 < lanes; ++n1)
                roots.get ((std::uint64_t) k2 * n1 * step, blockRe[k2 * lanes + n1], blockIm[k2 * lanes + n1]);
        for (std::size_t k = 0; k < realCount; ++k)
            roots.get (k, realRe[k], realIm[k]);
        tables = { n, lanes, m, passRe, passIm, blockRe, blockIm, real ? realRe : nullptr, real ? realIm : nullptr };
    }
};

template <typename T>
const OwnRoutines<T>& routinesOf (const OwnLevel& level)
{
    if constexpr (std::is_same_v<T, float>)
        return level.f;
    else
        return level.d;
}

// The transforms of one length at one instruction-set level: the own
// transforms where they take the length, FFTW's plans otherwise.
//
// FFTW runs through its new-array interface on 16-byte aligned arrays only
// (the caller's when they are, the work buffer's staging area when not),
// always out of place for the real transforms, and for the complex one from
// one work buffer to another (in place when the caller has only one), as the
// plans were made; so the same algorithm runs whatever the caller's
// alignment, and results do not depend on where the data lies.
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

    const OwnRoutines<T>* complexRoutines = nullptr;
    const OwnRoutines<T>* realRoutines = nullptr;
    std::unique_ptr<OwnPlan<T>> ownComplex; // length n
    std::unique_ptr<OwnPlan<T>> ownReal;    // n real samples

    Plans() = default;
    Plans (const Plans&) = delete;
    Plans& operator= (const Plans&) = delete;

    // Destroyed only with the cache, under its lock (FFTW's planner, which
    // also destroys plans, is not reentrant).
    ~Plans()
    {
        for (auto plan : { r2c, c2r, forward, inverse, forwardInPlace, inverseInPlace })
            if (plan != nullptr) F::destroy (plan);
    }

    // `narrower` is the level below `level` that has registers of up to 256
    // bits (the AVX2 level under the AVX-512 one), or null.
    bool make (int n, const OwnLevel* level, const OwnLevel* narrower)
    {
        if (level != nullptr)
        {
            const unsigned widest = std::is_same_v<T, float> ? level->maxLanesFloat : level->maxLanesDouble;
            const bool halfSquare = std::is_same_v<T, float> && level->halfSquareFloat == (unsigned) n;
            const unsigned complexLanes = halfSquare ? widest : ownLanes<T> ((unsigned) n, widest);
            const unsigned realLanes = n >= 2 ? ownLanes<T> ((unsigned) n / 2, widest) : 0;
            complexRoutines = &routinesFor (complexLanes, *level, narrower);
            realRoutines = &routinesFor (realLanes, *level, narrower);
            if (complexLanes != 0 || realLanes != 0)
            {
                // Both take their twiddles from the n-th roots of unity.
                const UnitRoots roots ((std::uint64_t) n);
                if (complexLanes != 0)
                    ownComplex = std::make_unique<OwnPlan<T>> ((unsigned) n, complexLanes, false, roots);
                if (realLanes != 0) ownReal = std::make_unique<OwnPlan<T>> ((unsigned) n / 2, realLanes, true, roots);
            }
        }
        return (ownComplex && ownReal) || makeFFTW (n);
    }

private:
    // Lengths whose registers are at most 256 bits wide run the narrower
    // level's code where there is one: the AVX-512 level is compiled without
    // the vector-length extension, so its 256-bit code has only 16 registers
    // like the AVX2 level's, and GCC's code for it measured up to 30 % slower
    // at the short lengths that use 256-bit registers (bench_fft); the
    // arithmetic is the same.
    static const OwnRoutines<T>& routinesFor (unsigned lanes, const OwnLevel& level, const OwnLevel* narrower)
    {
        const bool fitsNarrower = narrower != nullptr && lanes * sizeof (T) * 8 <= 256;
        return routinesOf<T> (fitsNarrower ? *narrower : level);
    }

    bool makeFFTW (int n)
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

// The level the own transforms of new set-ups run at: the processor's best
// unless a test or benchmark chose another.
std::atomic<int> gLevel { -1 };

vForceBuild currentLevel()
{
    int level = gLevel.load (std::memory_order_relaxed);
    if (level < 0)
    {
        level = (int) vForce_bestBuildFor (MRVCPUDetect::instrset_detect(), MRVCPUDetect::hasFMA3());
        gLevel.store (level, std::memory_order_relaxed);
    }
    return (vForceBuild) level;
}

const OwnLevel* ownLevelOf (vForceBuild build)
{
    switch (build)
    {
        case vForceBuild::SSE41: return &fft_sse41::level();
        case vForceBuild::AVX2FMA: return &fft_avx2fma::level();
        case vForceBuild::AVX512F: return &fft_avx512f::level();
        case vForceBuild::Scalar: break;
    }
    return nullptr;
}

// Plans are made once per length, precision and level and live until the
// process ends, when the cache destroys them under its lock: a set-up is
// cheap to create again, and no transform can run into a plan being
// destroyed while the process runs. Planning happens only under this lock
// (FFTW's planner is not reentrant); FFTW's own planner lock also guards
// against other users of FFTW loaded into the same host.
template <typename T>
struct PlanCache
{
    std::mutex lock;
    std::map<std::pair<unsigned, int>, std::unique_ptr<Plans<T>>> plans;
    bool threadSafe = false;

    ~PlanCache()
    {
        const std::lock_guard<std::mutex> guard (lock);
        plans.clear();
    }
};

template <typename T>
const Plans<T>* plansFor (unsigned log2n, vForceBuild level)
{
    static PlanCache<T> cache;

    const std::lock_guard<std::mutex> guard (cache.lock);
    if (! cache.threadSafe)
    {
        FFTW<T>::makePlannerThreadSafe();
        cache.threadSafe = true;
    }
    const auto key = std::make_pair (log2n, (int) level);
    if (auto it = cache.plans.find (key); it != cache.plans.end()) return it->second.get();
    auto plans = std::make_unique<Plans<T>>();
    const OwnLevel* narrower = level == vForceBuild::AVX512F ? ownLevelOf (vForceBuild::AVX2FMA) : nullptr;
    if (! plans->make (1 << log2n, ownLevelOf (level), narrower)) return nullptr; // only on exhausted memory
    return cache.plans.emplace (key, std::move (plans)).first->second.get();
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
    const Plans<T>* plans = plansFor<T> ((unsigned) log2n, currentLevel());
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
    if (const auto& own = setup->plans->ownReal)
    {
        setup->plans->realRoutines->realForward (own->tables, a, scale, c->realp, c->imagp, work, stagingOffset (n));
        return;
    }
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
    if (const auto& own = setup->plans->ownReal)
    {
        setup->plans->realRoutines->realInverse (own->tables, a->realp, a->imagp, scale, c, work, stagingOffset (n));
        return;
    }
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
    if (plans.ownComplex)
    {
        plans.complexRoutines->complex (plans.ownComplex->tables, a->realp, a->imagp, c->realp, c->imagp, scale, inverse, work,
                                 work2);
        return;
    }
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

vForceBuild vDSP_fft_activeBuild() { return currentLevel(); }

bool vDSP_fft_selectBuild (vForceBuild build)
{
    if (build > vForce_bestBuildFor (MRVCPUDetect::instrset_detect(), MRVCPUDetect::hasFMA3())) return false;
    gLevel.store ((int) build, std::memory_order_relaxed);
    return true;
}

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
