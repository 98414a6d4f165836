#pragma once

#include <cstdint>

// A step of a parameter in its plain unit, kept as a fraction so that steps
// like 1/10 dB add up without drift: numerator / denominator.
struct StepSize
{
    std::int32_t numerator = 1;
    std::int32_t denominator = 1;

    bool operator== (const StepSize&) const = default;
};
