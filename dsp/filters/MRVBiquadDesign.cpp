#include "dsp/filters/MRVBiquadDesign.h"
#include "dsp/filters/MRVFilterConstants.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace
{

using MRVFilterConstants::kPi;
using MRVFilterConstants::kDbToLog;
// Smallest 1/Q of a shelf's poles: a shelf's resonance stays at Q 20 or less.
constexpr double kMinShelfDamping = 0.05;

enum Type
{
    ButterworthLowPass = 0,
    ButterworthHighPass,
    LinkwitzRileyLowPass,
    LinkwitzRileyHighPass,
    LowShelf,
    HighShelf,
    Peaking,
    BandPass,
    AllPass1,
    Gain,
    LowPass,
    HighPass,
    Notch,
    TypeCount
};

// The order truncated toward zero; NaN and orders below 1 give 0. Orders far
// beyond any design buffer are capped so the section count stays an integer.
unsigned truncatedOrder (double order)
{
    if (! (order >= 1.0)) return 0;
    return (unsigned) std::min (order, 1048576.0);
}

unsigned butterworthCount (unsigned n) { return n / 2 + (n % 2); }

bool isLinkwitzRileyPair (double order) { return order == 2.0; }

MRVBiquadSection identity() { return { 1.0, 0.0, 0.0, 1.0, 0.0, 0.0 }; }

double clampedFrequency (double sampleRate, double frequency) { return std::min (frequency, 0.99 * sampleRate / 2.0); }

// Cascade of second-order Butterworth sections (and one first-order section
// for odd orders) by the bilinear transform prewarped at fc. The high-pass is
// the low-pass at fs/2 − fc with z replaced by −z.
unsigned butterworth (MRVBiquadSection* out, bool highPass, double fs, double frequency, double gainDb, unsigned n)
{
    if (n == 0) return 0;
    const double fc = clampedFrequency (fs, frequency);
    const double F = highPass ? std::tan (kPi * (fs / 2.0 - fc) / fs) : std::tan (kPi * fc / fs);
    const double F2 = F * F;

    // The gain divides every section's damping by r, spread so that the
    // cutoff level rises by the same amount for any order.
    double r = 1.0;
    const unsigned m = n & ~1u;
    if (gainDb != 0.0 && m != 0) r = std::pow (std::pow (2.0, gainDb / 3.0), 1.0 / (double) m);

    unsigned count = 0;
    for (unsigned i = 1; i <= n / 2; ++i)
    {
        const double d = -2.0 * std::cos ((double) (2 * i + n - 1) * kPi / (2.0 * (double) n)) / r;
        if (highPass)
            out[count++] = { F2, -2.0 * F2, F2, 1.0 + d * F + F2, 2.0 - 2.0 * F2, 1.0 - d * F + F2 };
        else
            out[count++] = { F2, 2.0 * F2, F2, 1.0 + d * F + F2, 2.0 * F2 - 2.0, 1.0 - d * F + F2 };
    }
    if (n % 2 != 0)
    {
        const double c = (1.0 - F) / (1.0 + F);
        const double b = (1.0 - c) / 2.0;
        if (highPass)
            out[count++] = { b, -b, 0.0, 1.0, c, 0.0 };
        else
            out[count++] = { b, b, 0.0, 1.0, -c, 0.0 };
    }
    return count;
}

// The second-order sections of the Audio EQ Cookbook that share the
// denominator 1 + α, −2cos w, 1 − α at the unclamped frequency.
MRVBiquadSection cookbookSecondOrder (int type, double fs, double f, double q)
{
    const double w = 2.0 * kPi * f / fs;
    const double cw = std::cos (w);
    const double alpha = std::sin (w) / (2.0 * q);
    const double a0 = 1.0 + alpha, a1 = -2.0 * cw, a2 = 1.0 - alpha;
    switch (type)
    {
        case LowPass: return { (1.0 - cw) / 2.0, 1.0 - cw, (1.0 - cw) / 2.0, a0, a1, a2 };
        case HighPass: return { (1.0 + cw) / 2.0, -(1.0 + cw), (1.0 + cw) / 2.0, a0, a1, a2 };
        default: // Notch
            return { 1.0, -2.0 * cw, 1.0, a0, a1, a2 };
    }
}

MRVBiquadSection shelf (bool high, double fs, double frequency, double gainDb, double slope)
{
    if (gainDb == 0.0) return identity();
    const double A = std::pow (10.0, gainDb / 40.0);
    const double w = 2.0 * kPi * clampedFrequency (fs, frequency) / fs;
    const double cw = std::cos (w);
    // Slopes are taken at most at the limit where the root below reaches 0.
    // At that limit the shelf has no damping left (poles on the unit
    // circle: endless ringing, or NaN once rounding makes the root's
    // argument negative), so the damping 1/Q of the shelf's poles is kept at
    // kMinShelfDamping or more; slopes below the limit are untouched
    // unless they come within a hair of it.
    const double S = std::min (slope, (A * A + 1.0) / ((A - 1.0) * (A - 1.0)));
    const double damping =
        std::max (std::sqrt (std::max ((1.0 / S - 1.0) * (A + 1.0 / A) + 2.0, 0.0)), kMinShelfDamping);
    const double alpha = std::sin (w) / 2.0 * damping;
    const double beta = 2.0 * std::sqrt (A) * alpha;
    const double ap = A + 1.0, am = A - 1.0;
    if (high)
        return { A * (ap + am * cw + beta), -2.0 * A * (am + ap * cw), A * (ap + am * cw - beta),
                 ap - am * cw + beta,       2.0 * (am - ap * cw),      ap - am * cw - beta };
    return { A * (ap - am * cw + beta), 2.0 * A * (am - ap * cw), A * (ap - am * cw - beta),
             ap + am * cw + beta,       -2.0 * (am + ap * cw),    ap + am * cw - beta };
}

} // namespace

unsigned biquadSectionCount (int type, double order)
{
    switch (type)
    {
        case ButterworthLowPass:
        case ButterworthHighPass: return butterworthCount (truncatedOrder (order));
        case LinkwitzRileyLowPass:
        case LinkwitzRileyHighPass:
            return isLinkwitzRileyPair (order) ? 1 : 2 * butterworthCount (truncatedOrder (order / 2.0));
        default: return type >= 0 && type < TypeCount ? 1 : 0;
    }
}

unsigned designBiquad (std::vector<MRVBiquadSection>& out, int type, bool invert, double sampleRate, double frequency,
                       double gainDb, double q, double order)
{
    const unsigned needed = biquadSectionCount (type, order);
    if (needed == 0 || needed > out.size()) return 0;

    const double fs = sampleRate;
    MRVBiquadSection* const s = out.data();
    unsigned count = 1;
    switch (type)
    {
        case ButterworthLowPass:
        case ButterworthHighPass:
            count = butterworth (s, type == ButterworthHighPass, fs, frequency, gainDb, truncatedOrder (order));
            break;
        case LinkwitzRileyLowPass:
        case LinkwitzRileyHighPass:
        {
            const bool high = type == LinkwitzRileyHighPass;
            if (isLinkwitzRileyPair (order))
            {
                // Two first-order Butterworth poles: one section of Q 0.5.
                s[0] = cookbookSecondOrder (high ? HighPass : LowPass, fs, frequency, 0.5);
                break;
            }
            const unsigned half = butterworth (s, high, fs, frequency, gainDb, truncatedOrder (order / 2.0));
            std::copy (s, s + half, s + half);
            count = 2 * half;
            break;
        }
        case LowShelf:
        case HighShelf: s[0] = shelf (type == HighShelf, fs, frequency, gainDb, q); break;
        case Peaking:
        {
            const double A = std::pow (10.0, gainDb / 40.0);
            const double w = 2.0 * kPi * clampedFrequency (fs, frequency) / fs;
            const double alpha = std::sin (w) / (2.0 * q);
            const double cw2 = -2.0 * std::cos (w);
            s[0] = { 1.0 + alpha * A, cw2, 1.0 - alpha * A, 1.0 + alpha / A, cw2, 1.0 - alpha / A };
            break;
        }
        case BandPass:
        {
            const double w = 2.0 * kPi * frequency / fs;
            const double alpha = std::sin (w) / (2.0 * q);
            const double g = std::exp (gainDb * kDbToLog);
            s[0] = { g * alpha, 0.0, -g * alpha, 1.0 + alpha, -2.0 * std::cos (w), 1.0 - alpha };
            break;
        }
        case AllPass1:
        {
            const double k = fs / (kPi * frequency);
            s[0] = { k - 1.0, -(k + 1.0), 0.0, k + 1.0, 1.0 - k, 0.0 };
            break;
        }
        case Gain: s[0] = { std::exp (gainDb * kDbToLog), 0.0, 0.0, 1.0, 0.0, 0.0 }; break;
        default: // LowPass, HighPass, Notch
            s[0] = cookbookSecondOrder (type, fs, frequency, q);
            break;
    }

    if (invert && count > 0)
        for (int i = 0; i < 3; ++i)
            s[0][i] = -s[0][i];
    return count;
}
