#include "dsp/fir/MRVFFTConvolver.h"
#include "tests/support/Noise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace
{

using test_support::noise;
using Signal = test_support::Signal<double>;

// y[t] = Σ_{j ≤ t} h[j]·x[t − j], in double: the linear convolution from
// silence, with no latency.
std::vector<double> directConvolution (const std::vector<double>& h, const std::vector<double>& x)
{
    std::vector<double> y (x.size());
    for (std::size_t t = 0; t < x.size(); ++t)
    {
        double s = 0;
        const std::size_t J = std::min (h.size(), t + 1);
        for (std::size_t j = 0; j < J; ++j)
            s += h[j] * x[t - j];
        y[t] = s;
    }
    return y;
}

// Block lengths from 1 to 128 that vary each call. Some end exactly on a
// partition boundary, and from there runs of whole 128-frame partitions
// follow, so both heads and the switches between them are exercised.
std::vector<unsigned> blockSequence (std::size_t frames, std::mt19937& rng)
{
    std::uniform_int_distribution<unsigned> any (1, 128);
    std::bernoulli_distribution toBoundary (0.2), whole (0.6);
    std::vector<unsigned> blocks;
    std::size_t t = 0;
    while (t < frames)
    {
        const unsigned fill = (unsigned) (t % 128);
        unsigned n = any (rng);
        if (fill == 0 && whole (rng))
            n = 128;
        else if (fill != 0 && toBoundary (rng))
            n = 128 - fill;
        n = (unsigned) std::min<std::size_t> (n, frames - t);
        blocks.push_back (n);
        t += n;
    }
    return blocks;
}

// Runs x through the convolver in the given blocks: in place in a copy, or
// from x into a separate output; frames are addressed by offset into whole
// channel arrays.
template <typename T>
Signal run (MRVFFTConvolver<T>& conv, const Signal& x, const std::vector<unsigned>& blocks, bool inPlace)
{
    const unsigned M = (unsigned) x.size();
    std::vector<std::vector<T>> in (M), out (M);
    std::vector<T*> inPtr (M), outPtr (M);
    for (unsigned c = 0; c < M; ++c)
    {
        in[c].assign (x[c].begin(), x[c].end());
        out[c].assign (x[c].size(), T (0));
        inPtr[c] = in[c].data();
        outPtr[c] = inPlace ? in[c].data() : out[c].data();
    }
    unsigned offset = 0;
    for (unsigned n : blocks)
    {
        conv.process (inPtr.data(), outPtr.data(), n, offset);
        offset += n;
    }
    Signal y (M);
    for (unsigned c = 0; c < M; ++c)
        y[c].assign (outPtr[c], outPtr[c] + x[c].size());
    return y;
}

template <typename T>
class FFTConvolver : public testing::Test
{};
using SampleTypes = testing::Types<float, double>;
TYPED_TEST_SUITE (FFTConvolver, SampleTypes);

// Against direct convolution in double, for kernels shorter than, equal to
// and just beyond one partition, the two-partition head, and long kernels,
// under random block sequences; channel counts cover pairs and an odd last
// channel. Input and taps are representable in T, so only the arithmetic
// differs; errors are bounded by 4 ulps of T at the scale of Σ|h|, the
// largest output a full-scale input can give (a missing or misplaced
// partition would be off by the order of one tap).
TYPED_TEST (FFTConvolver, MatchesDirectConvolutionUnderRandomBlockSequences)
{
    using T = TypeParam;
    struct Row
    {
        unsigned L, channels;
        bool inPlace;
    };
    const Row rows[] = { { 1, 1, false },  { 127, 3, true },   { 128, 2, false }, { 129, 3, false },
                         { 256, 1, true }, { 1024, 3, false }, { 16384, 2, true } };
    std::mt19937 rng (11);
    for (const auto& r : rows)
    {
        SCOPED_TRACE (testing::Message() << "L " << r.L << ", " << r.channels << " ch");
        std::vector<double> h (r.L);
        std::uniform_real_distribution<double> d (-1, 1);
        for (auto& v : h)
            v = (double) (T) d (rng);
        std::vector<T> taps (h.begin(), h.end());

        const std::size_t frames = r.L + 1500;
        Signal x = noise (r.channels, frames, rng);
        for (auto& ch : x)
            for (auto& v : ch)
                v = (double) (T) v;
        MRVFFTConvolver<T> conv (r.channels, r.L);
        EXPECT_TRUE (conv.isBypassed());
        conv.loadKernel (taps.data());
        EXPECT_FALSE (conv.isBypassed());
        const Signal y = run (conv, x, blockSequence (frames, rng), r.inPlace);

        double l1 = 0;
        for (double v : h)
            l1 += std::fabs (v);
        const double tolerance = 4 * std::numeric_limits<T>::epsilon() * l1;
        for (unsigned c = 0; c < r.channels; ++c)
        {
            const auto ref = directConvolution (h, x[c]);
            double worst = 0;
            for (std::size_t t = 0; t < frames; ++t)
                worst = std::max (worst, std::fabs (ref[t] - y[c][t]));
            EXPECT_LT (worst, tolerance) << "channel " << c;
        }
    }
}

// Calls of any length from 1 to 4096 frames, in random order: longer calls
// are cut at the partition grid inside, so nothing is written past the
// direct head's history or the rings (the address sanitizer build watches
// that), and the output is still the linear convolution. Kernel lengths on
// and off the partition grid; in place and out of place.
TYPED_TEST (FFTConvolver, AnyCallLengthGivesTheLinearConvolution)
{
    using T = TypeParam;
    std::mt19937 rng (23);
    std::uniform_int_distribution<unsigned> callLength (1, 4096);
    for (unsigned L : { 300u, 1024u })
        for (bool inPlace : { false, true })
        {
            SCOPED_TRACE (testing::Message() << "L " << L << (inPlace ? ", in place" : ""));
            std::vector<double> h (L);
            std::uniform_real_distribution<double> d (-1, 1);
            for (auto& v : h)
                v = (double) (T) d (rng);
            const std::vector<T> taps (h.begin(), h.end());

            std::vector<unsigned> calls;
            std::size_t frames = 0;
            while (frames < 40000)
            {
                calls.push_back (callLength (rng));
                frames += calls.back();
            }
            Signal x = noise (3, frames, rng);
            for (auto& ch : x)
                for (auto& v : ch)
                    v = (double) (T) v;

            MRVFFTConvolver<T> conv (3, L);
            conv.loadKernel (taps.data());
            const Signal y = run (conv, x, calls, inPlace);

            double l1 = 0;
            for (double v : h)
                l1 += std::fabs (v);
            const double tolerance = 4 * std::numeric_limits<T>::epsilon() * l1;
            for (unsigned c = 0; c < 3; ++c)
            {
                const auto ref = directConvolution (h, x[c]);
                double worst = 0;
                for (std::size_t t = 0; t < frames; ++t)
                    worst = std::max (worst, std::fabs (ref[t] - y[c][t]));
                EXPECT_LT (worst, tolerance) << "channel " << c;
            }
        }
}

// A unit impulse passes the input through: exactly whenever the direct head
// runs (blocks off the partition grid), to rounding through the
// frequency-domain head (whole grid partitions).
TYPED_TEST (FFTConvolver, UnitImpulseReproducesTheInput)
{
    using T = TypeParam;
    std::mt19937 rng (2);
    for (unsigned L : { 1u, 256u, 1024u })
    {
        SCOPED_TRACE (testing::Message() << "L " << L);
        std::vector<T> taps (L, T (0));
        taps[0] = 1;
        const std::size_t frames = 3000;
        const Signal x = noise (2, frames, rng);

        std::vector<unsigned> offGrid;
        for (std::size_t t = 0; t < frames; t += 100)
            offGrid.push_back (100); // 100 never lines up with 128 twice in a row here
        MRVFFTConvolver<T> direct (2, L);
        direct.loadKernel (taps.data());
        const Signal y = run (direct, x, offGrid, false);
        for (unsigned c = 0; c < 2; ++c)
            for (std::size_t t = 0; t < frames; ++t)
                ASSERT_EQ ((T) x[c][t], (T) y[c][t]) << "c " << c << " t " << t;

        MRVFFTConvolver<T> spectral (2, L);
        spectral.loadKernel (taps.data());
        const Signal z = run (spectral, x, std::vector<unsigned> (frames / 128, 128u), true);
        for (unsigned c = 0; c < 2; ++c)
            for (std::size_t t = 0; t < frames / 128 * 128; ++t)
                ASSERT_NEAR ((T) x[c][t], z[c][t], 8 * std::numeric_limits<T>::epsilon()) << "c " << c << " t " << t;
    }
}

// After reset() silence in gives exact silence out, wherever the stream was
// stopped: in the middle of a tail whose partial sums are gathered but not
// yet transformed, on the grid, or anywhere else.
TYPED_TEST (FFTConvolver, ResetSilencesEverything)
{
    using T = TypeParam;
    std::mt19937 rng (9);
    std::vector<T> taps (1024);
    std::uniform_real_distribution<T> d (-1, 1);
    for (auto& v : taps)
        v = d (rng);

    const std::vector<std::vector<unsigned>> before = {
        { 100, 38, 5 }, // partition pushed, its tail summed, not yet transformed
        { 128, 128, 128 },
        { 77, 128, 1, 90, 64 },
    };
    for (const auto& blocks : before)
    {
        MRVFFTConvolver<T> conv (3, 1024);
        conv.loadKernel (taps.data());
        std::size_t frames = 0;
        for (unsigned n : blocks)
            frames += n;
        run (conv, noise (3, frames, rng), blocks, false);

        conv.reset();
        EXPECT_FALSE (conv.isBypassed());
        const std::size_t silentFrames = 1500;
        const Signal silence (3, std::vector<double> (silentFrames, 0.0));
        const Signal y = run (conv, silence, blockSequence (silentFrames, rng), false);
        for (unsigned c = 0; c < 3; ++c)
            for (std::size_t t = 0; t < silentFrames; ++t)
                ASSERT_EQ (T (0), (T) y[c][t]) << "c " << c << " t " << t;
    }
}

} // namespace
