#pragma once

// The limiter's arithmetic written out again in long double, one formula at
// a time, straight from its definition (not from the implementation): the
// Hilbert transformer's taps, the envelope's shaping, the channel links, the
// release, the 4 Hz smoothing and the two knees.

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace test_limiter
{

using LD = long double;

inline LD besselI0 (LD x)
{
    LD sum = 1, term = 1;
    for (int k = 1; k < 300; ++k)
    {
        const LD f = x / (2 * k);
        term *= f * f;
        sum += term;
        if (term < sum * 1e-22L) break;
    }
    return sum;
}

// h_i = sin(π t_i) · sin(π t_i) / (π t_i), t_i = (L − 1)/4 − i/2 (0 at the
// centre), times a Kaiser window of L points and shape β; h_0 applies to
// the newest sample.
inline std::vector<LD> hilbertTaps (unsigned halfLength, LD beta)
{
    const unsigned L = 2 * halfLength + 1;
    std::vector<LD> h (L);
    const LD pi = std::numbers::pi_v<LD>;
    for (unsigned i = 0; i < L; ++i)
    {
        const LD t = (LD) (L - 1) / 4 - (LD) i / 2;
        const LD a = pi * t;
        const LD q = a == 0 ? 1 : std::sin (a) / a;
        const LD hi = a == 0 ? 0 : std::sin (a) * q;
        const LD r = 2 * (LD) i / (L - 1) - 1;
        const LD w = besselI0 (beta * std::sqrt (std::max<LD> (0, 1 - r * r))) / besselI0 (beta);
        h[i] = hi * w;
    }
    return h;
}

// A level in dB as a gain.
inline LD gainOfDb (LD db) { return std::pow (10.0L, db / 20); }

// The envelope's floor, −120 dB: no logarithm or division of 0.
inline const LD kEnvelopeFloor = gainOfDb (-120);
// −7.5 dB: the level the shaping maps onto itself at a knee value of 1;
// levels above it are pulled toward 1, levels below pushed down.
inline const LD kShapeReference = gainOfDb (-7.5L);

// e = max(|analytic|, floor); e^((kShapeReference / (e h))^(1/4)).
inline LD shapedEnvelope (LD magnitude, LD kneeValue)
{
    const LD e = std::max (magnitude, kEnvelopeFloor);
    return std::pow (e, std::pow (kShapeReference / (e * kneeValue), 0.25L));
}

// The envelope of one channel through the lookahead and the transformer:
// |x[k − N] + j · Σ h_i x[k − i]|, shaped.
inline std::vector<LD> shapedEnvelopes (const std::vector<double>& x, unsigned halfLength, LD beta, LD kneeValue)
{
    const auto h = hilbertTaps (halfLength, beta);
    std::vector<LD> out (x.size());
    for (std::size_t k = 0; k < x.size(); ++k)
    {
        LD q = 0;
        for (std::size_t i = 0; i < h.size() && i <= k; ++i)
            q += h[i] * (LD) x[k - i];
        const LD d = k >= halfLength ? (LD) x[k - halfLength] : 0;
        out[k] = shapedEnvelope (std::sqrt (d * d + q * q), kneeValue);
    }
    return out;
}

// Release, per channel: an instant attack; otherwise with d = 20 log10(s/e)
// the drop in dB and q = max(d / (5 fs / 48000), 0.01), T = τ k fs / q
// samples to fall by 40 dB: s = e + (s − e) e^(−ln(100) / T).
struct ReleaseReference
{
    LD state = 0;
    LD step (LD e, LD releaseTime, LD slew, LD fs)
    {
        if (e > state)
            state = e;
        else
        {
            const LD d = 20 * std::log10 (state / e);
            const LD q = std::max (d / (5 * fs / 48000), 0.01L);
            const LD T = releaseTime * slew * fs / q;
            state = e + (state - e) * std::exp (-std::log (100.0L) / T);
        }
        return state;
    }
};

// First-order Butterworth low-pass by the bilinear transform, prewarped:
// K = tan(π fc / fs), y = K/(1+K) (x + x1) + (1−K)/(1+K) y1.
struct LowPassReference
{
    LD b, a, x1 = 0, y1 = 0;
    LowPassReference (LD fc, LD fs)
    {
        const LD K = std::tan (std::numbers::pi_v<LD> * fc / fs);
        b = K / (1 + K);
        a = (1 - K) / (1 + K);
    }
    LD step (LD x)
    {
        const LD y = b * (x + x1) + a * y1;
        x1 = x;
        y1 = y;
        return y;
    }
};

// The soft knee at t = |x| / ceiling for knee value h (below 1 taken as 1):
// 1 up to its start l, 1/(h t) from the ceiling on, and between them a
// cubic in v = ((t − l)/(1 − l))^0.98, never above 1. The cubic joins both
// neighbours: h g(v) = c3 v³ + c2 v² + h starts at h without slope, and at
// v = 1 meets 1/t at 1 with the slope of 1/t, −1 per unit of t or −(1 − l)
// per unit of v (were the exponent 1).
struct KneeCubic
{
    LD c3, c2;
};

inline KneeCubic kneeCubicFor (LD h, LD l)
{
    // c3 + c2 = 1 − h and 3 c3 + 2 c2 = −(1 − l), solved.
    const LD value = 1 - h, slope = -(1 - l);
    const LD c3 = slope - 2 * value;
    return { c3, value - c3 };
}

inline LD kneeCubic (LD t, LD h, LD l)
{
    const LD v = std::pow ((t - l) / (1 - l), 0.98L);
    const auto [c3, c2] = kneeCubicFor (h, l);
    return ((c3 * v + c2) * v * v + h) / h;
}

// The knee's start: 0.9432 at a knee value of 0 dB, falling by 0.3028 times
// the knee value in dB raised to 1.296, and never below −20 dB. The three
// figures define the curve; nothing else they follow from.
inline LD kneeStart (LD h)
{
    constexpr LD startAt0dB = 0.9432L, fall = 0.3028L, exponent = 1.296L;
    const LD db = 20 * std::log10 (std::max (h, 1.0L));
    return std::max (gainOfDb (-20), startAt0dB - fall * std::pow (db, exponent));
}

inline LD kneeGain (LD t, LD h, LD l)
{
    h = std::max (h, 1.0L);
    if (t <= l) return 1;
    if (t >= 1) return 1 / (h * t);
    return std::min (kneeCubic (t, h, l), 1.0L);
}

inline LD kneeGain (LD t, LD h) { return kneeGain (t, h, kneeStart (h)); }

// The brickwall's fixed knee is the soft knee at a knee value of 0.8253 dB
// scaled up by that value, so that its output stands at the ceiling from
// t = |y| / (scale c) = 1 on: 1 up to the soft knee's start there, the
// cubic, then (1 / scale) / t. Its cubic stays below 1 (c2 < 0).
inline const LD kFixedScale = gainOfDb (0.8253L);
inline const LD kFixedStart = kneeStart (kFixedScale);
inline const LD kFixedOut = 1 / kFixedScale;

inline LD fixedKneeGain (LD t)
{
    if (t <= kFixedStart) return 1;
    if (t >= 1) return kFixedOut / t;
    return kneeCubic (t, kFixedScale, kFixedStart);
}

// The channel links on one sample's envelopes. roles: 0 other, 1 centre,
// 2 LFE.
enum Role
{
    other = 0,
    centre = 1,
    lfe = 2,
};

inline std::vector<LD> linkHybrid (const std::vector<LD>& e, const std::vector<Role>& roles, LD centreAmount,
                                   LD lfeAmount)
{
    auto amount = [&] (std::size_t c) { return roles[c] == lfe ? lfeAmount : (roles[c] == centre ? centreAmount : 1); };
    LD m = 0;
    for (std::size_t c = 0; c < e.size(); ++c)
        m = std::max (m, e[c] * amount (c));
    std::vector<LD> out (e.size());
    for (std::size_t c = 0; c < e.size(); ++c)
    {
        LD rho = m / e[c];
        if (roles[c] != other) rho = std::max<LD> (rho, 1);
        // ρ^(log4 ρ), but never beyond ρ itself.
        LD f = std::min (std::pow (rho, std::log (rho) / std::log (4.0L)), rho);
        if (roles[c] != other) f = std::pow (f, amount (c));
        out[c] = e[c] * f;
    }
    return out;
}

inline std::vector<LD> linkFull (const std::vector<LD>& e, const std::vector<Role>& roles, LD centreAmount,
                                 LD lfeAmount)
{
    LD m = 0, mc = 0, ml = 0;
    bool hasCentre = false, hasLfe = false;
    for (std::size_t c = 0; c < e.size(); ++c)
    {
        if (roles[c] == centre)
            mc = std::max (mc, e[c]), hasCentre = true;
        else if (roles[c] == lfe)
            ml = std::max (ml, e[c]), hasLfe = true;
        else
            m = std::max (m, e[c]);
    }
    std::vector<LD> out (e.size());
    if (! hasCentre && ! hasLfe)
    {
        std::fill (out.begin(), out.end(), m);
        return out;
    }
    if (hasCentre) mc = std::max (m + centreAmount * (mc - m), m);
    if (hasLfe) ml = std::max (m + lfeAmount * (ml - m), m);
    const LD level = hasCentre && hasLfe ? std::max (mc, ml) : (hasCentre ? mc : ml);
    for (std::size_t c = 0; c < e.size(); ++c)
    {
        if (roles[c] == other)
            out[c] = level;
        else
        {
            const LD a = roles[c] == centre ? centreAmount : lfeAmount;
            out[c] = std::max (e[c] + a * (level - e[c]), e[c]);
        }
    }
    return out;
}

} // namespace test_limiter
