#include "dsp/softclip/MRVRateDivisor.h"

#include <cmath>

namespace
{
constexpr double kBaseRate = 88200.0;
// Beyond any rate a DSP runs at; keeps the conversion to unsigned defined.
constexpr double kLargestDivisor = 1u << 20;
} // namespace

unsigned rateDivisor (double sampleRate, MRVRateDivisor rule)
{
    if (! (sampleRate > 0.0)) return 1;
    const double quotient = rule == MRVRateDivisor::logarithmic
                                ? std::pow (2.0, std::log2 (sampleRate) - std::log2 (kBaseRate))
                                : sampleRate / kBaseRate;
    const double whole = std::floor (quotient);
    if (! (whole >= 2.0)) return 1;
    return (unsigned) std::fmin (whole, kLargestDivisor);
}
