// Fonts: metrics at a size, unshaped measuring against FreeType's advances,
// measuring agreeing with what drawSimpleText draws, glyph outlines, and
// text on the canvas (pixel probes).
#include "tests/platform/gfx/GfxTestSupport.h"
#include "tests/platform/gfx/TextTestSupport.h"

#include "platform/gfx/Font.h"
#include "platform/gfx/TextBlob.h"
#include "platform/gfx/detail/Utf.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace gfx;
using texttest::fontPath;

namespace
{

// The ink's horizontal extent on a surface (columns with any alpha), -1 when blank.
std::pair<int, int> inkColumns (const Surface& s)
{
    int first = -1, last = -1;
    for (int x = 0; x < s.width(); ++x)
        for (int y = 0; y < s.height(); ++y)
            if (gfxtest::alphaAt (s, x, y) > 0)
            {
                if (first < 0) first = x;
                last = x;
                break;
            }
    return { first, last };
}

} // namespace

TEST (Font, MetricsScaleWithTheSize)
{
    const auto ft = texttest::openFace (fontPath ("MrvNumbersCompressed.ttf"));
    const auto [cap, xh] = texttest::os2CapAndXHeight (ft.get());
    for (const float size : { 9.0f, 14.0f, 24.0f, 100.0f })
    {
        SCOPED_TRACE (size);
        const Font font (texttest::numbers(), size);
        FontMetrics m;
        const float spacing = font.getMetrics (&m);
        EXPECT_NEAR (m.capHeight, static_cast<double> (cap) * size / ft->units_per_EM, 1e-4 * size);
        EXPECT_NEAR (m.xHeight, static_cast<double> (xh) * size / ft->units_per_EM, 1e-4 * size);
        EXPECT_FLOAT_EQ (spacing, m.descent - m.ascent + m.leading);
    }
}

// measureText is unshaped: the sum of the nominal glyphs' advances, kerning
// or not (Inter kerns "AV" and "To").
TEST (Font, MeasureTextSumsNominalAdvances)
{
    const auto ft = texttest::openFace (fontPath ("Inter.var.ttf"));
    const Font font (texttest::inter(), 20.0f);
    for (const char* text : { "AVAV", "Tokyo", "0123456789", "Héllo wörld", "" })
    {
        SCOPED_TRACE (text);
        long double expected = 0;
        const std::u32string wide = [&] {
            std::u32string w;
            detail::DecodedText d;
            d.decode (text, std::strlen (text));
            w.assign (d.codePoints.begin(), d.codePoints.end());
            return w;
        }();
        for (const char32_t c : wide)
            expected += texttest::advanceUnits (ft.get(), c);
        expected = expected * 20.0L / ft->units_per_EM;
        EXPECT_NEAR (font.measureText (text, std::strlen (text), TextEncoding::utf8), static_cast<double> (expected),
                     1e-3);
        // The same text in the other encodings measures the same.
        std::u16string u16;
        for (const char32_t c : wide)
            u16 += static_cast<char16_t> (c);
        EXPECT_FLOAT_EQ (font.measureText (u16.data(), u16.size() * 2, TextEncoding::utf16),
                         font.measureText (text, std::strlen (text), TextEncoding::utf8));
        EXPECT_FLOAT_EQ (font.measureText (wide.data(), wide.size() * 4, TextEncoding::utf32),
                         font.measureText (text, std::strlen (text), TextEncoding::utf8));
        EXPECT_EQ (font.countText (text, std::strlen (text), TextEncoding::utf8), static_cast<int> (wide.size()));
    }
}

TEST (Font, MeasureTextBoundsHoldTheInk)
{
    // Subpixel positioning: without it glyphs land on whole pixels and the
    // ink may move half a pixel from the measured place.
    Font font (texttest::inter(), 30.0f);
    font.setSubpixel (true);
    const std::string text = "Wag!";
    Rect bounds;
    const float advance = font.measureText (text.data(), text.size(), TextEncoding::utf8, &bounds);
    ASSERT_FALSE (bounds.isEmpty());
    EXPECT_LT (bounds.top, 0.0f);
    EXPECT_GT (bounds.bottom, 0.0f); // the g descends
    EXPECT_LT (bounds.right, advance + 1.0f);

    auto surface = gfxtest::makeSurface (200, 80);
    Paint paint (colors::black);
    surface->canvas()->drawString (text, 20.0f, 50.0f, font, paint);
    for (int y = 0; y < surface->height(); ++y)
        for (int x = 0; x < surface->width(); ++x)
            if (gfxtest::alphaAt (*surface, x, y) > 0)
            {
                EXPECT_GE (x + 1.0f, 20.0f + bounds.left);
                EXPECT_LE (x, 20.0f + bounds.right);
                EXPECT_GE (y + 1.0f, 50.0f + bounds.top);
                EXPECT_LE (y, 50.0f + bounds.bottom);
            }
    const auto [first, last] = inkColumns (*surface);
    EXPECT_NEAR (first, 20.0f + bounds.left, 1.0f);
    EXPECT_NEAR (last + 1, 20.0f + bounds.right, 1.0f);
}

// drawSimpleText advances exactly as measureText counts: a text drawn whole
// and the same text drawn in two pieces (split after a space, so no pixel
// holds ink of both), the second at the measured advance of the first, give
// the same pixels (to the last bit of rounding).
TEST (Font, DrawSimpleTextAgreesWithMeasureText)
{
    const struct
    {
        const char* file;
        float size;
        const char* head;
        const char* tail;
    } cases[] = {
        { "Inter.var.ttf", 17.0f, "Hello, ", "world" },
        { "Inter.var.ttf", 11.5f, "AV ", "AVA" },
        { "MrvNumbersCompressed.ttf", 23.0f, "-12.5 ", "\xee\xa0\x83" }, // dB unit glyph U+E803
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.head);
        Font font (texttest::loadFont (c.file), c.size);
        const std::string whole = std::string (c.head) + c.tail;
        const float headAdvance = font.measureText (c.head, std::strlen (c.head), TextEncoding::utf8);
        const float x0 = 10.25f;
        Paint paint (colors::black);
        auto one = gfxtest::makeSurface (220, 50), two = gfxtest::makeSurface (220, 50);
        one->canvas()->drawSimpleText (whole.data(), whole.size(), TextEncoding::utf8, x0, 35.0f, font, paint);
        two->canvas()->drawSimpleText (c.head, std::strlen (c.head), TextEncoding::utf8, x0, 35.0f, font, paint);
        two->canvas()->drawSimpleText (c.tail, std::strlen (c.tail), TextEncoding::utf8, x0 + headAdvance, 35.0f, font,
                                       paint);
        EXPECT_LE (gfxtest::maxPixelDifference (*one, *two), 1);
        EXPECT_GT (gfxtest::totalCoverage (*one), 20.0L);
    }
}

TEST (Font, GlyphPathsAtTheSize)
{
    const Font font (texttest::inter(), 40.0f, 0.5f);
    const GlyphID g = font.unicharToGlyph ('H');
    Path path;
    ASSERT_TRUE (font.getPath (g, &path));
    const Rect em = texttest::inter()->glyphPath (g)->bounds();
    EXPECT_NEAR (path.bounds().width(), em.width() * 40.0f * 0.5f, 1e-3);
    EXPECT_NEAR (path.bounds().height(), em.height() * 40.0f, 1e-3);
    const float height = path.bounds().height();
    EXPECT_FALSE (font.getPath (static_cast<GlyphID> (60000), &path));
    EXPECT_TRUE (path.isEmpty());

    // getPaths hands the em outline with the matrix to the size; a blank
    // glyph comes as null.
    struct Collected
    {
        int withPath = 0, without = 0;
        Path all;
    } collected;
    const GlyphID glyphs[] = { g, font.unicharToGlyph (' '), g };
    font.getPaths (
        glyphs, 3,
        [] (const Path* p, const Matrix& m, void* ctx) {
            auto* c = static_cast<Collected*> (ctx);
            if (p == nullptr)
                ++c->without;
            else
            {
                ++c->withPath;
                c->all.addPath (*p, m);
            }
        },
        &collected);
    EXPECT_EQ (collected.withPath, 2);
    EXPECT_EQ (collected.without, 1);
    EXPECT_NEAR (collected.all.bounds().height(), height, 1e-3);
}

TEST (Font, WithoutTypefaceUsesTheSystemDefault)
{
    const Font font (nullptr, 16.0f);
    ASSERT_NE (font.typefaceOrDefault(), nullptr);
    EXPECT_GT (font.measureText ("abc", 3, TextEncoding::utf8), 10.0f);
    auto surface = gfxtest::makeSurface (80, 30);
    surface->canvas()->drawString ("abc", 5, 20, font, Paint (colors::black));
    EXPECT_GT (gfxtest::totalCoverage (*surface), 10.0L);
}

// Text takes the paint like any shape: colour, stroke, alias edging.
TEST (Font, TextTakesThePaint)
{
    Font font (texttest::inter(), 40.0f);
    auto filled = gfxtest::makeSurface (120, 60), stroked = gfxtest::makeSurface (120, 60);
    Paint red (0xFFFF0000u);
    filled->canvas()->drawString ("O", 10, 45, font, red);
    Paint outline (0xFFFF0000u);
    outline.setStyle (Paint::Style::stroke);
    outline.setStrokeWidth (1.0f);
    stroked->canvas()->drawString ("O", 10, 45, font, outline);
    EXPECT_LT (gfxtest::totalCoverage (*stroked), 0.6L * gfxtest::totalCoverage (*filled));
    // The inside of the O's stroke is the same colour.
    std::uint32_t reddest = 0;
    for (int x = 0; x < 120; ++x)
        reddest = std::max (reddest, filled->pixel (x, 30));
    EXPECT_EQ (reddest, 0xFFFF0000u);

    font.setEdging (FontEdging::alias);
    auto hard = gfxtest::makeSurface (120, 60);
    hard->canvas()->drawString ("O", 10.3f, 45.6f, font, Paint (colors::black));
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 120; ++x)
        {
            const int a = gfxtest::alphaAt (*hard, x, y);
            EXPECT_TRUE (a == 0 || a == 255);
        }
}

TEST (TextBlob, RunsKeepTheirPositionsAndDrawAtTheOrigin)
{
    const Font font (texttest::inter(), 20.0f);
    TextBlobBuilder builder;
    const GlyphID letter = font.unicharToGlyph ('I');
    const auto& run = builder.allocRunPos (font, 2);
    run.glyphs[0] = run.glyphs[1] = letter;
    run.points[0] = { 0, 0 };
    run.points[1] = { 50, 10 };
    const auto blob = builder.make();
    ASSERT_NE (blob, nullptr);
    EXPECT_EQ (builder.make(), nullptr); // the builder starts over
    ASSERT_EQ (blob->runs().size(), 1u);
    EXPECT_GT (blob->bounds().right, 50.0f);

    auto surface = gfxtest::makeSurface (120, 60);
    surface->canvas()->drawTextBlob (blob, 10, 30, Paint (colors::black));
    const Rect ink = font.getBounds (letter);
    // Ink of the second glyph around (60 + ink centre, 40 - a bit).
    EXPECT_GT (gfxtest::alphaAt (*surface, static_cast<int> (60 + ink.centreX()), 35), 200);
    EXPECT_EQ (gfxtest::alphaAt (*surface, static_cast<int> (60 + ink.centreX()), 45), 0);
    // The blob's bounds hold all of its ink.
    const Rect held = blob->bounds().offset (10, 30).outset (1, 1);
    for (int y = 0; y < surface->height(); ++y)
        for (int x = 0; x < surface->width(); ++x)
        {
            if (gfxtest::alphaAt (*surface, x, y) > 0)
            {
                EXPECT_TRUE (held.contains (static_cast<float> (x), static_cast<float> (y))) << x << "," << y;
            }
        }

    // Default-positioned runs follow the advances.
    const auto simple = TextBlob::makeFromString ("II", font);
    ASSERT_NE (simple, nullptr);
    float widths[2];
    const GlyphID gs[] = { letter, letter };
    font.getWidths (gs, 2, widths);
    EXPECT_FLOAT_EQ (simple->runs()[0].positions[1].x, widths[0]);
    EXPECT_EQ (TextBlob::makeFromString ("", font), nullptr);
}
