// Shaped text runs: bounds from the font's cap height and the shaped
// advance, placement in a rectangle, the baseline mode of drawTextInRect,
// outlines, fallback and features, side-by-side runs of a text record, and
// glyph outlines collected into one path.
#include "platform/gfx/Surface.h"
#include "gui/framework/QWKTextRun.h"
#include "gui/framework/QWKTypefaces.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace test_QWKTextRun
{

using juce::QWKTextStyle;

namespace
{

QWKTextStyle style (std::int32_t role, std::int32_t alignment = 1, float size = 20.0f, std::int32_t outline = 0)
{
    return QWKTextStyle (role, 0xff000000, alignment, 0xffff0000, outline, size);
}

std::shared_ptr<gfx::Surface> surface (int w, int h)
{
    return gfx::Surface::makeRaster (gfx::ImageInfo::makeNative (w, h));
}

// Rows [first, last] and columns holding any ink.
struct Ink
{
    int top = -1, bottom = -1, left = -1, right = -1;
};
Ink inkOf (gfx::Surface& s)
{
    Ink ink;
    for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x)
            if ((s.pixel (x, y) >> 24) != 0)
            {
                if (ink.top < 0) ink.top = y;
                ink.bottom = y;
                ink.left = ink.left < 0 ? x : std::min (ink.left, x);
                ink.right = std::max (ink.right, x);
            }
    return ink;
}

} // namespace

// A run whose bounds are {0, -9, 40, 0} in a 100 x 20 rectangle at (0, 0):
// centred it goes to (30, 14.5); left and right alignment move only x; an
// empty rectangle keeps the position.
TEST (QWKTextRun, PlacementInARectangle)
{
    const struct
    {
        std::int32_t alignment;
        gfx::Point topLeft, bottomRight, position, expected;
    } cases[] = {
        { 1, { 0, 0 }, { 100, 20 }, { 0, 0 }, { 30, 14.5f } },
        { 0, { 0, 0 }, { 100, 20 }, { 0, 0 }, { 0, 14.5f } },
        { 2, { 0, 0 }, { 100, 20 }, { 0, 0 }, { 60, 14.5f } },
        { 1, { 10, 5 }, { 110, 25 }, { 0, 0 }, { 40, 19.5f } },
        { 1, { 0, 0 }, { 0, 0 }, { 7, 8 }, { 7, 8 } },
        { 1, { 50, 0 }, { 10, 20 }, { 7, 8 }, { 7, 8 } }, // inverted: empty
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.alignment);
        QWKTextRun run (style (0, c.alignment));
        run.bounds = gfx::Rect::fromLTRB (0, -9, 40, 0);
        const gfx::Rect drawn = run.drawInRect (nullptr, c.position, c.topLeft, c.bottomRight);
        EXPECT_EQ (drawn, run.bounds.offset (c.expected.x, c.expected.y));
    }
}

TEST (QWKTextRun, ShapingGivesBoundsFromCapHeightAndAdvance)
{
    const QWKTextStyle s = style (QWKTextRegular, 1, 18.0f);
    QWKTextRun run;
    shapeTextBlob (run, "Gain 12 dB", s, { 5.0f, 30.0f });
    ASSERT_NE (run.blob, nullptr);
    EXPECT_EQ (run.text, "Gain 12 dB");
    EXPECT_EQ (run.font, s.font);
    gfx::FontMetrics m;
    s.font.getMetrics (&m);
    EXPECT_FLOAT_EQ (run.bounds.left, 5.0f);
    EXPECT_FLOAT_EQ (run.bounds.bottom, 30.0f);
    EXPECT_FLOAT_EQ (run.bounds.top, 30.0f - m.capHeight);
    // The blob is laid out from (0, 0); its last glyph ends at the advance.
    const auto& last = run.blob->runs().back();
    float w = 0;
    s.font.getWidths (&last.glyphs.back(), 1, &w);
    EXPECT_NEAR (run.bounds.right - 5.0f, last.positions.back().x + w, 0.01f);
    // The text and clusters travel with the blob, relative to each run.
    EXPECT_EQ (run.blob->runs().front().text, "Gain 12 dB");
    EXPECT_EQ (run.blob->runs().front().clusters.front(), 0u);

    QWKTextRun empty;
    shapeTextBlob (empty, "", s, { 3.0f, 4.0f });
    EXPECT_EQ (empty.blob, nullptr);
    EXPECT_EQ (empty.bounds, gfx::Rect::fromLTRB (3, 4, 3, 4));
}

// Role 5 sets the narrow figures, the other roles tabular ones; a tick the
// text font lacks falls back to another font, while the symbols role has
// its own.
TEST (QWKTextRun, FeaturesAndFallback)
{
    QWKTextRun tabular, narrow;
    shapeTextBlob (tabular, "1010", style (QWKNumbers), {});
    shapeTextBlob (narrow, "1010", style (QWKNumbersNarrow), {});
    EXPECT_LT (narrow.bounds.width(), tabular.bounds.width() - 2.0f);
    const auto& pos = tabular.blob->runs()[0].positions;
    EXPECT_FLOAT_EQ (pos[1].x - pos[0].x, pos[2].x - pos[1].x); // 1 and 0 on one advance

    QWKTextRun tick;
    shapeTextBlob (tick, "on \xe2\x9c\x94", style (QWKTextRegular), {});
    ASSERT_EQ (tick.blob->runs().size(), 2u);
    const auto& fallback = tick.blob->runs()[1];
    EXPECT_NE (fallback.font.typeface(), getTypeface (QWKTextRegular));
    EXPECT_NE (fallback.glyphs[0], 0);
    EXPECT_EQ (fallback.text, "\xe2\x9c\x94");
    EXPECT_EQ (fallback.clusters[0], 0u); // relative to its run

    QWKTextRun own;
    shapeTextBlob (own, "\xe2\x9c\x94", style (QWKSymbols), {});
    ASSERT_EQ (own.blob->runs().size(), 1u);
    EXPECT_EQ (own.blob->runs()[0].font.typeface(), getTypeface (QWKSymbols));
}

TEST (QWKTextRun, DrawTextInRectVerticalModes)
{
    const QWKTextStyle s = style (QWKTextBold, 1, 24.0f);
    gfx::FontMetrics m;
    s.font.getMetrics (&m);

    // Mode 2: the baseline on the bottom edge (a flat-bottomed H ends there).
    auto onBaseline = surface (120, 60);
    drawTextInRect (onBaseline->canvas(), "HH", s, 2, { 0, 0 }, { 120, 50 });
    EXPECT_EQ (inkOf (*onBaseline).bottom, 49);

    // Otherwise the cap height is centred.
    auto centred = surface (120, 60);
    drawTextInRect (centred->canvas(), "HH", s, 0, { 0, 0 }, { 120, 60 });
    const Ink ink = inkOf (*centred);
    EXPECT_NEAR ((ink.top + ink.bottom + 1) / 2.0, 30.0, 1.0);
    EXPECT_NEAR (ink.bottom + 1 - ink.top, m.capHeight, 1.5);
    // ... and the advance centred horizontally.
    EXPECT_NEAR ((ink.left + ink.right + 1) / 2.0, 60.0, 2.0);
}

TEST (QWKTextRun, OutlineUnderTheFill)
{
    QWKTextRun plain, outlined;
    shapeTextBlob (plain, "Ok", style (QWKTextBold, 1, 30.0f, 0), {});
    shapeTextBlob (outlined, "Ok", style (QWKTextBold, 1, 30.0f, 3), {});
    auto a = surface (100, 50), b = surface (100, 50);
    plain.drawInRect (a->canvas(), { 10, 40 }, {}, {});
    outlined.drawInRect (b->canvas(), { 10, 40 }, {}, {});
    const Ink inkA = inkOf (*a), inkB = inkOf (*b);
    EXPECT_LT (inkB.left, inkA.left);
    EXPECT_GT (inkB.right, inkA.right);
    // Both colours show: the red outline around, the black fill on top.
    bool red = false, black = false;
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 100; ++x)
        {
            red = red || b->pixel (x, y) == 0xffff0000u;
            black = black || b->pixel (x, y) == 0xff000000u;
        }
    EXPECT_TRUE (red);
    EXPECT_TRUE (black);
}

// Runs of one list sit side by side on one baseline.
TEST (QWKTextData, RunsSideBySide)
{
    juce::QWKTextData data;
    EXPECT_FALSE (data.lists[0].ready.load());
    EXPECT_FLOAT_EQ (data.lists[0].alpha, 1.0f);
    const float first = data.appendRun (0, "-12.5", style (QWKNumbers));
    const float second = data.appendRun (0, "\xee\xa0\x83", style (QWKSymbols, 1, 12.0f)); // dB unit
    ASSERT_EQ (data.lists[0].runs.size(), 2u);
    EXPECT_FLOAT_EQ (data.lists[0].runs[1].bounds.left, first);
    EXPECT_FLOAT_EQ (second, first + data.lists[0].runs[1].bounds.width());
    EXPECT_FLOAT_EQ (data.lists[0].runs[0].bounds.bottom, 0.0f);
    EXPECT_FLOAT_EQ (data.lists[0].runs[1].bounds.bottom, 0.0f);
    EXPECT_FLOAT_EQ (data.appendRun (0, "", style (QWKNumbers)), second);
    EXPECT_EQ (unionOfRunBounds (data.lists[0].runs).right, second);
    EXPECT_EQ (unionOfRunBounds (nullptr, nullptr), gfx::Rect {});

    data.appendRun (1, "ms", style (QWKNumbers));
    EXPECT_THROW (data.appendRun (2, "x", style (QWKNumbers)), std::out_of_range);
    data.clear();
    EXPECT_TRUE (data.lists[0].runs.empty());
    EXPECT_EQ (data.lists[1].runs.size(), 1u);
}

// A shaped text as one outline: every glyph's path at its position plus the
// origin, the position pointer stepping once per glyph (blank ones too).
TEST (QWKTextRun, GlyphOutlinesIntoOnePath)
{
    QWKTextRun arrows;
    shapeTextBlob (arrows, "\xee\xa0\x8c \xee\xa0\x8d", style (QWKSymbols, 1, 16.0f), {}); // U+E80C, U+E80D
    ASSERT_NE (arrows.blob, nullptr);
    const gfx::Path outline = textBlobOutline (*arrows.blob, { 100.0f, 50.0f });
    ASSERT_FALSE (outline.isEmpty());
    const gfx::Rect b = outline.bounds();
    EXPECT_GE (b.left, 100.0f + arrows.bounds.left - 0.5f);
    EXPECT_LE (b.right, 100.0f + arrows.bounds.right + 0.5f);
    EXPECT_LT (b.bottom, 50.5f);

    // Positions step per glyph: the same glyph twice gives two copies 20 apart.
    const auto& font = arrows.blob->runs()[0].font;
    const gfx::GlyphID glyphs[] = { font.unicharToGlyph (0xE80C), font.unicharToGlyph (' '),
                                    font.unicharToGlyph (0xE80C) };
    const gfx::Point positions[] = { { 0, 0 }, { 10, 0 }, { 20, 0 } };
    gfx::Path collected;
    QWKGlyphOutlineContext context { &collected, 1.0f, 2.0f, positions };
    font.getPaths (glyphs, 3, appendGlyphOutline, &context);
    EXPECT_EQ (context.position, positions + 3);
    gfx::Path one;
    font.getPath (glyphs[0], &one);
    EXPECT_NEAR (collected.bounds().width(), one.bounds().width() + 20.0f, 1e-3);
    EXPECT_NEAR (collected.bounds().left, one.bounds().left + 1.0f, 1e-3);
    EXPECT_NEAR (collected.bounds().top, one.bounds().top + 2.0f, 1e-3);
}

} // namespace test_QWKTextRun
