#pragma once

// Long double references for the biquad tests: the textbook analog
// prototypes (Butterworth poles, the Audio EQ Cookbook's s-domain forms)
// evaluated through the bilinear transform, and the response of designed
// sections, so that a designed filter is compared with the filter it is meant
// to be rather than with a second copy of its own formulas.

#include <array>
#include <cmath>
#include <complex>
#include <functional>
#include <numbers>
#include <random>
#include <vector>

namespace biquad_reference
{

using C = std::complex<long double>;
using Analog = std::function<C (C)>;
constexpr long double kPi = std::numbers::pi_v<long double>;

// The point of the analog prototype that the bilinear transform prewarped at
// f0 maps the digital frequency f to: s = j·tan(πf/fs) / tan(πf0/fs).
inline C prewarped (long double f, long double f0, long double fs)
{
    return C (0.0L, std::tan (kPi * f / fs) / std::tan (kPi * f0 / fs));
}

// Butterworth low-pass of order n with cutoff 1: poles exp(jπ(2k + n − 1)/(2n)),
// k = 1 … n, normalised to 1 at DC.
inline C butterworthLowPass (unsigned n, C s)
{
    C h = 1.0L;
    for (unsigned k = 1; k <= n; ++k)
    {
        const C p = std::polar (1.0L, kPi * (long double) (2 * k + n - 1) / (2.0L * (long double) n));
        h *= -p / (s - p);
    }
    return h;
}

inline C butterworthHighPass (unsigned n, C s) { return butterworthLowPass (n, 1.0L / s); }

// Audio EQ Cookbook prototypes, A = 10^(G/40).
inline C lowPass (long double q, C s) { return 1.0L / (s * s + s / q + 1.0L); }
inline C highPass (long double q, C s) { return s * s / (s * s + s / q + 1.0L); }
inline C bandPass (long double q, C s) { return (s / q) / (s * s + s / q + 1.0L); }
inline C notch (long double q, C s) { return (s * s + 1.0L) / (s * s + s / q + 1.0L); }
inline C peaking (long double gainDb, long double q, C s)
{
    const long double A = std::pow (10.0L, gainDb / 40.0L);
    return (s * s + s * (A / q) + 1.0L) / (s * s + s / (A * q) + 1.0L);
}
// Shelf slope S: 1/Q = sqrt((A + 1/A)(1/S − 1) + 2), taken at S's limit
// (A² + 1)/(A − 1)² at most and kept at 0.05 or more, where the shelf's
// poles would otherwise reach the imaginary axis.
inline long double shelfInverseQ (long double A, long double slope)
{
    const long double S = std::min (slope, (A * A + 1.0L) / ((A - 1.0L) * (A - 1.0L)));
    return std::max (std::sqrt (std::max ((A + 1.0L / A) * (1.0L / S - 1.0L) + 2.0L, 0.0L)), 0.05L);
}
inline C lowShelf (long double gainDb, long double slope, C s)
{
    const long double A = std::pow (10.0L, gainDb / 40.0L), k = std::sqrt (A) * shelfInverseQ (A, slope);
    return A * (s * s + k * s + A) / (A * s * s + k * s + 1.0L);
}
inline C highShelf (long double gainDb, long double slope, C s)
{
    const long double A = std::pow (10.0L, gainDb / 40.0L), k = std::sqrt (A) * shelfInverseQ (A, slope);
    return A * (A * s * s + k * s + 1.0L) / (s * s + k * s + A);
}

inline long double dB (C h) { return 20.0L * std::log10 (std::abs (h)); }

// Response at f of sections of six values b0, b1, b2, a0, a1, a2.
template <typename Section>
C sectionsResponse (const Section* sections, unsigned count, long double f, long double fs)
{
    const C z1 = std::polar (1.0L, -2.0L * kPi * f / fs);
    const C z2 = z1 * z1;
    C h = 1.0L;
    for (unsigned i = 0; i < count; ++i)
    {
        const auto& s = sections[i];
        h *= ((long double) s[0] + (long double) s[1] * z1 + (long double) s[2] * z2)
             / ((long double) s[3] + (long double) s[4] * z1 + (long double) s[5] * z2);
    }
    return h;
}

// The DFT at f of a sampled response (an impulse response long enough to
// have decayed), in long double.
template <typename T>
C dft (const std::vector<T>& x, long double f, long double fs)
{
    // The phasor advances by one rotation per sample and is taken afresh
    // every 256 samples, which keeps it accurate to long double rounding.
    const long double w = -2.0L * kPi * f / fs;
    const C step = std::polar (1.0L, w);
    C sum = 0.0L, phasor = 1.0L;
    for (std::size_t n = 0; n < x.size(); ++n)
    {
        if (n % 256 == 0) phasor = std::polar (1.0L, w * (long double) n);
        sum += (long double) x[n] * phasor;
        phasor *= step;
    }
    return sum;
}

// Log-spaced frequencies from lo to hi.
inline std::vector<long double> logGrid (long double lo, long double hi, unsigned points)
{
    std::vector<long double> f (points);
    for (unsigned i = 0; i < points; ++i)
        f[i] = lo * std::pow (hi / lo, (long double) i / (long double) (points - 1));
    return f;
}

} // namespace biquad_reference
