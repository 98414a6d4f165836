#include "dsp/history/MRVHistoryBuffer.h"

#include <cmath>
#include <limits>

void initHistoryBuffer (MRVHistoryBuffer& history, unsigned channels, unsigned length, unsigned window)
{
    history.channels = channels;
    history.window = window;
    history.oldestFrames.assign (channels, nullptr);
    history.ring = std::make_unique<MRVCircularBuffer<float>> (channels, length + window, true);
    history.ring->clear();
    history.sum = 0.0;
}

void MRVHistoryBuffer::pushDelayedChannels (float* const* channelData, float* out, unsigned n)
{
    auto& r = *ring;
    r.write (channelData, 0, n);

    // The block just written starts at s; a window earlier is s − window,
    // which the mirrored storage keeps contiguous when s is taken one turn
    // further on whenever it does not lie above the oldest frame.
    const unsigned oldest = r.readIndex();
    unsigned s = r.lastWriteStart();
    if (s <= oldest) s += r.capacity();
    for (unsigned c = 0; c < channels; ++c)
        oldestFrames[c] = r.channel (c) + oldest;

    if (channels == 0) return;
    for (unsigned i = 0; i < n; ++i)
    {
        double delta = 0.0;
        for (unsigned c = 0; c < channels; ++c)
        {
            const float* x = r.channel (c);
            delta += (double) x[s + i] - (double) x[s + i - window];
        }
        sum += delta;
        out[i] = (float) sum;
    }
    const float scale = (float) channels * (float) window;
    for (unsigned i = 0; i < n; ++i)
        out[i] = out[i] / scale;
}

namespace
{
constexpr double epsilon = 2.220446049250313e-16; // 2^-52
constexpr double euler = 2.718281828459045;

// Up to here the plain series settles long before its power or its
// factorial overflows.
constexpr double seriesLimit = 32.0;

double taylorSeries (double x)
{
    if (std::fabs (1.0 - (1.0 + x)) <= epsilon) return 1.0;
    double sum = 1.0 + x;
    double power = x;
    double factorial = 1.0;
    for (double k = 2.0;; k += 1.0)
    {
        factorial = factorial * k;
        const double next = sum + power * x / factorial;
        if (std::fabs (sum - next) <= epsilon) return sum;
        sum = next;
        power = power * x;
    }
}
} // namespace

double seriesExp (double x)
{
    if (std::isnan (x)) return x;
    // e^x is below the smallest double long before this; counting up by 1
    // from such an argument might never reach 0.
    if (x < -800.0) return 0.0;
    if (x < 0.0)
    {
        int steps = 0;
        while (x < 0.0)
        {
            x = x + 1.0;
            ++steps;
        }
        double result = taylorSeries (x);
        while (steps-- > 0)
            result = result / euler;
        return result;
    }
    if (x > seriesLimit)
    {
        if (x > 710.0) return std::numeric_limits<double>::infinity();
        const double half = seriesExp (x * 0.5);
        return half * half;
    }
    return taylorSeries (x);
}
