/*
 * Turns compressor settings and a stream of detector levels into the expected gain reduction in
 * dB, sample by sample. settingsFor places the ratio on a scale from 0 to 20 and interpolates the
 * curve constants and three 23-column rows there; Ballistics keeps a copy of the result and steps
 * through the levels. Its only changing state is the history of its own outputs, which supplies
 * both the previous value and the running mean. Each channel therefore needs its own Ballistics,
 * fed in sample order, and new settings need a new object.
 */
#pragma once

// A long-double model of the compressor's gain computer, written from its
// formulas, not from the product's code: the ratio's place in the tables,
// the table rows (the reference rows copied here, the others interpolated
// as the product fills them), the static curve and the ballistics with a
// running mean summed afresh every sample.

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <initializer_list>
#include <numeric>

namespace comp_reference
{

using LD = long double;
using Row = std::array<LD, 23>;

// Columns 0 … 7 share one value.
inline Row row (LD low, std::initializer_list<LD> rest)
{
    // rest may hold at most 15 values, since 8 + 15 fills the 23 columns; a shorter list would
    // leave zeros at the end.
    Row r {};
    std::fill (r.begin(), r.begin() + 8, low);
    std::copy (rest.begin(), rest.end(), r.begin() + 8);
    return r;
}

// Rows 0, 6, 7 and 20 of one table.
struct ReferenceRows
{
    Row r0, r6, r7, r20;
};

inline const ReferenceRows& grTimeRows()
{
    static const ReferenceRows rows {
        row (-0.320951L,
             { -0.315892L, -0.317215L, -0.33844L, -0.343622L, -0.357943L, -0.374447L, -0.386737L, -0.390945L,
               -0.361843L, -0.401377L, -0.384471L, -0.405772L, -0.376462L, -0.382189L, -0.387733L }),
        row (-0.197653L,
             { -0.197667L, -0.197233L, -0.227979L, -0.225487L, -0.228756L, -0.231725L, -0.206933L, -0.229514L,
               -0.205738L, -0.206749L, -0.211613L, -0.220121L, -0.224377L, -0.193303L, -0.1884L }),
        row (-0.170552L,
             { -0.188891L, -0.188011L, -0.223973L, -0.214157L, -0.192279L, -0.222799L, -0.222315L, -0.189087L,
               -0.218589L, -0.195958L, -0.200559L, -0.214937L, -0.20534L, -0.202397L, -0.250617L }),
        row (0.030201L,
             { 0.0187723L, -0.00750422L, -0.0190118L, -0.0286806L, -0.0312547L, -0.0361695L, -0.0384019L, -0.0390008L,
               -0.0434663L, -0.139775L, -0.140275L, -0.127032L, -0.117657L, -0.113081L, -0.109141L }),
    };
    return rows;
}

inline const ReferenceRows& deltaTimeRows()
{
    static const ReferenceRows rows {
        row (-0.247513L,
             { -0.255215L, -0.252823L, -0.253789L, -0.252547L, -0.245335L, -0.248342L, -0.251081L, -0.235799L,
               -0.250458L, -0.217076L, -0.227161L, -0.2097L, -0.23132L, -0.22756L, -0.220859L }),
        row (-0.201764L,
             { -0.197217L, -0.187333L, -0.18795L, -0.177627L, -0.169233L, -0.162558L, -0.159296L, -0.143634L,
               -0.124522L, -0.122343L, -0.117853L, -0.113572L, -0.113281L, -0.129447L, -0.130858L }),
        row (-0.211854L,
             { -0.194878L, -0.185576L, -0.183912L, -0.171293L, -0.161629L, -0.156977L, -0.155348L, -0.11451L,
               -0.129439L, -0.11541L, -0.11031L, -0.100117L, -0.104214L, -0.106987L, -0.0769186L }),
        row (-0.183688L,
             { -0.193635L, -0.172268L, -0.162885L, -0.150141L, -0.144211L, -0.132363L, -0.12347L, -0.115224L,
               -0.101047L, -0.00834864L, 0.0042629L, 0.00106771L, 0.0003816L, 0.00379435L, 0.00719679L }),
    };
    return rows;
}

inline const ReferenceRows& deltaTargetRows()
{
    static const ReferenceRows rows {
        row (0.515444L, { 0.537568L, 0.588994L, 0.416812L, 0.457727L, 0.440116L, 0.300073L, 0.241002L, 0.325375L,
                          0.926188L, 0.670317L, 0.686125L, 0.558902L, 0.557788L, 0.584934L, 0.562161L }),
        row (0.614933L, { 0.491884L, 0.493587L, -0.0512474L, 0.0172497L, 0.0210981L, 0.0375955L, 0.51174L, 0.261461L,
                          2.21377L, 1.84934L, 1.5501L, 1.21639L, 0.992971L, 1.46334L, 1.51993L }),
        row (0.784059L, { 0.508944L, 0.506361L, -0.116073L, 0.0569405L, 0.522213L, 0.00760108L, 0.0477633L, 3.64225L,
                          0.354679L, 1.99766L, 1.68758L, 1.26795L, 1.34385L, 1.26971L, 0.574238L }),
        row (8.37827L, { 8.37842L, 8.37866L, 8.37875L, 8.37881L, 8.37882L, 8.37885L, 8.37886L, 8.37885L, 8.37888L,
                         8.3795L, 8.01047L, 8.01054L, 8.01061L, 8.01059L, 8.01058L }),
    };
    return rows;
}

// Row k of a table: the reference rows, rows 1 … 5 linear from row 0 to
// row 6, rows 8 … 19 linear from row 7 to row 20 reached at row 19.
inline Row tableRow (const ReferenceRows& t, unsigned k)
{
    auto lerp = [] (const Row& a, const Row& b, LD f) {
        Row r {};
        for (unsigned c = 0; c < 23; ++c)
            r[c] = a[c] + f * (b[c] - a[c]);
        return r;
    };
    if (k == 0) return t.r0;
    if (k < 6) return lerp (t.r0, t.r6, (LD) k / 6);
    if (k == 6) return t.r6;
    if (k == 7) return t.r7;
    // Row 8 lies 1/12 of the way and row 19 the whole way, so rows 19 and 20 are equal. The cast
    // keeps the division from truncating to 0.
    if (k < 20) return lerp (t.r7, t.r20, (LD) (k - 7) / 12);
    return t.r20;
}

// The reduction in dB that the tanh curve approaches, one entry per position 0 to 20.
inline constexpr LD kCurveLimit[21] = {
    12.3394963828193L, 12.3431198176595L, 14.5881748720763L, 17.2557382233218L, 18.6209113542677L, 19.9797808862931L,
    21.4047538988671L, 22.6357835871443L, 24.4095063146395L, 25.6599928750187L, 27.345134098531L,  29.2329994873789L,
    31.8600230644104L, 35.5851384766052L, 38.2549014016284L, 41.9565736089101L, 48.8913587480457L, 60.2159836419324L,
    89.6842725457487L, 89.7044790746328L, 89.7013755095699L,
};
// Steepness inside the tanh. Just over the threshold the curve is about limit · scale · over^1.07,
// with limit · scale near 0.463 at position 0 and 0.678 at position 20.
inline constexpr LD kCurveScale[21] = {
    0.0375084054545187L,  0.0375070536903744L, 0.0360859098566024L, 0.033569853796298L,   0.0321699191612591L,
    0.030775901327683L,   0.0293485585315719L, 0.0281611853009995L, 0.0265420027355842L,  0.0254709422206063L,
    0.0241215867837763L,  0.0227348345391789L, 0.0210098166951651L, 0.0189220382571486L,  0.0176442375259674L,
    0.0161191381821468L,  0.0138540719964323L, 0.011255062975725L,  0.00755761923717818L, 0.00755591684938576L,
    0.00755617827300797L,
};

// Threshold and limit are in dB; blend and style run from 0 to 1. G and D shape the time constants
// in Ballistics::step, and T shapes the target.
struct Settings
{
    LD threshold = 0, limit = 0, scale = 0, blend = 0;
    Row G {}, D {}, T {};
    LD timeStep = 0;
    LD style = 0;
    unsigned averageLength = 1;
};

// The ratio's position t, the curve and the rows at t.
inline Settings settingsFor (LD ratio, LD threshold, LD fs, LD releaseStylePercent)
{
    Settings s;
    s.threshold = threshold;
    LD t;
    if (ratio < 20)
    {
        // Ratio 1.5 lands at about 0.0001 and ratio 3 at 6.723, between rows 6 and 7. Lower ratios
        // are treated as 1.5; there is no fade towards ratio 1 here.
        t = 4.481809565148248L * std::max (ratio, 1.5L) - 6.722599157220064L;
        // The excess has to be taken before t is clamped, or it would be 0 for every ratio. Ratio
        // 10 gives t = 38.10, so e = 18.10 and blend is about 0.414, while the rows stay at 20.
        const LD e = std::max (t - 20, 0.0L);
        s.blend = std::clamp (0.982320265163213L * e / (e + 24.85317002659542L), 0.0L, 1.0L);
        t = std::clamp (t, 0.0L, 20.0L);
    }
    else
    {
        // Full blend makes the reduction equal to the overshoot, which is a hard limiter. Just
        // below, at 19.9, blend is only about 0.70.
        s.blend = 1;
        t = 20;
    }
    const unsigned i0 = (unsigned) std::floor (t);
    const LD phi = t - (LD) i0;
    // At t = 20 there is no next row, so i1 stays at 20; phi is 0 there.
    const unsigned i1 = std::min (i0 + 1, 20u);
    s.limit = kCurveLimit[i0] + phi * (kCurveLimit[i1] - kCurveLimit[i0]);
    s.scale = kCurveScale[i0] + phi * (kCurveScale[i1] - kCurveScale[i0]);
    auto rowAt = [&] (const ReferenceRows& rows) {
        const Row a = tableRow (rows, i0), b = tableRow (rows, i1);
        Row r {};
        for (unsigned c = 0; c < 23; ++c)
            r[c] = (1 - phi) * a[c] + phi * b[c];
        return r;
    };
    s.G = rowAt (grTimeRows());
    s.D = rowAt (deltaTimeRows());
    s.T = rowAt (deltaTargetRows());
    s.timeStep = 1000 / (640 * fs);
    s.style = (releaseStylePercent + 100) / 200;
    // 48 kHz gives 43.54, rounded to 44 samples. The result must be at least 1, because Ballistics
    // divides by the history's size and reads its last element.
    s.averageLength = (unsigned) std::lround (80 * fs / 88200);
    return s;
}

inline LD staticReduction (const Settings& s, LD x)
{
    // At or below the threshold, and for silence at minus infinity, nothing is reduced; pow below
    // therefore sees only a positive overshoot. Ten dB over at ratio 1.5 gives about 5.1 dB.
    if (! (x > s.threshold)) return 0;
    const LD over = x - s.threshold;
    const LD k = s.limit * std::tanh (s.scale * std::pow (over, 1.07L));
    return k + s.blend * (over - k);
}

// One channel's gain computer: each step takes the peak-held detector level
// (linear) and the sample's attack and release values and fet rate, and
// returns the reduction y in dB.
class Ballistics
{
public:
    // The history starts full of zeros, as if no reduction had been applied for the whole
    // averaging time. The oldest output is at the front, the newest at the back.
    explicit Ballistics (const Settings& s) : mS (s), mHistory (s.averageLength, 0.0L) {}

    LD step (LD peak, LD attack, LD release, LD fetRate)
    {
        const LD x = 20 * std::log10 (peak);
        const LD gr = staticReduction (mS, x);
        const LD gT = std::pow (10.0L, -gr / 20);
        // One column per 3 dB, with 0 dB at column 22 and -66 dB at column 0. Levels under the
        // threshold use the threshold's column. With a threshold of -30, a level of -20 gives u =
        // 15.33, so columns 15 and 16 are mixed with psi = 0.33.
        const LD u = 22 - std::clamp (-std::max (x, mS.threshold) / 3, 0.0L, 22.0L);
        const unsigned j = (unsigned) std::floor (u);
        // Keeps the second index inside the row when u is exactly 22.
        const unsigned j2 = j > 20 ? 22 : j + 1;
        const LD psi = u - (LD) j;
        const LD mean = std::accumulate (mHistory.begin(), mHistory.end(), 0.0L) / (LD) mHistory.size();
        // Attack or release is chosen against the mean of past outputs, not against the last
        // output.
        const LD delta = gr - mean;
        const LD prev = mHistory.back();

        auto towards = [&] (unsigned k) {
            LD tau, target;
            if (delta >= 0)
            {
                tau = std::exp (mS.G[k] * gr + mS.D[k] * delta) * attack;
                target = std::max (0.0L, gr + mS.T[k] * delta);
            }
            else
            {
                // delta is negative here, so the minus sign makes D act on its size, as in the
                // attack. The floor keeps the time constant from shrinking towards 0.
                tau = std::max (0.015L, std::exp (mS.G[k] * gr - mS.D[k] * delta) * release);
                target = std::max (0.0L, gr + 0.75L * mS.T[k] * delta);
            }
            // A one-pole step from the last output, whose size depends on timeStep / tau.
            return target + (prev - target) * std::exp (-mS.timeStep / tau);
        };
        // Both columns start from the same last output and their results are mixed; mixing G, D
        // and T first would differ, because they act through exponentials.
        const LD yj = towards (j), yj2 = towards (j2);
        LD y = yj + (yj2 - yj) * psi;
        if (gr < prev)
        {
            const LD e = std::pow (10.0L, -prev / 20);
            const LD d = gT - e;
            // The linear gain rises by at most fetRate, in proportion once the gap d is under
            // about 0.056, and never past the gain the curve asks for.
            const LD q = std::min (std::min (17.87657606349601L * d, 1.0L) * fetRate, d);
            const LD fet = -20 * std::log10 (e + q);
            // Style 0 keeps the table-driven result, style 1 replaces it with the fet result.
            y = y + (fet - y) * mS.style;
        }
        mHistory.pop_front();
        // The final value, fet share included, is stored, so it feeds the next step's previous
        // value and mean. Popping first keeps the length constant.
        mHistory.push_back (y);
        return y;
    }

private:
    Settings mS;
    std::deque<LD> mHistory;
};

} // namespace comp_reference
