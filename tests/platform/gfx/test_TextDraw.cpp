// Text drawn through cached glyph coverage against the same glyphs filled
// as outlines, and the paint treatment, clip and scale of that route.
#include "tests/platform/gfx/GfxTestSupport.h"
#include "tests/platform/gfx/TextTestSupport.h"

#include "platform/gfx/Font.h"
#include "platform/gfx/TextBlob.h"
#include "platform/gfx/detail/GlyphCache.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace gfx;

namespace
{

Font subpixelFont (float size)
{
    Font f (texttest::inter(), size);
    f.setSubpixel (true);
    return f;
}

} // namespace

// At quarter-pixel positions the cached coverage is the outline's coverage.
TEST (TextDraw, CoverageMatchesTheOutline)
{
    const struct
    {
        char32_t c;
        float size, x, y;
    } cases[] = { { 'R', 24.0f, 10.25f, 30.5f }, { 'g', 13.0f, 7.0f, 20.75f }, { '&', 40.0f, 3.5f, 45.0f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (static_cast<char> (c.c));
        const Font font = subpixelFont (c.size);
        const GlyphID g = font.unicharToGlyph (static_cast<Unichar> (c.c));
        auto viaMask = gfxtest::makeSurface (64, 64), viaPath = gfxtest::makeSurface (64, 64);
        const Point at {};
        viaMask->canvas()->drawGlyphs (1, &g, &at, { c.x, c.y }, font, Paint (colors::black));
        Path outline;
        font.getPath (g, &outline);
        Paint fill (colors::black);
        fill.setAntiAlias (true);
        viaPath->canvas()->drawPath (outline.offset (c.x, c.y), fill);
        EXPECT_LE (gfxtest::maxPixelDifference (*viaMask, *viaPath), 1);
        EXPECT_GT (gfxtest::totalCoverage (*viaMask), 10.0L);
    }
}

// Between quarter positions the coverage moves by at most an eighth of a
// pixel: the ink's total and centre stay with the outline's.
TEST (TextDraw, FractionalPositionsStayClose)
{
    const Font font = subpixelFont (18.0f);
    const std::string text = "Level -3.2 dB";
    Rect bounds;
    font.measureText (text.data(), text.size(), TextEncoding::utf8, &bounds);
    for (const float x : { 5.0f, 5.1f, 5.37f, 5.6f, 5.9f })
    {
        SCOPED_TRACE (x);
        auto masked = gfxtest::makeSurface (160, 32), outlined = gfxtest::makeSurface (160, 32);
        masked->canvas()->drawString (text, x, 22.3f, font, Paint (colors::black));
        // A stroke of width 0 would be a hairline; a tiny rotation forces outlines.
        outlined->canvas()->rotate (0.001f, x, 22.3f);
        outlined->canvas()->drawString (text, x, 22.3f, font, Paint (colors::black));
        const long double a = gfxtest::totalCoverage (*masked), b = gfxtest::totalCoverage (*outlined);
        EXPECT_NEAR (static_cast<double> (a), static_cast<double> (b), 0.01 * static_cast<double> (b));
        auto centre = [] (const Surface& s) {
            long double sum = 0, weighted = 0;
            for (int yy = 0; yy < s.height(); ++yy)
                for (int xx = 0; xx < s.width(); ++xx)
                {
                    const auto al = static_cast<long double> (gfxtest::alphaAt (s, xx, yy));
                    sum += al;
                    weighted += al * (xx + 0.5L);
                }
            return static_cast<double> (weighted / sum);
        };
        EXPECT_NEAR (centre (*masked), centre (*outlined), 0.13);
    }
}

TEST (TextDraw, PaintClipAndScale)
{
    const Font font = subpixelFont (30.0f);

    // A gradient shader colours the text across its width.
    auto shaded = gfxtest::makeSurface (200, 50);
    Paint gradient;
    const Color colours[] = { 0xffff0000u, 0xff0000ffu };
    gradient.setShader (Shader::makeLinearGradient ({ 10, 0 }, { 190, 0 }, colours, nullptr, 2, TileMode::clamp));
    shaded->canvas()->drawString ("MMMMMMMM", 10, 40, font, gradient);
    std::uint32_t left = 0, right = 0;
    for (int y = 0; y < 50; ++y)
    {
        left = std::max (left, shaded->pixel (14, y));
        right = std::max (right, shaded->pixel (150, y));
    }
    EXPECT_GT (colorR (left), colorB (left));
    EXPECT_GT (colorB (right), colorR (right));

    // Half the text clipped away.
    auto clipped = gfxtest::makeSurface (200, 50);
    clipped->canvas()->clipRect (Rect::fromLTRB (0, 0, 60, 50));
    clipped->canvas()->drawString ("MMMMMMMM", 10, 40, font, Paint (colors::black));
    for (int y = 0; y < 50; ++y)
        for (int x = 60; x < 200; ++x)
            ASSERT_EQ (gfxtest::alphaAt (*clipped, x, y), 0);
    EXPECT_GT (gfxtest::totalCoverage (*clipped), 50.0L);

    // A canvas scaled by 2 draws what a font twice the size draws.
    auto scaled = gfxtest::makeSurface (200, 100), large = gfxtest::makeSurface (200, 100);
    scaled->canvas()->scale (2, 2);
    scaled->canvas()->drawString ("Ag", 10, 40, font, Paint (colors::black));
    large->canvas()->drawString ("Ag", 20, 80, subpixelFont (60.0f), Paint (colors::black));
    EXPECT_LE (gfxtest::maxPixelDifference (*scaled, *large), 1);

    // Alpha of the paint.
    auto faint = gfxtest::makeSurface (200, 50);
    Paint half (colors::black);
    half.setAlpha (128);
    faint->canvas()->drawString ("MMMM", 10, 40, font, half);
    int most = 0;
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 200; ++x)
            most = std::max (most, gfxtest::alphaAt (*faint, x, y));
    EXPECT_EQ (most, 128);
}

TEST (TextDraw, GlyphCoverageIsMadeOnce)
{
    detail::clearGlyphCache();
    const Font font = subpixelFont (16.0f);
    auto s = gfxtest::makeSurface (100, 30);
    s->canvas()->drawString ("aaaa", 10, 20, font, Paint (colors::black)); // advances put the a's on few quarters
    const std::size_t afterFirst = detail::glyphCacheCount();
    EXPECT_GE (afterFirst, 1u);
    EXPECT_LE (afterFirst, 4u);
    for (int i = 0; i < 10; ++i)
        s->canvas()->drawString ("aaaa", 10, 20, font, Paint (colors::black));
    EXPECT_EQ (detail::glyphCacheCount(), afterFirst);
}
