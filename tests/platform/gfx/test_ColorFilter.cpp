#include "tests/platform/gfx/GfxTestSupport.h"

#include "platform/gfx/ColorFilter.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

using namespace gfx;
using namespace gfxtest;

namespace
{

// A ramp that turns the soft edge of a blurred trace into a hard one:
// 0 up to 84, rising to 255 at 135.
std::array<std::uint8_t, 256> rampTable()
{
    std::array<std::uint8_t, 256> t {};
    for (int i = 0; i < 256; ++i)
    {
        double v;
        if (i <= 84)
            v = 0;
        else if (i <= 109)
            v = std::trunc (static_cast<double> (1.0f - (110 - i) / 25.0f) * 127.5);
        else if (i == 110)
            v = 127;
        else if (i <= 134)
            v = std::trunc (static_cast<double> ((i - 110) / 25.0f) * 127.5 + 127);
        else
            v = 255;
        t[static_cast<std::size_t> (i)] = static_cast<std::uint8_t> (v);
    }
    return t;
}

// A constant colour (the translation column) with alpha = k * input alpha.
std::array<float, 20> constantColourMatrix (Color c, float k)
{
    std::array<float, 20> m {};
    m[4] = colorR (c) / 255.0f;
    m[9] = colorG (c) / 255.0f;
    m[14] = colorB (c) / 255.0f;
    m[18] = k;
    return m;
}

// The independent reference: table on each unpremultiplied byte, then the
// matrix on 0..1 values, clamped, rounded, premultiplied.
std::uint32_t reference (Color in, const std::array<std::uint8_t, 256>& t, const std::array<float, 20>& m)
{
    const long double ch[4] = { t[colorR (in)] / 255.0L, t[colorG (in)] / 255.0L, t[colorB (in)] / 255.0L,
                                t[colorA (in)] / 255.0L };
    long double out[4];
    for (int r = 0; r < 4; ++r)
    {
        long double v = m[static_cast<std::size_t> (r * 5 + 4)];
        for (int c = 0; c < 4; ++c)
            v += m[static_cast<std::size_t> (r * 5 + c)] * ch[c];
        out[r] = std::clamp (v, 0.0L, 1.0L);
    }
    auto byte = [] (long double v) { return static_cast<unsigned> (std::lround (v * 255.0L)); };
    return premultiply (colorARGB (byte (out[3]), byte (out[0]), byte (out[1]), byte (out[2])));
}

void expectNear (std::uint32_t got, std::uint32_t want, const char* what, Color in)
{
    const Rgba g = premul (got), w = premul (want);
    EXPECT_NEAR (g.a, w.a, 1) << what << " input " << std::hex << in;
    EXPECT_NEAR (g.r, w.r, 1) << what << " input " << std::hex << in;
    EXPECT_NEAR (g.g, w.g, 1) << what << " input " << std::hex << in;
    EXPECT_NEAR (g.b, w.b, 1) << what << " input " << std::hex << in;
}

// Table first, then matrix, on known colours, through every path a colour
// filter takes: the paint's colour, an image's pixels, a layer's pixels.
TEST (ColorFilterComposed, TableThenMatrixOnKnownPixels)
{
    const auto table = rampTable();
    const auto matrices = { constantColourMatrix (colorARGB (255, 122, 140, 166), 0.1f),
                            constantColourMatrix (colorARGB (255, 213, 57, 67), 1.0f) };
    const Color inputs[] = { 0xFFFFFFFF, 0x6AFFFFFF, 0x80FFFFFF, 0xC0FFFFFF, 0x54FFFFFF, 0xFF102030, 0x00000000 };

    for (const auto& m : matrices)
    {
        const auto filter = ColorFilter::makeComposed (ColorFilter::makeMatrix (m), ColorFilter::makeTable (table));
        for (const Color in : inputs)
        {
            const std::uint32_t want = reference (in, table, m);

            auto viaPaint = makeSurface (4, 4);
            Paint p (in);
            p.setColorFilter (filter);
            viaPaint->canvas()->drawRect (Rect::fromWH (4, 4), p);
            expectNear (viaPaint->pixel (1, 1), want, "paint", in);

            Bitmap b;
            b.allocPixels (ImageInfo::makeNative (4, 4));
            b.eraseColor (in);
            auto viaImage = makeSurface (4, 4);
            Paint ip;
            ip.setColorFilter (filter);
            viaImage->canvas()->drawImage (*b.asImage(), 0, 0, {}, &ip);
            expectNear (viaImage->pixel (1, 1), want, "image", in);

            auto viaLayer = makeSurface (4, 4);
            Paint lp;
            lp.setColorFilter (filter);
            viaLayer->canvas()->saveLayer (nullptr, &lp);
            viaLayer->canvas()->clear (in);
            viaLayer->canvas()->restore();
            expectNear (viaLayer->pixel (1, 1), want, "layer", in);
        }
    }
}

TEST (ColorFilterComposed, OrderMatters)
{
    std::array<std::uint8_t, 256> invert {};
    for (int i = 0; i < 256; ++i)
        invert[static_cast<std::size_t> (i)] = static_cast<std::uint8_t> (255 - i);
    std::array<float, 20> halfRed {};
    halfRed[0] = 0.5f, halfRed[6] = 1, halfRed[12] = 1, halfRed[18] = 1;
    const auto t = ColorFilter::makeTable (invert), m = ColorFilter::makeMatrix (halfRed);

    const Color in = 0xFF400000;                                                   // red 64
    EXPECT_EQ (colorR (ColorFilter::makeComposed (m, t)->filterColor (in)), 96u);  // (255 - 64) / 2
    EXPECT_EQ (colorR (ColorFilter::makeComposed (t, m)->filterColor (in)), 223u); // 255 - 32
    EXPECT_EQ (ColorFilter::makeComposed (nullptr, t), t);
}

// An area is filtered through a cache of earlier results; with far more
// distinct pixels than the cache has slots (so slots are taken over), runs,
// and values that come back later, every pixel still gets exactly what the
// filter gives that pixel alone, and the stride's margin is left alone.
TEST (ColorFilterArea, CachedResultsEqualEachPixelFilteredAlone)
{
    const auto table = rampTable();
    const auto filter = ColorFilter::makeComposed (
        ColorFilter::makeMatrix (constantColourMatrix (colorARGB (255, 122, 140, 166), 0.4f)),
        ColorFilter::makeTable (table));
    const int width = 301, height = 67, stride = 305;
    std::mt19937 rng (9);
    std::vector<std::uint32_t> pixels (static_cast<std::size_t> (stride * height), 0xDEADBEEFu);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const std::uint32_t a = rng() % 256;
            const auto channel = [&] { return a == 0 ? 0u : static_cast<std::uint32_t> (rng() % (a + 1)); };
            auto& p = pixels[static_cast<std::size_t> (y * stride + x)];
            // Every seventh pixel repeats the one to its left, every fifth
            // one of a handful of values.
            if (x > 0 && x % 7 == 0)
                p = pixels[static_cast<std::size_t> (y * stride + x - 1)];
            else if (x % 5 == 0)
                p = std::array<std::uint32_t, 3> { 0u, 0xFFFFFFFFu, 0x80808080u }[rng() % 3];
            else
                p = (a << 24) | (channel() << 16) | (channel() << 8) | channel();
        }
    const auto input = pixels;

    filter->filterPremultipliedPixels (pixels.data(), width, height, stride);

    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            const auto in = input[static_cast<std::size_t> (y * stride + x)];
            ASSERT_EQ (pixels[static_cast<std::size_t> (y * stride + x)],
                       premultiply (filter->filterColor (unpremultiply (in))))
                << "pixel " << x << ", " << y << " input " << std::hex << in;
        }
        for (int x = width; x < stride; ++x)
            ASSERT_EQ (pixels[static_cast<std::size_t> (y * stride + x)], 0xDEADBEEFu);
    }
}

} // namespace
