#pragma once

// The stand-in's own power-of-two transforms, one unit per instruction-set
// level. Private to the stand-in layer: vDSP_fft.cpp builds the twiddle
// tables (in long double, at set-up time) and picks the level; each level's
// unit runs the transforms on them with its own register width.
//
// Algorithm, for a complex transform of length N with W lanes per register
// (W² ≤ N, M = N / W): the signal is read as M registers, register j holding
// x[W·j … W·j + W − 1]. Lane n1 of every register belongs to the sub-sequence
// x[W·n2 + n1], so W transforms of length M run side by side, one per lane,
// as a sequence of Stockham passes over whole registers (radix 4, a first
// radix-8 pass where there are 32 registers, one radix-2 pass for an odd
// bit; with 16 registers and M = 32 … 256 a last radix-8 pass instead): no
// shuffles, natural order, and the same code for every W. The last
// pass also twiddles each result M·k1 + k2 by ω_N^(n1·k2); then blocks of W
// registers are transposed, and a W-point transform across the registers,
// held in registers, completes X[k2 + M·k1] for W consecutive k2 at once,
// which are stored as whole registers. Where M is 8 or 16 the passes across
// registers are one pass of radix M; where M = W (up to 8 lanes) the whole
// transform runs in one function without the work buffer, transposed through
// a block on the stack; the AVX-512 level also runs N = W²/2 for float (128)
// in registers with W = 16. A real transform of length 2N is the complex
// transform of length N of the even (real) and odd (imaginary) samples, with
// one pass that separates (forward) or joins (inverse) the two halves.
//
// Every table holds ω = e^(−2πi·k/L) as (cos, −sin); inverse transforms use
// the conjugates. Results depend on the level (register width and fused
// multiply-add), never on the data's alignment or on the run. The AVX-512
// level runs the AVX2 level's code for lengths whose registers are at most
// 256 bits wide (vDSP_fft.cpp says why).

#include <cstddef>

namespace accelerate::fft_impl
{

template <typename T>
struct OwnTables
{
    unsigned n = 0;     // complex length N (half the real length for real transforms)
    unsigned lanes = 0; // W
    unsigned m = 0;     // N / W
    // ω_M^k for k < M: the twiddles of the passes across registers.
    const T* passRe = nullptr;
    const T* passIm = nullptr;
    // [k2·W + n1] = ω_N^(n1·k2) for k2 < M, n1 < W: the twiddles before the
    // transposed W-point transforms.
    const T* blockRe = nullptr;
    const T* blockIm = nullptr;
    // Real transforms only: ω_(2N)^k for k ≤ N/2, to separate or join the
    // halves of the spectrum.
    const T* realRe = nullptr;
    const T* realIm = nullptr;
};

template <typename T>
struct OwnRoutines
{
    // N complex values (inRe, inIm) → (outRe, outIm), every result times
    // scale. The output may be the input. work holds 2N elements; work2 2N
    // more, or null when the output does not overlap the input.
    void (*complex) (const OwnTables<T>& t, const T* inRe, const T* inIm, T* outRe, T* outIm, T scale, bool inverse,
                     T* work, T* work2);
    // 2N real samples → packed spectrum of N values per array, times scale.
    // re and im may overlap in; re may also be work itself when im lies at
    // work + stagingOffset (the set-up's own split buffer). work holds
    // stagingOffset + 2N elements, stagingOffset ≥ 2N.
    void (*realForward) (const OwnTables<T>& t, const T* in, T scale, T* re, T* im, T* work, std::size_t stagingOffset);
    // Packed spectrum → 2N real samples, scale · the unnormalised inverse.
    // out may overlap re or im. work as above.
    void (*realInverse) (const OwnTables<T>& t, const T* re, const T* im, T scale, T* out, T* work,
                         std::size_t stagingOffset);
};

struct OwnLevel
{
    int maxLanesFloat; // lanes of the widest register for float and double
    int maxLanesDouble;
    // Complex float length that runs with the widest float registers although
    // W² > N (N = W²/2, held in registers), or 0 where the level has no such
    // route.
    unsigned halfSquareFloat;
    OwnRoutines<float> f;
    OwnRoutines<double> d;
};

} // namespace accelerate::fft_impl

// One level per instruction-set unit; each unit is compiled with its own
// flags, so a level may be used only on a processor that runs it.
namespace accelerate::fft_sse41
{
const fft_impl::OwnLevel& level();
}
namespace accelerate::fft_avx2fma
{
const fft_impl::OwnLevel& level();
}
namespace accelerate::fft_avx512f
{
const fft_impl::OwnLevel& level();
}
