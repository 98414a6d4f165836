#include "tests/platform/gfx/GfxTestSupport.h"

#include "platform/gfx/ImageFilter.h"
#include "platform/gfx/MaskFilter.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace gfx;
using namespace gfxtest;

namespace
{

// The Gaussian's share of the pixel [x, x + 1) from an edge at e (coverage
// of a square [a, b] blurred, per axis).
long double squareShare (long double a, long double b, long double centre, long double sigma)
{
    return phi ((b - centre) / sigma) - phi ((a - centre) / sigma);
}

// A layer with a drop shadow: an opaque white square over its blurred black
// shadow (alpha 0x2B); outside the square only the shadow shows.
TEST (ImageFilterDropShadow, ShadowAroundASquareAtKnownPixels)
{
    const float sigma = blurRadiusToSigma (1.0f);
    auto s = makeSurface (50, 50);
    Paint layer;
    layer.setImageFilter (ImageFilter::makeDropShadow (0, 0, sigma, sigma, 0x2B000000));
    s->canvas()->saveLayer (nullptr, &layer);
    s->canvas()->drawRect (Rect::fromLTRB (20, 20, 30, 30), Paint (colors::white));
    s->canvas()->restore();

    EXPECT_EQ (s->pixel (25, 25), 0xFFFFFFFFu);
    for (const int x : { 30, 31, 32, 18, 19 })
    {
        const long double a = 0x2B * squareShare (20, 30, x + 0.5L, sigma) * squareShare (20, 30, 25.5L, sigma);
        const Rgba px = premul (s->pixel (x, 25));
        EXPECT_NEAR (px.a, static_cast<double> (a), 1.5) << "x " << x;
        EXPECT_EQ (px.r, 0) << "x " << x;
    }
    EXPECT_EQ (s->pixel (40, 25), 0u);
}

// A drop shadow with an offset: the shadow moves, the picture stays.
TEST (ImageFilterDropShadow, OffsetFollowsTheMatrix)
{
    auto s = makeSurface (60, 60);
    s->canvas()->scale (2, 2);
    Paint layer;
    layer.setImageFilter (ImageFilter::makeDropShadow (5, 0, 0.5f, 0.5f, 0xFF000000));
    s->canvas()->saveLayer (nullptr, &layer);
    s->canvas()->drawRect (Rect::fromLTRB (5, 5, 10, 10), Paint (colors::white));
    s->canvas()->restore();
    EXPECT_EQ (s->pixel (15, 15), 0xFFFFFFFFu);    // the square, 10..20 in device pixels
    EXPECT_EQ (premul (s->pixel (25, 15)).a, 255); // its shadow, 10 device pixels to the right
    EXPECT_EQ (premul (s->pixel (25, 15)).r, 0);
    EXPECT_EQ (s->pixel (35, 15), 0u);
}

// An image drawn through a blur: a one-pixel white line spreads into the
// Gaussian's pixel shares; with clamped edges a uniform image stays uniform
// up to its border, with transparent edges its border darkens.
TEST (ImageFilterBlur, ImageAtKnownPixelsAndEdgeModes)
{
    Bitmap line;
    line.allocPixels (ImageInfo::makeNative (41, 9));
    for (int y = 0; y < 9; ++y)
        *line.addr32 (20, y) = 0xFFFFFFFF;
    const auto lineImage = line.asImage();

    constexpr float sigma = 2.0f;
    auto s = makeSurface (41, 9);
    Paint p;
    p.setImageFilter (ImageFilter::makeBlur (sigma, 0, TileMode::clamp));
    s->canvas()->drawImage (*lineImage, 0, 0, {}, &p);
    for (int k = -6; k <= 6; ++k)
    {
        const long double expected = 255.0L * squareShare (20, 21, 20 + k + 0.5L, sigma);
        EXPECT_NEAR (premul (s->pixel (20 + k, 4)).a, static_cast<double> (expected), 2.0) << "k " << k;
    }

    Bitmap white;
    white.allocPixels (ImageInfo::makeNative (20, 20));
    white.eraseColor (colors::white);
    const auto whiteImage = white.asImage();
    for (const TileMode mode : { TileMode::clamp, TileMode::decal })
    {
        auto t = makeSurface (40, 40);
        Paint q;
        q.setImageFilter (ImageFilter::makeBlur (3, 3, mode));
        t->canvas()->drawImage (*whiteImage, 10, 10, {}, &q);
        const int corner = premul (t->pixel (10, 10)).a;
        if (mode == TileMode::clamp)
        {
            EXPECT_EQ (corner, 255);
            EXPECT_EQ (t->pixel (8, 8), 0u); // nothing spreads past the image
        }
        else
        {
            EXPECT_NEAR (corner, 255.0 * static_cast<double> (phi (0.5L / 3) * phi (0.5L / 3)), 3.0);
            EXPECT_GT (premul (t->pixel (8, 8)).a, 0);
        }
        EXPECT_EQ (premul (t->pixel (20, 20)).a, 255);
    }
}

TEST (ImageFilterBlur, NoSigmaPassesThrough)
{
    auto s = makeSurface (10, 10);
    Paint layer;
    layer.setImageFilter (ImageFilter::makeBlur (0, 0, TileMode::decal));
    s->canvas()->saveLayer (nullptr, &layer);
    s->canvas()->drawRect (Rect::fromLTRB (2, 2, 5, 5), Paint (colors::black));
    s->canvas()->restore();
    EXPECT_EQ (s->pixel (2, 2), 0xFF000000u);
    EXPECT_EQ (s->pixel (5, 5), 0u);
}

} // namespace
