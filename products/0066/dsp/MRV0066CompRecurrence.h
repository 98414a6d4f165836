#pragma once

// The gain computer's per-sample recurrence for two channels at a time,
// private to MRV0066CompBallistics. The same template is compiled twice: for
// the baseline instruction set (the two table columns of each sample as two
// SSE2 pairs) and for AVX2 with fused multiply-adds (both columns of both
// channels in one register of four). Each unit that includes this header
// gets its own copy of the template (anonymous namespace), built for its own
// instruction set.

#include "dsp/dynamics/MRVLaneMath.h"
#include "products/0066/dsp/MRV0066CompBallistics.h"

// What the recurrence reads and writes for one pair of channels: per channel
// the values the block passes prepared (n each) and the output history (the
// last L outputs, then room for n); per sample, shared, Δ/attack, Δ/release
// and the fet rate.
struct MRV0066CompRecurrenceIO
{
    const double* reduction[2];
    const double* gain[2];
    const double* fraction[2];
    const int* column[2];
    double* history[2];
    const double* attackStep;
    const double* releaseStep;
    const double* fetRate;
};

using MRV0066CompRecurrence = void (*) (const MRV0066CompBallistics::Curve& curve, const MRV0066CompRecurrenceIO& io,
                                        unsigned averageLength, unsigned n);

void runMRV0066CompRecurrenceBaseline (const MRV0066CompBallistics::Curve& curve, const MRV0066CompRecurrenceIO& io,
                                       unsigned averageLength, unsigned n);
// Only on processors with AVX2 and FMA3.
void runMRV0066CompRecurrenceAVX2FMA (const MRV0066CompBallistics::Curve& curve, const MRV0066CompRecurrenceIO& io,
                                      unsigned averageLength, unsigned n);

namespace
{
namespace recurrence
{

using MRVLaneMath::Pair;

constexpr double kAmpToDb = 8.685889638065037;   // 20 / ln 10
constexpr double kDbToLog = 0.11512925464970228; // ln 10 / 20
constexpr double kShortestRelease = 0.015;       // τ of a release never falls below it
constexpr double kReleaseTargetScale = 0.75;     // releases aim less far past the static curve
constexpr double kFetKnee = 17.87657606349601;   // the fet step shrinks once the gap is below 1/kFetKnee
constexpr unsigned kLastColumn = MRV0066CompBallistics::kLevelColumns - 1;
// Up to this Δ/τ (or fet step ratio) a short polynomial stands in for the
// exponential (logarithm): every release, slow attacks, most fet steps.
constexpr double kSmall = 0x1p-7;

inline unsigned nextColumn (int j) { return j > (int) kLastColumn - 2 ? kLastColumn : (unsigned) j + 1; }

// --- the columns j and j2 of both channels -----------------------------------

// As two pairs: lo holds column j of both channels, hi column j2.
struct Split
{
    Pair lo, hi;
};
using PairMask = decltype (Pair {} < Pair {});
struct SplitMask
{
    PairMask lo, hi;
};
inline Split operator+ (Split a, Split b) { return { a.lo + b.lo, a.hi + b.hi }; }
inline Split operator- (Split a, Split b) { return { a.lo - b.lo, a.hi - b.hi }; }
inline Split operator* (Split a, Split b) { return { a.lo * b.lo, a.hi * b.hi }; }
inline Split operator- (Split a) { return { -a.lo, -a.hi }; }

struct SplitColumns
{
    using V = Split;
    using Mask = SplitMask;
    static V make (Pair lo, Pair hi) { return { lo, hi }; }
    static Pair low (V v) { return v.lo; }
    static Pair high (V v) { return v.hi; }
    static V splat (double x) { return { Pair { x, x }, Pair { x, x } }; }
    static V table (const double* t, const unsigned* k)
    {
        return { Pair { t[k[0]], t[k[1]] }, Pair { t[k[2]], t[k[3]] } };
    }
    static Mask atLeast (V x, double v) { return { x.lo >= v, x.hi >= v }; }
    static Mask atMost (V x, double v) { return { x.lo <= v, x.hi <= v }; }
    static bool all (Mask m) { return MRVLaneMath::all (m.lo) && MRVLaneMath::all (m.hi); }
    static V select (Mask m, V a, V b) { return { m.lo ? a.lo : b.lo, m.hi ? a.hi : b.hi }; }
    static V min (V a, V b) { return { MRVLaneMath::min (a.lo, b.lo), MRVLaneMath::min (a.hi, b.hi) }; }
    static V max (V a, V b) { return { MRVLaneMath::max (a.lo, b.lo), MRVLaneMath::max (a.hi, b.hi) }; }
    static V abs (V x)
    {
        constexpr std::uint64_t m = 0x7fffffffffffffffull;
        return { MRVLaneMath::fromBits (MRVLaneMath::toBits (x.lo) & m),
                 MRVLaneMath::fromBits (MRVLaneMath::toBits (x.hi) & m) };
    }
    static V exp (V x) { return { MRVLaneMath::exp (x.lo), MRVLaneMath::exp (x.hi) }; }
    static V expNearZero (V x) { return { MRVLaneMath::expNearZero (x.lo), MRVLaneMath::expNearZero (x.hi) }; }
};

#if defined(__AVX2__)
// As one register of four: column j of channels 0 and 1, then column j2.
struct QuadColumns
{
    using V = MRVLaneMath::Quad;
    using Mask = decltype (V {} < V {});
    static V make (Pair lo, Pair hi) { return __builtin_shufflevector (lo, hi, 0, 1, 2, 3); }
    static Pair low (V v) { return __builtin_shufflevector (v, v, 0, 1); }
    static Pair high (V v) { return __builtin_shufflevector (v, v, 2, 3); }
    static V splat (double x) { return V { x, x, x, x }; }
    static V table (const double* t, const unsigned* k) { return V { t[k[0]], t[k[1]], t[k[2]], t[k[3]] }; }
    static Mask atLeast (V x, double v) { return x >= v; }
    static Mask atMost (V x, double v) { return x <= v; }
    static bool all (Mask m) { return MRVLaneMath::all (m); }
    static V select (Mask m, V a, V b) { return m ? a : b; }
    static V min (V a, V b) { return MRVLaneMath::min (a, b); }
    static V max (V a, V b) { return MRVLaneMath::max (a, b); }
    static V abs (V x) { return MRVLaneMath::fromBits (MRVLaneMath::toBits (x) & 0x7fffffffffffffffull); }
    static V exp (V x) { return MRVLaneMath::exp (x); }
    static V expNearZero (V x) { return MRVLaneMath::expNearZero (x); }
};
#endif

// The recurrence of MRV0066CompBallistics over n samples of two channels.
template <typename C>
void run (const MRV0066CompBallistics::Curve& curve, const MRV0066CompRecurrenceIO& io, unsigned L, unsigned n)
{
    using V = typename C::V;
    using MRVLaneMath::select;
    const double invL = 1.0 / (double) L;
    const double style = curve.releaseStyle;
    const V longestStep = C::splat (curve.timeStep / kShortestRelease);
    const V zero = C::splat (0.0);

    // Per channel: P, the sum of the last L outputs less the last one, and
    // the last one. The deviation from the mean, (gr − P/L) − prev/L, then
    // waits for prev through one multiplication and one subtraction only; P
    // itself is a sample ahead of the chain.
    double partial[2], last[2];
    for (unsigned c = 0; c < 2; ++c)
    {
        double s = 0.0;
        for (unsigned k = 0; k < L; ++k)
            s += io.history[c][k];
        last[c] = io.history[c][L - 1];
        partial[c] = s - last[c];
    }
    Pair P { partial[0], partial[1] }, prev { last[0], last[1] };
    double* const out[2] = { io.history[0] + L, io.history[1] + L };
    auto load = [] (const double* const* p, unsigned i) { return Pair { p[0][i], p[1][i] }; };

    for (unsigned i = 0; i < n; ++i)
    {
        const int j0 = io.column[0][i], j1 = io.column[1][i];
        const unsigned k[4] = { (unsigned) j0, (unsigned) j1, nextColumn (j0), nextColumn (j1) };
        const Pair gr = load (io.reduction, i);
        const Pair psi = load (io.fraction, i);
        const V grs = C::make (gr, gr);
        const V nGgr = -(C::table (curve.grTime, k) * grs);
        const V D = C::table (curve.deltaTime, k);
        const V T = C::table (curve.deltaTarget, k);
        const Pair ahead = gr - P * invL;

        const Pair delta = ahead - prev * invL;
        const V deltas = C::make (delta, delta);
        const auto attack = C::atLeast (deltas, 0.0);
        const V step = C::select (attack, C::splat (io.attackStep[i]), C::splat (io.releaseStep[i]));
        const V targetScale = C::select (attack, C::splat (1.0), C::splat (kReleaseTargetScale));

        // Attack and release share e^(G·gr + D·|δ|); Δ/τ = (Δ/v)·e^(−A), a
        // release's τ at least kShortestRelease.
        V z = step * C::exp (nGgr - D * C::abs (deltas));
        z = C::select (attack, z, C::min (z, longestStep));
        const V c = C::all (C::atMost (z, kSmall)) ? C::expNearZero (-z) : C::exp (-z);
        const V t = C::max (zero, grs + targetScale * T * deltas);
        const V ys = t + (C::make (prev, prev) - t) * c;
        Pair y = C::low (ys) * (1.0 - psi) + C::high (ys) * psi;

        if (style != 0.0)
        {
            const auto releasing = gr < prev;
            if (MRVLaneMath::any (releasing))
            {
                // −20·log10(e + q) = prev − 20·log10(1 + q/e), with e and
                // 1/e side by side: q/e is ready a few steps after them, and
                // its logarithm, mostly of a small value, a short polynomial.
                const Pair gT = load (io.gain, i);
                const V eu = C::exp (C::make (prev * -kDbToLog, prev * kDbToLog));
                const Pair e = C::low (eu), u = C::high (eu);
                const Pair d = gT - e;
                const Pair one { 1.0, 1.0 };
                const Pair w =
                    MRVLaneMath::min (MRVLaneMath::min (kFetKnee * d, one) * io.fetRate[i] * u, gT * u - 1.0);
                const Pair rise =
                    MRVLaneMath::all (w <= kSmall) ? MRVLaneMath::log1pNearZero (w) : MRVLaneMath::log (1.0 + w);
                const Pair fet = prev * style - rise * (kAmpToDb * style);
                y = select (releasing, y * (1.0 - style) + fet, y);
            }
        }

        out[0][i] = y[0];
        out[1][i] = y[1];
        P = (P - load (io.history, i)) + prev;
        prev = y;
    }
}

} // namespace recurrence
} // namespace
