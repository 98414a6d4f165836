#pragma once

// Test signals: uniform noise in [−1, 1), reproducible from a seed. Values
// are drawn in double from std::mt19937 and rounded to the sample type, so a
// seed gives the same signal (to the type's precision) whatever the type.

#include <cstddef>
#include <random>
#include <vector>

namespace test_support
{

// [channel][frame]
template <typename T = double>
using Signal = std::vector<std::vector<T>>;

template <typename T = double>
std::vector<T> noise (std::size_t frames, std::mt19937& rng)
{
    std::uniform_real_distribution<double> d (-1.0, 1.0);
    std::vector<T> x (frames);
    for (auto& v : x)
        v = (T) d (rng);
    return x;
}

template <typename T = double>
std::vector<T> noise (std::size_t frames, unsigned seed)
{
    std::mt19937 rng (seed);
    return noise<T> (frames, rng);
}

// Channel after channel from one generator.
template <typename T = double>
Signal<T> noise (unsigned channels, std::size_t frames, std::mt19937& rng)
{
    Signal<T> x;
    for (unsigned c = 0; c < channels; ++c)
        x.push_back (noise<T> (frames, rng));
    return x;
}

template <typename T = double>
Signal<T> noise (unsigned channels, std::size_t frames, unsigned seed)
{
    std::mt19937 rng (seed);
    return noise<T> (channels, frames, rng);
}

} // namespace test_support
