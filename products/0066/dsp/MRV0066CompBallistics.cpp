/*
 * Computes how many dB of gain reduction each sample gets, from peak-held levels, a static curve
 * and a one-pole whose speed depends on level and past reduction. The state between blocks lives
 * in the caller's history arrays, whose first L entries must be the last outputs, oldest first;
 * the object itself holds scratch and the chosen kernel. The exact path does everything sample by
 * sample. The fast path first prepares curve, gain and table position for a whole block, then
 * hands two channels at a time to the recurrence, which needs the previous output and so cannot be
 * split into independent passes.
 */
#include "products/0066/dsp/MRV0066CompBallistics.h"

#include "core/vector/vMRV.h"
#include "core/vector/MRVDispatch.h"
#include "products/0066/dsp/MRV0066CompRecurrence.h"

#include <algorithm>
#include <cmath>

namespace
{

constexpr double kAmpToDb = 8.685889638065037;   // 20 / ln 10
constexpr double kCurveExponent = 1.07;          // of the overshoot inside the tanh
constexpr double kShortestRelease = 0.015;       // τ of a release never falls below it
constexpr double kReleaseTargetScale = 0.75;     // releases aim less far past the static curve
constexpr double kFetKnee = 17.87657606349601;   // the fet step shrinks once the gap is below 1/kFetKnee
constexpr unsigned kLastColumn = MRV0066CompBallistics::kLevelColumns - 1;

// The level column u of a sample: 22 at 0 dBFS and above, 0 at −66 dBFS and
// below, read at the threshold when the level is under it. The overshoot is
// never NaN (a level that is not a number is not over the threshold), so u
// always lies in 0 … 22.
inline double levelColumn (double over, double threshold)
{
    // The overshoot plus the threshold gives the level back: with a threshold of −20 and an
    // overshoot of 8 the level is −12, (−8 + 20) / 3 = 4, and u = 22 − 4 = 18.
    return (double) kLastColumn - std::clamp ((-over - threshold) / 3.0, 0.0, (double) kLastColumn);
}

// Column 21 and column 22 both give 22, so the upper neighbour never runs past the table; at u =
// 22 the fraction is 0 and both reads are the same column.
inline unsigned nextColumn (int j) { return j > (int) kLastColumn - 2 ? kLastColumn : (unsigned) j + 1; }

} // namespace

// The average length is at least 1 because the recurrence divides by it and reads the output just
// before the block as its starting point.
MRV0066CompBallistics::MRV0066CompBallistics (unsigned blockSize, unsigned averageLength)
    : mBlockSize (blockSize), mAverageLength (std::max (1u, averageLength)), mAttackStep (blockSize, true),
      mReleaseStep (blockSize, true), mSpareHistory (mAverageLength + blockSize, true)
{
    // The recurrence pointer is null until this call, so process relies on it having run here.
    setKernel (Kernel::automatic);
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
    // Written as a negated comparison so that a level that is not a number also returns 0.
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

    // The sum is rebuilt from the history at every block, so rounding from the running update
    // below does not build up from block to block.
    double S = 0.0;
    for (unsigned k = 0; k < L; ++k)
        S += history[k];
    double prev = history[L - 1];

    for (unsigned i = 0; i < n; ++i)
    {
        // A peak of 0 becomes −∞ dB, which is not over the threshold and so leaves gr at 0 and gT
        // at 1.
        const double x = std::log (channel.peak[i]) * kAmpToDb;
        double over = 0.0, gr = 0.0, gT = 1.0;
        if (x > th)
        {
            over = x - th;
            const double k = curve.limit * std::tanh (curve.scale * std::pow (over, kCurveExponent));
            gr = k + curve.linearBlend * (over - k);
            gT = std::exp (recurrence::kDbToLog * -gr);
        }

        const double u = levelColumn (over, th);
        const int j = (int) std::floor (u);
        const unsigned columns[2] = { (unsigned) j, nextColumn (j) };
        const double psi = u - (double) j;

        const double delta = gr - S / (double) L;
        double y[2];
        // The whole step is worked out once per neighbouring column and the two outputs are
        // interpolated afterwards; interpolating the coefficients first would give another result,
        // as they sit inside exponentials.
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

        // This tests against the last output, while attack or release above was chosen against the
        // mean. With gr = 5, a last output of 6 and a mean of 4, the sample takes the attack
        // formula and still gets the fet blend.
        if (gr < prev)
        {
            const double e = std::exp (recurrence::kDbToLog * -prev);
            const double d = gT - e;
            // The outer minimum keeps the step from passing the static gain. From 6 dB towards 0
            // dB, e = 0.501 and d = 0.499, so a rate of 0.001 is used in full and the fet release
            // gives 5.983 dB.
            const double q = std::min (std::min (kFetKnee * d, 1.0) * controls.fetRate[i], d);
            const double fet = std::log (e + q) * -kAmpToDb;
            out = out + (fet - out) * curve.releaseStyle;
        }

        history[L + i] = out;
        // Slides the window by one: the newest output enters and the oldest leaves. From i = L on,
        // the leaving value is one this block wrote.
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
    // The block's highest level decides for all samples, so a block wholly at or under the
    // threshold skips the logarithms and exponentials of the curve.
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

    // Must run while gr still holds the overshoot; the curve pass below overwrites it with the
    // reduction.
    for (unsigned i = 0; i < n; ++i)
    {
        const double u = levelColumn (gr[i], th);
        const int j = (int) u; // u ≥ 0: the same as floor
        column[i] = j;
        psi[i] = u - (double) j;
    }

    // k = a·tanh(b·over^1.07), tanh z = 1 − 2/(e^(2z) + 1); an overshoot of
    // 0 gives ln 0 = −∞, e^−∞ = 0 and so k = 0 without a test.
    vMRV_vLog (gr, gT, n);
    vMRV_vsMul (gT, kCurveExponent, gT, n);
    vMRV_vExp (gT, gT, n);
    // From here to the next loop gT is only scratch for e^(2z); it receives the real gain at the
    // end.
    vMRV_vsMul (gT, 2.0 * curve.scale, gT, n);
    vMRV_vExp (gT, gT, n);
    const double a = curve.limit, blend = curve.linearBlend;
    for (unsigned i = 0; i < n; ++i)
    {
        // For z = 0.5, e^(2z) = 2.718 and 1 − 2 / 3.718 = 0.462, which is tanh 0.5.
        const double k = a * (1.0 - 2.0 / (gT[i] + 1.0));
        gr[i] = k + blend * (gr[i] - k);
    }
    vMRV_vsMul (gr, -recurrence::kDbToLog, gT, n);
    vMRV_vExp (gT, gT, n);
}

void MRV0066CompBallistics::process (const Curve& curve, const Controls& controls, const Channel* channels,
                                     unsigned count, unsigned n)
{
    n = std::min (n, mBlockSize);
    if (n == 0 || count == 0) return;
    const unsigned L = mAverageLength;

    MRV0066CompRecurrenceIO io;
    // Both quotients depend on the controls alone, so they are formed once and shared by every
    // channel.
    vMRV_svDiv (curve.timeStep, controls.attack, mAttackStep.data(), n);
    vMRV_svDiv (curve.timeStep, controls.release, mReleaseStep.data(), n);
    io.attackStep = mAttackStep.data();
    io.releaseStep = mReleaseStep.data();
    io.fetRate = controls.fetRate;

    // Channels in pairs; a lone last channel runs beside a copy of itself
    // whose outputs go to a spare history.
    for (unsigned c = 0; c < count; c += 2)
    {
        // With three channels the first pass takes 0 and 1, and the second finds channel 2 alone.
        const bool lone = c + 1 == count;
        for (unsigned k = 0; k < 2; ++k)
        {
            Lane& lane = mLanes[lone ? 0 : k];
            if (k == 0 || ! lone) prepareLane (curve, channels[c + k].peak, lane, n);
            io.reduction[k] = lane.reduction.data();
            io.gain[k] = lane.gain.data();
            io.fraction[k] = lane.fraction.data();
            io.column[k] = lane.column.data();
        }
        io.history[0] = channels[c].history;
        if (lone)
        {
            // The copy needs the same L past outputs to start from, and a separate array because
            // the recurrence writes outputs for both lanes.
            std::copy (channels[c].history, channels[c].history + L, mSpareHistory.data());
            io.history[1] = mSpareHistory.data();
        }
        else
            io.history[1] = channels[c + 1].history;
        // Has to finish before the next pair is prepared, since the lanes are reused.
        mRecurrence (curve, io, L, n);
    }
}

bool MRV0066CompBallistics::setKernel (Kernel kernel)
{
    const bool avx2 = MRVCPUDetect::instrset_detect() >= 8 && MRVCPUDetect::hasFMA3();
    if (kernel == Kernel::avx2fma && ! avx2) return false;
    const bool useAvx2 = kernel == Kernel::avx2fma || (kernel == Kernel::automatic && avx2);
    mRecurrence = useAvx2 ? runMRV0066CompRecurrenceAVX2FMA : runMRV0066CompRecurrenceBaseline;
    // Stores the kernel actually chosen, so getKernel never reports automatic.
    mKernel = useAvx2 ? Kernel::avx2fma : Kernel::baseline;
    return true;
}

void runMRV0066CompRecurrenceBaseline (const MRV0066CompBallistics::Curve& curve, const MRV0066CompRecurrenceIO& io,
                                       unsigned averageLength, unsigned n)
{
    recurrence::run<recurrence::SplitColumns> (curve, io, averageLength, n);
}
