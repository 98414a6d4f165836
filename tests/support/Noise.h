#pragma once

// Test signals: uniform noise in [−1, 1), reproducible from a seed. Values
// are drawn in double from std::mt19937 and rounded to the sample type, so a
// seed gives the same signal (to the type's precision) whatever the type.

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace test_support
{

// SplitMix64's output function: a 64-bit key mixed so that neighbouring keys
// give unrelated values. Signals that must be a function of the frame (fed
// again, sample for sample, to a second instance) hash the frame with it
// instead of drawing from a generator's sequence.
constexpr std::uint64_t mix64 (std::uint64_t x)
{
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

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
