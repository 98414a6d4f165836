// The blur's three box passes on odd shapes (widths that leave a partial
// vector or column group, heights that leave a partial group of rows), both
// edge rules and every channel layout, against the same three boxes
// convolved directly in long double; and the AVX build of the passes against
// the baseline build, bit for bit.

#include "platform/gfx/detail/Blur.h"
#include "platform/gfx/detail/BoxLanes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace
{

using gfx::detail::BoxPass;

// One box pass along a line of n samples: the box of radius k, the taps at
// +-(k + 1) weighted by the tail, outside the line the edge sample (clamp)
// or nothing.
std::vector<long double> boxLine (const std::vector<long double>& x, const BoxPass& p, bool clamp)
{
    const int n = static_cast<int> (x.size());
    const auto at = [&] (int i) -> long double {
        if (i >= 0 && i < n) return x[static_cast<std::size_t> (i)];
        return clamp ? x[static_cast<std::size_t> (i < 0 ? 0 : n - 1)] : 0.0L;
    };
    const long double k = p.radius, a = p.tail;
    std::vector<long double> y (x.size());
    for (int i = 0; i < n; ++i)
    {
        long double s = 0.0L;
        for (int j = -p.radius; j <= p.radius; ++j)
            s += at (i + j);
        s += a * (at (i - p.radius - 1) + at (i + p.radius + 1));
        y[static_cast<std::size_t> (i)] = s / (2.0L * k + 1.0L + 2.0L * a);
    }
    return y;
}

// The separable blur of a plane with interleaved channels: three passes
// along every row, then three down every column.
std::vector<long double> referenceBlur (const std::vector<long double>& plane, int width, int height, int channels,
                                        double sigmaX, double sigmaY, bool clamp)
{
    auto out = plane;
    const auto index = [&] (int x, int y, int c) {
        return (static_cast<std::size_t> (y) * static_cast<std::size_t> (width) + static_cast<std::size_t> (x))
                   * static_cast<std::size_t> (channels)
               + static_cast<std::size_t> (c);
    };
    if (sigmaX > 0.0)
        for (int y = 0; y < height; ++y)
            for (int c = 0; c < channels; ++c)
            {
                std::vector<long double> line (static_cast<std::size_t> (width));
                for (int x = 0; x < width; ++x)
                    line[static_cast<std::size_t> (x)] = out[index (x, y, c)];
                for (const auto& p : gfx::detail::gaussianPasses (sigmaX))
                    line = boxLine (line, p, clamp);
                for (int x = 0; x < width; ++x)
                    out[index (x, y, c)] = line[static_cast<std::size_t> (x)];
            }
    if (sigmaY > 0.0)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c)
            {
                std::vector<long double> line (static_cast<std::size_t> (height));
                for (int y = 0; y < height; ++y)
                    line[static_cast<std::size_t> (y)] = out[index (x, y, c)];
                for (const auto& p : gfx::detail::gaussianPasses (sigmaY))
                    line = boxLine (line, p, clamp);
                for (int y = 0; y < height; ++y)
                    out[index (x, y, c)] = line[static_cast<std::size_t> (y)];
            }
    return out;
}

struct PlaneCase
{
    int width, height, channels;
    double sigmaX, sigmaY;
    bool clamp;
};

// Widths of 1, 3, 17 and 37 leave partial groups of four columns and of
// sixteen floats; heights of 5, 9 and 13 leave a partial group of eight rows.
const PlaneCase planeCases[] = {
    { 37, 13, 1, 2.0, 3.5, false }, { 37, 13, 1, 2.0, 3.5, true },  { 17, 9, 4, 1.2, 0.6, false },
    { 17, 9, 4, 4.0, 4.0, true },   { 3, 5, 3, 0.8, 2.5, true },    { 1, 24, 1, 0.0, 6.0, false },
    { 40, 1, 4, 6.0, 0.0, true },   { 64, 16, 1, 9.5, 0.4, false },
};

TEST (BlurPlane, MatchesTheThreeBoxesConvolvedInLongDouble)
{
    std::mt19937 rng (11);
    std::uniform_real_distribution<float> value (0.0f, 255.0f);
    for (const auto& c : planeCases)
    {
        const std::size_t n = static_cast<std::size_t> (c.width * c.height * c.channels);
        std::vector<float> plane (n);
        for (auto& v : plane)
            v = value (rng);
        const std::vector<long double> input (plane.begin(), plane.end());
        const auto expected = referenceBlur (input, c.width, c.height, c.channels, c.sigmaX, c.sigmaY, c.clamp);

        gfx::detail::blurPlane (plane.data(), c.width, c.height, c.channels, c.sigmaX, c.sigmaY, c.clamp);

        long double worst = 0.0L, moved = 0.0L;
        for (std::size_t i = 0; i < n; ++i)
        {
            worst = std::max (worst, std::fabs (plane[i] - expected[i]));
            moved = std::max (moved, std::fabs (expected[i] - input[i]));
        }
        SCOPED_TRACE (::testing::Message() << c.width << " x " << c.height << " x " << c.channels << ", sigma "
                                           << c.sigmaX << "/" << c.sigmaY << (c.clamp ? ", clamped" : ""));
        // Float running sums over values up to 255.
        EXPECT_LT (worst, 1e-3L);
        // The case blurs at all (the reference moved the samples).
        EXPECT_GT (moved, 1.0L);
    }
}

// A plane that is mostly zeros, as a thin line's picture is: whole groups of
// rows hold nothing, and each column's content has long runs of zeros above
// and below it, which the column passes leave out. The result must still be
// the reference's, with the zeros far from the content kept exactly.
struct SparseCase
{
    int width, height, channels;
    double sigma;
    bool clamp;
    int contentTop, contentRows; // rows [contentTop, contentTop + contentRows) hold values
};

const SparseCase sparseCases[] = {
    { 37, 160, 1, 2.5, false, 70, 3 }, { 37, 160, 1, 2.5, true, 70, 3 },   { 21, 200, 4, 5.0, true, 120, 6 },
    { 21, 200, 4, 5.0, false, 0, 2 },  { 18, 140, 4, 1.5, true, 137, 3 }, { 50, 96, 1, 0.8, false, 40, 1 },
};

TEST (BlurPlane, SparseContentMatchesTheReference)
{
    std::mt19937 rng (23);
    std::uniform_real_distribution<float> value (0.0f, 255.0f);
    for (const auto& c : sparseCases)
    {
        SCOPED_TRACE (::testing::Message() << c.width << " x " << c.height << " x " << c.channels << ", sigma "
                                           << c.sigma << (c.clamp ? ", clamped" : ""));
        const std::size_t rowFloats = static_cast<std::size_t> (c.width * c.channels);
        std::vector<float> plane (rowFloats * static_cast<std::size_t> (c.height), 0.0f);
        // A band of rows, and in it a column's content that starts lower
        // still, so column groups differ in where their content lies.
        for (int y = c.contentTop; y < c.contentTop + c.contentRows; ++y)
            for (std::size_t i = 0; i < rowFloats; ++i)
                if (i >= rowFloats / 2 || y == c.contentTop + c.contentRows - 1)
                    plane[static_cast<std::size_t> (y) * rowFloats + i] = value (rng);
        const std::vector<long double> input (plane.begin(), plane.end());
        const auto expected = referenceBlur (input, c.width, c.height, c.channels, c.sigma, c.sigma, c.clamp);

        gfx::detail::blurPlane (plane.data(), c.width, c.height, c.channels, c.sigma, c.sigma, c.clamp);

        // The three passes reach this far from the content; beyond it the
        // reference holds exact zeros.
        int reach = 0;
        for (const auto& p : gfx::detail::gaussianPasses (c.sigma))
            reach += p.radius + 1;
        long double worst = 0.0L;
        int exactZeros = 0;
        for (int y = 0; y < c.height; ++y)
            for (std::size_t i = 0; i < rowFloats; ++i)
            {
                const std::size_t k = static_cast<std::size_t> (y) * rowFloats + i;
                worst = std::max (worst, std::fabs (plane[k] - expected[k]));
                const bool far = y < c.contentTop - reach || y >= c.contentTop + c.contentRows + reach;
                if (far)
                {
                    ASSERT_EQ (expected[k], 0.0L) << "reference, row " << y;
                    EXPECT_LT (std::fabs (plane[k]), 1e-3f) << "row " << y;
                    exactZeros += plane[k] == 0.0f ? 1 : 0;
                }
            }
        EXPECT_LT (worst, 1e-3L);
        // The case has rows far from its content (the passes leave them out).
        EXPECT_GT (exactZeros, 0);
    }
}

// Premultiplied pixels round each channel, and a colour never exceeds its
// alpha; widths of 1, 6 and 13 leave pixels after the groups of four.
TEST (BlurPremultiplied, RoundsTheReferenceAndKeepsColourWithinAlpha)
{
    std::mt19937 rng (5);
    for (const int width : { 1, 6, 13 })
        for (const bool clamp : { false, true })
        {
            const int height = 11, stride = width + 3;
            std::vector<std::uint32_t> pixels (static_cast<std::size_t> (stride * height));
            for (auto& p : pixels)
            {
                const std::uint32_t a = rng() % 256;
                const auto channel = [&] { return a == 0 ? 0u : static_cast<std::uint32_t> (rng() % (a + 1)); };
                p = (a << 24) | (channel() << 16) | (channel() << 8) | channel();
            }
            std::vector<long double> plane;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    for (const int shift : { 24, 16, 8, 0 })
                        plane.push_back ((pixels[static_cast<std::size_t> (y * stride + x)] >> shift) & 0xFFu);
            const auto expected = referenceBlur (plane, width, height, 4, 1.5, 2.5, clamp);
            const auto margin = pixels[static_cast<std::size_t> (width)];

            gfx::detail::blurPremultiplied (pixels.data(), width, height, stride, 1.5, 2.5, clamp);

            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                {
                    const auto p = pixels[static_cast<std::size_t> (y * stride + x)];
                    const auto* e = &expected[static_cast<std::size_t> ((y * width + x) * 4)];
                    const auto alpha = p >> 24;
                    EXPECT_NEAR (static_cast<double> (alpha), static_cast<double> (std::clamp (e[0], 0.0L, 255.0L)),
                                 0.5 + 1e-3)
                        << x << ", " << y;
                    for (int c = 1; c < 4; ++c)
                    {
                        const auto got = (p >> (24 - 8 * c)) & 0xFFu;
                        EXPECT_LE (got, alpha);
                        const long double limited = std::min (e[c], static_cast<long double> (alpha));
                        EXPECT_NEAR (static_cast<double> (got), static_cast<double> (limited), 0.5 + 1e-3)
                            << x << ", " << y << " channel " << c;
                    }
                }
            // The pixels between rows (the stride's margin) are not touched.
            EXPECT_EQ (pixels[static_cast<std::size_t> (width)], margin);
        }
}

// A byte plane converts and blurs only the rows around its content (a band,
// one row, content on the first or the last row, none at all); it must give
// the bits of the full computation, which converts and blurs every row, and
// which the tests above hold against the long-double reference. The bands
// start on odd rows and stop short of, or run into, the plane's edges, with
// both edge rules and sigmas whose margin reaches past the plane.
struct BandCase
{
    int width, height;
    double sigmaX, sigmaY;
    bool clamp;
    int contentTop, contentRows; // no content when contentRows is 0
};

const BandCase bandCases[] = {
    { 61, 120, 2.5, 2.5, true, 57, 5 }, { 61, 120, 2.5, 2.5, false, 57, 5 }, { 33, 90, 5.0, 5.0, true, 0, 3 },
    { 33, 90, 5.0, 1.0, false, 89, 1 }, { 20, 200, 1.5, 6.0, true, 131, 1 }, { 48, 64, 3.0, 0.0, false, 21, 2 },
    { 17, 80, 0.0, 2.0, true, 40, 9 },  { 29, 70, 2.0, 2.0, false, 0, 0 },   { 9, 300, 12.0, 12.0, true, 150, 4 },
};

template <typename Pixel, typename Blur>
void expectBandMatchesFullComputation (const BandCase& c, int stride, Pixel (*random) (std::mt19937&), Blur blur)
{
    SCOPED_TRACE (::testing::Message() << c.width << " x " << c.height << ", sigma " << c.sigmaX << "/" << c.sigmaY
                                       << (c.clamp ? ", clamped" : "") << ", rows " << c.contentTop << " + "
                                       << c.contentRows);
    std::mt19937 rng (static_cast<unsigned> (c.width * 1000 + c.contentTop));
    std::vector<Pixel> pixels (static_cast<std::size_t> (stride * c.height), Pixel { 0 });
    for (int y = c.contentTop; y < c.contentTop + c.contentRows; ++y)
        for (int x = 0; x < c.width; ++x)
            // Part of each row only, so columns differ in where content lies.
            if ((x + y) % 3 != 0) pixels[static_cast<std::size_t> (y * stride + x)] = random (rng);
    // The stride's margin holds a value a blur must not touch.
    for (int y = 0; y < c.height; ++y)
        for (int x = c.width; x < stride; ++x)
            pixels[static_cast<std::size_t> (y * stride + x)] = Pixel (0x5A);
    auto full = pixels;

    blur (pixels.data(), c);
    {
        const gfx::detail::FullComputationScope everyRow;
        ASSERT_TRUE (gfx::detail::FullComputationScope::active());
        blur (full.data(), c);
    }
    ASSERT_FALSE (gfx::detail::FullComputationScope::active());

    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < stride; ++x)
            ASSERT_EQ (pixels[static_cast<std::size_t> (y * stride + x)],
                       full[static_cast<std::size_t> (y * stride + x)])
                << x << ", " << y;
    // The case blurs at all: rows next to the band took content.
    if (c.contentRows > 0 && c.sigmaY > 0.0)
    {
        const int below = std::min (c.height - 1, c.contentTop + c.contentRows);
        const int above = std::max (0, c.contentTop - 1);
        bool spread = false;
        for (int x = 0; x < c.width; ++x)
            spread = spread || full[static_cast<std::size_t> (below * stride + x)] != 0
                     || full[static_cast<std::size_t> (above * stride + x)] != 0;
        EXPECT_TRUE (spread);
    }
}

TEST (BlurPremultiplied, RowsAroundTheContentGiveTheFullComputationsBits)
{
    const auto pixel = [] (std::mt19937& rng) -> std::uint32_t {
        const std::uint32_t a = 1 + rng() % 255;
        const auto channel = [&] { return static_cast<std::uint32_t> (rng() % (a + 1)); };
        return (a << 24) | (channel() << 16) | (channel() << 8) | channel();
    };
    for (const auto& c : bandCases)
        expectBandMatchesFullComputation<std::uint32_t> (
            c, c.width + 3, +pixel, [] (std::uint32_t* data, const BandCase& k) {
                gfx::detail::blurPremultiplied (data, k.width, k.height, k.width + 3, k.sigmaX, k.sigmaY, k.clamp);
            });
}

TEST (BlurAlpha8, RowsAroundTheContentGiveTheFullComputationsBits)
{
    const auto byte = [] (std::mt19937& rng) -> std::uint8_t { return static_cast<std::uint8_t> (1 + rng() % 255); };
    for (const auto& c : bandCases)
        expectBandMatchesFullComputation<std::uint8_t> (
            c, c.width + 5, +byte, [] (std::uint8_t* data, const BandCase& k) {
                gfx::detail::blurAlpha8 (data, k.width, k.height, k.width + 5, k.sigmaX, k.sigmaY);
            });
}

// The AVX build is chosen on processors that have AVX; it must give the
// baseline's bits, so a picture blurs alike on every machine.
TEST (BlurBoxLanes, AvxBuildGivesTheBaselineBits)
{
    if (! __builtin_cpu_supports ("avx")) GTEST_SKIP() << "no AVX on this processor";
    std::mt19937 rng (3);
    std::uniform_real_distribution<float> value (0.0f, 255.0f);
    for (const double sigma : { 0.4, 1.7, 5.0, 12.3 })
        for (const bool clamp : { false, true })
            for (const int length : { 1, 7, 130 })
            {
                const auto passes = gfx::detail::gaussianPasses (sigma);
                const int pad = passes[0].radius + 1;
                const std::size_t size = static_cast<std::size_t> ((length + 2 * pad) * 16);
                std::vector<float> a (size), b (size);
                for (auto& v : a)
                    v = value (rng);
                auto c = a;
                std::vector<float> d (size);

                const float* avx8 = gfx::detail::boxLanes8AVX (a.data(), b.data(), length, pad, passes, clamp);
                const float* sse8 = gfx::detail::boxLanesWith<8, gfx::detail::SSELanes> (c.data(), d.data(), length,
                                                                                         pad, passes, clamp);
                EXPECT_EQ (std::memcmp (avx8 + pad * 8, sse8 + pad * 8, sizeof (float) * 8 * length), 0)
                    << "8 lanes, sigma " << sigma << ", length " << length;

                for (auto& v : a)
                    v = value (rng);
                c = a;
                const float* avx16 = gfx::detail::boxLanes16AVX (a.data(), b.data(), length, pad, passes, clamp);
                const float* sse16 = gfx::detail::boxLanesWith<16, gfx::detail::SSELanes> (c.data(), d.data(), length,
                                                                                           pad, passes, clamp);
                EXPECT_EQ (std::memcmp (avx16 + pad * 16, sse16 + pad * 16, sizeof (float) * 16 * length), 0)
                    << "16 lanes, sigma " << sigma << ", length " << length;
            }
}

} // namespace
