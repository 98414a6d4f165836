#pragma once

// Test signals of the FIR engine tests, held in double whatever the engine's
// sample type.

#include <random>
#include <vector>

namespace fir_test
{

using Signal = std::vector<std::vector<double>>; // [channel][frame]

// Uniform noise in [−1, 1).
inline Signal noise (unsigned channels, std::size_t frames, std::mt19937& rng)
{
    std::uniform_real_distribution<double> d (-1, 1);
    Signal x (channels, std::vector<double> (frames));
    for (auto& ch : x)
        for (auto& v : ch)
            v = d (rng);
    return x;
}

inline Signal noise (unsigned channels, std::size_t frames, unsigned seed)
{
    std::mt19937 rng (seed);
    return noise (channels, frames, rng);
}

} // namespace fir_test
