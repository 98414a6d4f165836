#include "tests/platform/gfx/GfxTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace gfx;
using namespace gfxtest;

namespace
{

// The Mitchell-Netravali kernel, B = C = 1/3, written out from its
// definition (piecewise cubic, (1/6) scale).
long double mitchell (long double x)
{
    const long double b = 1.0L / 3, c = 1.0L / 3;
    x = std::fabs (x);
    if (x < 1) return ((12 - 9 * b - 6 * c) * x * x * x + (-18 + 12 * b + 6 * c) * x * x + (6 - 2 * b)) / 6;
    if (x < 2)
        return ((-b - 6 * c) * x * x * x + (6 * b + 30 * c) * x * x + (-12 * b - 48 * c) * x + (8 * b + 24 * c)) / 6;
    return 0;
}

std::shared_ptr<const Image> checker2x2()
{
    Bitmap b;
    b.allocPixels (ImageInfo::make (2, 2, ColorType::rgba8888)); // RGBA on the way in, converted to native
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
        {
            auto* px = static_cast<std::uint8_t*> (b.pixels()) + y * b.rowBytes() + x * 4;
            const std::uint8_t v = ((x + y) % 2 == 0) ? 255 : 0;
            px[0] = v, px[1] = v, px[2] = v, px[3] = 255;
        }
    return b.asImage();
}

// Upscaling a 2 x 2 checker: every pixel is the kernel-weighted sum of the
// 4 x 4 source neighbourhood (edge pixels repeated), in long double.
TEST (ImageSampling, MitchellUpscaleMatchesTheKernelWeights)
{
    const auto image = checker2x2();
    ASSERT_NE (image, nullptr);
    struct Case
    {
        Rect dst;
    };
    const Case cases[] = { { Rect::fromXYWH (0, 0, 8, 8) },
                           { Rect::fromXYWH (1, 2, 12, 12) },
                           { Rect::fromXYWH (0, 0, 10, 6) } };

    for (const auto& c : cases)
    {
        auto s = makeSurface (16, 16);
        s->canvas()->drawImageRect (*image, c.dst, SamplingOptions::mitchell(), nullptr);

        for (int y = static_cast<int> (c.dst.top); y < static_cast<int> (c.dst.bottom); ++y)
            for (int x = static_cast<int> (c.dst.left); x < static_cast<int> (c.dst.right); ++x)
            {
                const long double u = (x + 0.5L - c.dst.left) * 2 / c.dst.width() - 0.5L;
                const long double v = (y + 0.5L - c.dst.top) * 2 / c.dst.height() - 0.5L;
                const long double fu = std::floor (u), fv = std::floor (v);
                long double sum = 0;
                for (int j = -1; j <= 2; ++j)
                    for (int i = -1; i <= 2; ++i)
                    {
                        const int sx = std::clamp (static_cast<int> (fu) + i, 0, 1);
                        const int sy = std::clamp (static_cast<int> (fv) + j, 0, 1);
                        const long double value = ((sx + sy) % 2 == 0) ? 255 : 0;
                        sum += value * mitchell (u - (fu + i)) * mitchell (v - (fv + j));
                    }
                const long double expected = std::clamp (sum, 0.0L, 255.0L);
                const Rgba px = premul (s->pixel (x, y));
                EXPECT_NEAR (px.r, static_cast<double> (expected), 1.0) << x << "," << y;
                EXPECT_EQ (px.a, 255) << x << "," << y;
            }
    }
}

TEST (ImageSampling, NearestAndLinear)
{
    const auto image = checker2x2();
    auto nearest = makeSurface (8, 8), linear = makeSurface (8, 8);
    nearest->canvas()->drawImageRect (*image, Rect::fromWH (8, 8), SamplingOptions::nearest(), nullptr);
    linear->canvas()->drawImageRect (*image, Rect::fromWH (8, 8), SamplingOptions::linear(), nullptr);

    EXPECT_EQ (nearest->pixel (3, 0), 0xFFFFFFFFu);
    EXPECT_EQ (nearest->pixel (4, 0), 0xFF000000u);
    // Linear: pixel 3's centre is at source x 0.875, 3/8 of the way between
    // the centres of the white and the black pixel.
    EXPECT_NEAR (premul (linear->pixel (3, 0)).r, 255.0 * 5 / 8, 1.0);
}

TEST (ImageSampling, PaintAlphaAndSnapshot)
{
    auto src = makeSurface (4, 4);
    src->canvas()->clear (colors::white);
    auto snapshot = src->makeImageSnapshot();
    src->canvas()->clear (colors::black); // the snapshot keeps the old pixels

    auto dst = makeSurface (8, 8);
    Paint half;
    half.setAlphaf (0.5f);
    dst->canvas()->drawImage (*snapshot, 2, 2, {}, &half);
    EXPECT_EQ (premul (dst->pixel (3, 3)).a, 128);
    EXPECT_EQ (premul (dst->pixel (3, 3)).r, 128);
    EXPECT_EQ (dst->pixel (1, 1), 0u);

    // A surface draws its current pixels without a copy.
    src->draw (dst->canvas(), 4, 4);
    EXPECT_EQ (dst->pixel (5, 5), 0xFF000000u);
}

} // namespace
