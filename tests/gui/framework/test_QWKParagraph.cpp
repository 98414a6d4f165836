// The cached paragraph's life (reset, add, layout once per width, draw in
// a rectangle), its failure on stale layout, and styled paragraph lists.
#include "platform/gfx/Surface.h"
#include "gui/framework/QWKParagraph.h"
#include "gui/framework/QWKTypefaces.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace test_QWKParagraph
{

using juce::QWKParagraph;
using juce::QWKTextStyle;

namespace
{

// The argument order differs from QWKTextStyle's constructor, which takes the colour before the
// alignment. A call such as style (0, 2) therefore means role 0, alignment 2, in opaque black.
QWKTextStyle style (std::int32_t role = 0, std::int32_t alignment = 0, std::uint32_t colour = 0xff000000)
{
    return QWKTextStyle (role, colour, alignment, 0xff111111, 0, 14.0f);
}

std::shared_ptr<gfx::Surface> surface (int w, int h)
{
    return gfx::Surface::makeRaster (gfx::ImageInfo::makeNative (w, h));
}

// Walks the size of a and reads b at the same coordinates, so both surfaces must have equal
// dimensions.
bool samePixels (gfx::Surface& a, gfx::Surface& b)
{
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel (x, y) != b.pixel (x, y)) return false;
    return true;
}

bool blank (gfx::Surface& s)
{
    for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x)
            if (s.pixel (x, y) != 0) return false;
    return true;
}

} // namespace

TEST (QWKParagraph, LifeCycle)
{
    QWKParagraph p;
    EXPECT_EQ (p.builder, nullptr);
    EXPECT_EQ (p.paragraph, nullptr);
    EXPECT_EQ (p.alignment, 1);
    EXPECT_TRUE (p.isEmpty);
    // The builder is null until reset() creates one, so this text is dropped and isEmpty stays
    // true.
    p.addText ("ignored without a builder", style());
    EXPECT_TRUE (p.isEmpty);

    p.reset (false);
    ASSERT_NE (p.builder, nullptr);
    p.layout (200.0f); // empty: nothing happens
    EXPECT_FALSE (p.isLaidOut);
    EXPECT_EQ (p.getHeight(), 0.0f);

    p.addText ("Some text", style (0, 2));
    EXPECT_FALSE (p.isEmpty);
    EXPECT_EQ (p.alignment, 2);
    p.layout (200.0f);
    ASSERT_NE (p.paragraph, nullptr);
    // Kept only to compare addresses: if the second layout at 200 built a new paragraph, get()
    // would no longer match it.
    const auto* first = p.paragraph.get();
    p.layout (200.0f); // same width: no work
    EXPECT_EQ (p.paragraph.get(), first);
    EXPECT_GT (p.getHeight(), 10.0f);
    EXPECT_GT (p.getLongestLine(), 20.0f);
    p.layout (150.0f); // another width: rebuilt
    EXPECT_FLOAT_EQ (p.layoutWidth, 150.0f);

    p.reset (true);
    EXPECT_EQ (p.paragraph, nullptr);
    EXPECT_EQ (p.alignment, 1);
    EXPECT_TRUE (p.isEmpty);
}

// hAlign 2 at layout width 300 in a 400-wide rectangle paints at left + 100.
TEST (QWKParagraph, DrawInRectAlignsTheLayoutBox)
{
    QWKParagraph p;
    p.reset (false);
    p.addText ("Aligned", style (0, 0));
    p.layout (300.0f);
    const float h = p.paragraph->getHeight();

    // The rectangle is 400 wide and 60 high, the layout box 300 wide and h high. That leaves 100
    // spare across and 60 - h down. Alignment 0 uses none of it, 1 half and 2 all: x is 10, 60 or
    // 110, and y is 20, 20 + (60 - h) / 2 or 80 - h.
    const struct
    {
        int hAlign, vAlign;
        float x, y;
    } cases[] = { { 2, 0, 110.0f, 20.0f }, { 0, 2, 10.0f, 80.0f - h }, { 1, 1, 60.0f, 20.0f + (60.0f - h) / 2 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.hAlign);
        auto drawn = surface (420, 100), expected = surface (420, 100);
        p.drawInRect (drawn->canvas(), c.hAlign, c.vAlign, gfx::Rect::fromLTRB (10, 20, 410, 80));
        // The same laid-out paragraph is painted straight at the worked-out corner, so a pixel
        // difference can only come from where drawInRect places it.
        p.paragraph->paint (expected->canvas(), c.x, c.y);
        EXPECT_TRUE (samePixels (*drawn, *expected));
        // Two empty surfaces would also compare equal, so this proves that something was painted.
        EXPECT_FALSE (blank (*drawn));
    }
    // The paint offset moves it further.
    p.paintOffset.x = 3.0f;
    auto drawn = surface (420, 100), expected = surface (420, 100);
    p.drawInRect (drawn->canvas(), 0, 0, { 10, 20 }, { 410, 80 });
    // The direct paint knows nothing of paintOffset, so the offset is added by hand: 10 + 3 = 13.
    // With both alignments 0 the spare space plays no part.
    p.paragraph->paint (expected->canvas(), 13.0f, 20.0f);
    EXPECT_TRUE (samePixels (*drawn, *expected));
}

TEST (QWKParagraph, DrawInRectFailures)
{
    auto s = surface (100, 40);
    QWKParagraph never;
    EXPECT_NO_THROW (never.drawInRect (s->canvas(), 0, 0, gfx::Rect::fromWH (100, 40)));
    never.reset (false);
    never.addText ("not laid out yet", style());
    EXPECT_NO_THROW (never.drawInRect (s->canvas(), 0, 0, gfx::Rect::fromWH (100, 40))); // nothing built
    EXPECT_TRUE (blank (*s));

    QWKParagraph stale;
    stale.reset (false);
    stale.addText ("one", style());
    stale.layout (100.0f);
    // Text added after a layout makes that layout stale. Drawing must then throw instead of
    // painting the old text, unlike the two cases above, where no paragraph was built and drawing
    // quietly does nothing.
    stale.addText (" two", style());
    try
    {
        stale.drawInRect (s->canvas(), 0, 0, gfx::Rect::fromWH (100, 40));
        FAIL() << "no exception";
    }
    catch (const std::runtime_error& e)
    {
        // The message is compared in full, so rewording it where it is thrown breaks this test.
        EXPECT_STREQ (e.what(), "MRVChecked: value not valid");
    }
}

// Paragraph text uses tabular figures and the role's family; role 12 is
// not in the collection, so its text comes from the default family.
TEST (QWKParagraph, FiguresAndFamilies)
{
    QWKParagraph p;
    p.reset (false);
    p.addText ("0111", style (0));
    p.layout (500.0f);
    std::vector<float> x;
    p.paragraph->visit ([&] (const gfx::para::Paragraph::GlyphRunInfo& run) {
        EXPECT_EQ (run.font.typeface(), getTypeface (0));
        for (int g = 0; g < run.count; ++g)
            x.push_back (run.positions[g].x);
    });
    ASSERT_EQ (x.size(), 4u);
    // In "0111" the first gap is the advance of the 0 and the second that of a 1. They match only
    // when digits share one width, since a proportional 1 is usually narrower.
    EXPECT_FLOAT_EQ (x[1] - x[0], x[2] - x[1]);

    QWKParagraph custom;
    custom.reset (false);
    custom.addText ("abc", style (QWKCustomEmbed));
    custom.layout (500.0f);
    custom.paragraph->visit ([&] (const gfx::para::Paragraph::GlyphRunInfo& run) {
        EXPECT_NE (run.font.typeface(), getTypeface (QWKCustomEmbed));
        EXPECT_NE (run.font.typeface(), nullptr);
    });

    // With the ellipsis the paragraph is a one-line label.
    QWKParagraph label;
    // The true argument turns the ellipsis on. At width 90 the long name is then cut to a single
    // line instead of wrapping.
    label.reset (true);
    label.addText ("A preset name far too long for its button", style (0, 1));
    label.layout (90.0f);
    EXPECT_EQ (label.paragraph->lineNumber(), 1u);
    EXPECT_LE (label.getLongestLine(), 90.0f);
}

// Three texts of alignments 0, 0 and 1 give two paragraphs; colours are
// replaced; an empty paragraph at the end is reused.
TEST (QWKParagraph, AppendStyledText)
{
    // Carried from call to call alongside the list. The first member ends up as the alignment of
    // the latest text, and the second goes from false to true once text has been appended.
    std::pair<std::int32_t, bool> state { 0, false };
    std::vector<QWKParagraph> paragraphs;
    appendStyledText (state, paragraphs, 0xff00ff00, "Line one\n", style (0, 0, 0xffff0000));
    // The role changes from 0 to 2 but the alignment stays 0, so this text joins the first
    // paragraph. Only the alignment change in the next call starts another.
    appendStyledText (state, paragraphs, 0xff00ff00, "Line two", style (2, 0, 0xffff0000));
    appendStyledText (state, paragraphs, 0xff00ff00, "Heading", style (1, 1, 0xffff0000));
    ASSERT_EQ (paragraphs.size(), 2u);
    EXPECT_EQ (state, (std::pair<std::int32_t, bool> { 1, true }));
    EXPECT_EQ (paragraphs[0].alignment, 0);
    EXPECT_EQ (paragraphs[1].alignment, 1);
    for (auto& p : paragraphs)
    {
        p.layout (400.0f);
        // The styles ask for red, but each run must carry the green passed to appendStyledText.
        p.paragraph->visit (
            [] (const gfx::para::Paragraph::GlyphRunInfo& run) { EXPECT_EQ (run.colour, 0xff00ff00u); });
    }
    // The newline ending the first text separates the two lines.
    EXPECT_EQ (paragraphs[0].paragraph->lineNumber(), 2u);

    // Empty text decides a new paragraph but adds nothing; the next text reuses it.
    std::pair<std::int32_t, bool> fresh { 0, false };
    std::vector<QWKParagraph> list;
    appendStyledText (fresh, list, 0xff000000, "", style (0, 2));
    ASSERT_EQ (list.size(), 1u);
    EXPECT_TRUE (list[0].isEmpty);
    // Alignment 0 differs from the 2 before it, which would normally open a second paragraph. The
    // last one is still empty, so it is taken over and the list stays at one.
    appendStyledText (fresh, list, 0xff000000, "text", style (0, 0));
    ASSERT_EQ (list.size(), 1u);
    EXPECT_FALSE (list[0].isEmpty);
}

} // namespace test_QWKParagraph
