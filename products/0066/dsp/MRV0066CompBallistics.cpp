#include "products/0066/dsp/MRV0066CompBallistics.h"

#include "core/vector/vMRV.h"
#include "dsp/dynamics/MRVLaneMath.h"

#include <algorithm>
#include <cmath>

namespace
{

constexpr double kAmpToDb = 8.685889638065037;   // 20 / ln 10
constexpr double kDbToLog = 0.11512925464970228; // ln 10 / 20
constexpr double kCurveExponent = 1.07;          // of the overshoot inside the tanh
constexpr double kShortestRelease = 0.015;       // τ of a release never falls below it
constexpr double kReleaseTargetScale = 0.75;     // releases aim less far past the static curve
constexpr double kFetKnee = 17.87657606349601;   // the fet step shrinks once the gap is below 1/kFetKnee
constexpr unsigned kLastColumn = MRV0066CompBallistics::kLevelColumns - 1;
// Up to this Δ/τ the one-pole coefficient e^(−Δ/τ) comes from a short
// polynomial: every release (Δ/τ ≤ Δ/0.015, 0.0024 at 44.1 kHz) and slow
// attacks.
constexpr double kSmallStep = 0x1p-7;

// The level column u of a sample: 22 at 0 dBFS and above, 0 at −66 dBFS and
// below, read at the threshold when the level is under it.
inline double levelColumn (double over, double threshold)
{
    return (double) kLastColumn - std::clamp ((-over - threshold) / 3.0, 0.0, (double) kLastColumn);
}

inline unsigned nextColumn (int j) { return j > (int) kLastColumn - 2 ? kLastColumn : (unsigned) j + 1; }

// --- the recurrence, on one channel (double) or two (MRVLaneMath::Pair) -----

template <typename V>
struct LaneIO;

template <>
struct LaneIO<double>
{
    const double* reduction[1];
    const double* gain[1];
    const double* fraction[1];
    const int* column[1];
    double* history[1];

    double load (const double* const* p, unsigned i) const { return p[0][i]; }
    void store (double* const* p, unsigned i, double v) const { p[0][i] = v; }
    double table (const double* t, const unsigned* k) const { return t[k[0]]; }
};

template <>
struct LaneIO<MRVLaneMath::Pair>
{
    using Pair = MRVLaneMath::Pair;
    const double* reduction[2];
    const double* gain[2];
    const double* fraction[2];
    const int* column[2];
    double* history[2];

    Pair load (const double* const* p, unsigned i) const { return Pair { p[0][i], p[1][i] }; }
    void store (double* const* p, unsigned i, Pair v) const
    {
        p[0][i] = v[0];
        p[1][i] = v[1];
    }
    Pair table (const double* t, const unsigned* k) const { return Pair { t[k[0]], t[k[1]] }; }
};

template <typename V, unsigned Lanes>
void runRecurrence (const MRV0066CompBallistics::Curve& curve, const double* attackStep, const double* releaseStep,
                    const double* fetRate, const LaneIO<V>& io, unsigned L, unsigned n)
{
    using namespace MRVLaneMath;
    const double invL = 1.0 / (double) L;
    const double longestStep = curve.timeStep / kShortestRelease;
    const double style = curve.releaseStyle;

    // Per lane: P, the sum of the last L outputs less the last one, and the
    // last one. The deviation from the mean, (gr − P/L) − prev/L, then waits
    // for prev through one multiplication and one subtraction only; P itself
    // is a sample ahead of the chain.
    double partial[Lanes], last[Lanes];
    for (unsigned c = 0; c < Lanes; ++c)
    {
        double s = 0.0;
        for (unsigned k = 0; k < L; ++k)
            s += io.history[c][k];
        last[c] = io.history[c][L - 1];
        partial[c] = s - last[c];
    }
    V P, prev;
    if constexpr (Lanes == 1)
    {
        P = partial[0];
        prev = last[0];
    }
    else
    {
        P = V { partial[0], partial[1] };
        prev = V { last[0], last[1] };
    }

    double* out[Lanes];
    for (unsigned c = 0; c < Lanes; ++c)
        out[c] = io.history[c] + L;

    for (unsigned i = 0; i < n; ++i)
    {
        unsigned j[Lanes], j2[Lanes];
        for (unsigned c = 0; c < Lanes; ++c)
        {
            j[c] = (unsigned) io.column[c][i];
            j2[c] = nextColumn (io.column[c][i]);
        }
        const V gr = io.load (io.reduction, i);
        const V psi = io.load (io.fraction, i);
        const V nG1 = -(io.table (curve.grTime, j) * gr), nG2 = -(io.table (curve.grTime, j2) * gr);
        const V D1 = io.table (curve.deltaTime, j), D2 = io.table (curve.deltaTime, j2);
        const V T1 = io.table (curve.deltaTarget, j), T2 = io.table (curve.deltaTarget, j2);
        const V ahead = gr - P * invL;

        const V delta = ahead - prev * invL;
        const auto attack = delta >= 0.0;
        // Attack and release share e^(G·gr + D·|δ|).
        const V size = fromBits (toBits (delta) & 0x7fffffffffffffffull);
        const V step = select (attack, splat<V> (attackStep[i]), splat<V> (releaseStep[i]));
        const V targetScale = select (attack, splat<V> (1.0), splat<V> (kReleaseTargetScale));

        // Δ/τ = (Δ/v)·e^(−A); a release's τ is at least kShortestRelease.
        V z1 = step * MRVLaneMath::exp (nG1 - D1 * size);
        V z2 = step * MRVLaneMath::exp (nG2 - D2 * size);
        z1 = select (attack, z1, MRVLaneMath::min (z1, splat<V> (longestStep)));
        z2 = select (attack, z2, MRVLaneMath::min (z2, splat<V> (longestStep)));
        V c1, c2;
        if (all (z1 <= kSmallStep && z2 <= kSmallStep)) // every release, slow attacks
        {
            c1 = expNearZero (-z1);
            c2 = expNearZero (-z2);
        }
        else
        {
            c1 = MRVLaneMath::exp (-z1);
            c2 = MRVLaneMath::exp (-z2);
        }

        const V t1 = MRVLaneMath::max (splat<V> (0.0), gr + targetScale * T1 * delta);
        const V t2 = MRVLaneMath::max (splat<V> (0.0), gr + targetScale * T2 * delta);
        const V y1 = t1 + (prev - t1) * c1;
        const V y2 = t2 + (prev - t2) * c2;
        V y = y1 * (1.0 - psi) + y2 * psi;

        if (style != 0.0)
        {
            const auto releasing = gr < prev;
            if (any (releasing))
            {
                // −20·log10(e + q) = prev − 20·log10(1 + q/e): with e and 1/e
                // side by side, q/e is ready a few steps after them and its
                // logarithm, mostly of a small value, is a short polynomial.
                const V gT = io.load (io.gain, i);
                const V e = MRVLaneMath::exp (prev * -kDbToLog);
                const V u = MRVLaneMath::exp (prev * kDbToLog);
                const V d = gT - e;
                const V w =
                    MRVLaneMath::min (MRVLaneMath::min (kFetKnee * d, splat<V> (1.0)) * fetRate[i] * u, gT * u - 1.0);
                const V rise = all (w <= kSmallStep) ? log1pNearZero (w) : MRVLaneMath::log (1.0 + w);
                const V fet = prev * style - rise * (kAmpToDb * style);
                y = select (releasing, y * (1.0 - style) + fet, y);
            }
        }

        io.store (out, i, y);
        P = (P - io.load (io.history, i)) + prev;
        prev = y;
    }
}

} // namespace

MRV0066CompBallistics::MRV0066CompBallistics (unsigned blockSize, unsigned averageLength)
    : mBlockSize (blockSize), mAverageLength (std::max (1u, averageLength)), mAttackStep (blockSize, true),
      mReleaseStep (blockSize, true)
{
    for (auto& lane : mLanes)
    {
        lane.reduction = MRVArray<double> (blockSize, true);
        lane.gain = MRVArray<double> (blockSize, true);
        lane.fraction = MRVArray<double> (blockSize, true);
        lane.column = MRVArray<int> (blockSize, true);
    }
}

double MRV0066CompBallistics::staticReduction (double x, const Curve& curve)
{
    if (! (x > curve.threshold)) return 0.0;
    const double over = x - curve.threshold;
    const double k = curve.limit * std::tanh (curve.scale * std::pow (over, kCurveExponent));
    return k + curve.linearBlend * (over - k);
}

void MRV0066CompBallistics::processExact (const Curve& curve, const Controls& controls, Channel channel,
                                          unsigned n) const
{
    const unsigned L = mAverageLength;
    double* const history = channel.history;
    const double th = curve.threshold;
    const double* const G = curve.grTime;
    const double* const D = curve.deltaTime;
    const double* const T = curve.deltaTarget;

    double S = 0.0;
    for (unsigned k = 0; k < L; ++k)
        S += history[k];
    double prev = history[L - 1];

    for (unsigned i = 0; i < n; ++i)
    {
        const double x = std::log (channel.peak[i]) * kAmpToDb;
        double over = 0.0, gr = 0.0, gT = 1.0;
        if (x > th)
        {
            over = x - th;
            const double k = curve.limit * std::tanh (curve.scale * std::pow (over, kCurveExponent));
            gr = k + curve.linearBlend * (over - k);
            gT = std::exp (kDbToLog * -gr);
        }

        const double u = levelColumn (over, th);
        const int j = (int) std::floor (u);
        const unsigned columns[2] = { (unsigned) j, nextColumn (j) };
        const double psi = u - (double) j;

        const double delta = gr - S / (double) L;
        double y[2];
        for (unsigned m = 0; m < 2; ++m)
        {
            const unsigned k = columns[m];
            double tau, target;
            if (delta >= 0.0)
            {
                tau = std::exp (G[k] * gr + D[k] * delta) * controls.attack[i];
                target = std::max (0.0, gr + T[k] * delta);
            }
            else
            {
                tau = std::max (kShortestRelease, std::exp (G[k] * gr - D[k] * delta) * controls.release[i]);
                target = std::max (0.0, gr + kReleaseTargetScale * T[k] * delta);
            }
            y[m] = target + (prev - target) * std::exp (-curve.timeStep / tau);
        }
        double out = y[0] + (y[1] - y[0]) * psi;

        if (gr < prev)
        {
            const double e = std::exp (kDbToLog * -prev);
            const double d = gT - e;
            const double q = std::min (std::min (kFetKnee * d, 1.0) * controls.fetRate[i], d);
            const double fet = std::log (e + q) * -kAmpToDb;
            out = out + (fet - out) * curve.releaseStyle;
        }

        history[L + i] = out;
        S = S + out - history[i];
        prev = out;
    }
}

void MRV0066CompBallistics::prepareLane (const Curve& curve, const double* peak, Lane& lane, unsigned n)
{
    const double th = curve.threshold;
    double* const gr = lane.reduction.data();
    double* const gT = lane.gain.data();
    double* const psi = lane.fraction.data();
    int* const column = lane.column.data();

    // Levels in dBFS, then the overshoot max(x − th, 0) in place.
    vMRV_vLog (peak, gr, n);
    vMRV_vsMul (gr, kAmpToDb, gr, n);
    double highest = 0.0;
    vMRV_max (gr, &highest, n);
    if (! (highest > th))
    {
        // Nothing over the threshold: no reduction, one level column.
        const double u = levelColumn (0.0, th);
        const int j = (int) std::floor (u);
        vMRV_vClr (gr, n);
        vMRV_vFill (gT, 1.0, n);
        vMRV_vFill (psi, u - (double) j, n);
        std::fill (column, column + n, j);
        return;
    }
    for (unsigned i = 0; i < n; ++i)
        gr[i] = gr[i] > th ? gr[i] - th : 0.0;

    for (unsigned i = 0; i < n; ++i)
    {
        const double u = levelColumn (gr[i], th);
        const double j = std::floor (u);
        column[i] = (int) j;
        psi[i] = u - j;
    }

    // k = a·tanh(b·over^1.07), tanh z = 1 − 2/(e^(2z) + 1); an overshoot of
    // 0 gives ln 0 = −∞, e^−∞ = 0 and so k = 0 without a test.
    vMRV_vLog (gr, gT, n);
    vMRV_vsMul (gT, kCurveExponent, gT, n);
    vMRV_vExp (gT, gT, n);
    vMRV_vsMul (gT, 2.0 * curve.scale, gT, n);
    vMRV_vExp (gT, gT, n);
    const double a = curve.limit, blend = curve.linearBlend;
    for (unsigned i = 0; i < n; ++i)
    {
        const double k = a * (1.0 - 2.0 / (gT[i] + 1.0));
        gr[i] = k + blend * (gr[i] - k);
    }
    vMRV_vsMul (gr, -kDbToLog, gT, n);
    vMRV_vExp (gT, gT, n);
}

void MRV0066CompBallistics::process (const Curve& curve, const Controls& controls, const Channel* channels,
                                     unsigned count, unsigned n)
{
    n = std::min (n, mBlockSize);
    if (n == 0 || count == 0) return;
    const unsigned L = mAverageLength;

    vMRV_svDiv (curve.timeStep, controls.attack, mAttackStep.data(), n);
    vMRV_svDiv (curve.timeStep, controls.release, mReleaseStep.data(), n);

    unsigned c = 0;
    for (; c + 2 <= count; c += 2)
    {
        LaneIO<MRVLaneMath::Pair> io;
        for (unsigned k = 0; k < 2; ++k)
        {
            prepareLane (curve, channels[c + k].peak, mLanes[k], n);
            io.reduction[k] = mLanes[k].reduction.data();
            io.gain[k] = mLanes[k].gain.data();
            io.fraction[k] = mLanes[k].fraction.data();
            io.column[k] = mLanes[k].column.data();
            io.history[k] = channels[c + k].history;
        }
        runRecurrence<MRVLaneMath::Pair, 2> (curve, mAttackStep.data(), mReleaseStep.data(), controls.fetRate, io, L,
                                             n);
    }
    if (c < count)
    {
        LaneIO<double> io;
        prepareLane (curve, channels[c].peak, mLanes[0], n);
        io.reduction[0] = mLanes[0].reduction.data();
        io.gain[0] = mLanes[0].gain.data();
        io.fraction[0] = mLanes[0].fraction.data();
        io.column[0] = mLanes[0].column.data();
        io.history[0] = channels[c].history;
        runRecurrence<double, 1> (curve, mAttackStep.data(), mReleaseStep.data(), controls.fetRate, io, L, n);
    }
}
