// Paragraphs: line breaking against widths measured with HarfBuzz directly,
// the one-line label with its ellipsis, line limits, alignment offsets,
// boxes and hit positions agreeing, visual order against ICU, word
// boundaries, metrics, painting, and where typefaces come from.
#include "tests/platform/gfx/GfxTestSupport.h"
#include "tests/platform/gfx/TextTestSupport.h"

#include "platform/gfx/FontMgr.h"
#include "platform/gfx/detail/Utf.h"
#include "platform/gfx/para/FontCollection.h"
#include "platform/gfx/para/Paragraph.h"
#include "platform/gfx/para/ParagraphBuilder.h"

#include <gtest/gtest.h>
#include <hb.h>
#include <unicode/ubidi.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace gfx;
using namespace gfx::para;

namespace
{

// Both the styles and harfBuzzWidth use this size; the expected widths only hold while the two
// agree.
constexpr float textSize = 20.0f;

// The static is filled by the lambda on the first call, so the tests that use this share one
// collection and must not alter it.
std::shared_ptr<FontCollection> collection()
{
    static const std::shared_ptr<FontCollection> fonts = [] {
        auto provider = std::make_shared<TypefaceFontProvider>();
        // Inter goes in under the name "Text". Styles ask for that name, while the typeface itself
        // goes on reporting "Inter" as its family.
        provider->registerTypeface (texttest::inter(), "Text");
        provider->registerTypeface (texttest::numbers(), "Numbers");
        auto c = std::make_shared<FontCollection>();
        c->setAssetFontManager (provider);
        c->setDefaultFontManager (FontMgr::refDefault());
        return c;
    }();
    return fonts;
}

// The family must be a name registered in collection(), or the text is set in the default family
// and no longer matches the HarfBuzz widths.
TextStyle textStyle (const char* family = "Text", Color colour = colors::black)
{
    TextStyle s;
    s.setFontFamilies ({ family });
    s.setFontSize (textSize);
    s.setColor (colour);
    return s;
}

// Builds and lays out in one step, so the result can be queried at once. The default width of 1000
// is meant to leave short texts unwrapped.
std::unique_ptr<Paragraph> make (const std::string& text, ParagraphStyle style = {}, float width = 1000.0f)
{
    // A style that names no family gets the test font; one that sets its own text style, such as
    // the red one in the painting test, keeps it.
    if (style.getTextStyle().getFontFamilies().empty()) style.setTextStyle (textStyle());
    auto builder = ParagraphBuilder::make (style, collection());
    builder->addText (text);
    auto p = builder->build();
    p->layout (width);
    return p;
}

// The advance of the text shaped by HarfBuzz on its own, Inter at textSize.
float harfBuzzWidth (const std::string& text)
{
    // No variations are set on the font, so this measures the default instance of the variable
    // Inter file.
    hb_blob_t* blob = hb_blob_create_from_file (texttest::fontPath ("Inter.var.ttf").c_str());
    hb_face_t* face = hb_face_create (blob, 0);
    hb_font_t* font = hb_font_create (face);
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf8 (buffer, text.data(), static_cast<int> (text.size()), 0, -1);
    // Shaping needs a direction and a script; this fills them in from the characters in the
    // buffer.
    hb_buffer_guess_segment_properties (buffer);
    hb_shape (font, buffer, nullptr, 0);
    unsigned count = 0;
    // The positions belong to the buffer, so the sum has to be finished before the buffer is
    // destroyed.
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions (buffer, &count);
    long double sum = 0;
    for (unsigned i = 0; i < count; ++i)
        sum += pos[i].x_advance;
    // No scale was set on the font, so advances come in font units. Dividing by the units per em
    // and multiplying by textSize gives pixels: with 2000 units per em, an advance of 1000 would
    // be 10 pixels at size 20.
    const double upem = hb_face_get_upem (face);
    hb_buffer_destroy (buffer);
    hb_font_destroy (font);
    hb_face_destroy (face);
    hb_blob_destroy (blob);
    return static_cast<float> (sum * textSize / upem);
}

// Takes the height of a one-line paragraph as the unit, so that line counts can be checked against
// heights without fixed font metrics.
float singleLineHeight()
{
    const auto p = make ("Hx");
    return p->getHeight();
}

} // namespace

TEST (Paragraph, LineCountAtAWidth)
{
    const std::string text = "aaaa aaaa aaaa aaaa";
    // Half a pixel on either side of a measured width decides the break. Room for three words
    // gives lines of 3 + 1, room for two gives 2 + 2, and half a pixel less than two words leaves
    // one word on each of four lines.
    const struct
    {
        float width;
        std::size_t lines;
    } cases[] = {
        { harfBuzzWidth (text) + 0.5f, 1 },        { harfBuzzWidth ("aaaa aaaa aaaa") + 0.5f, 2 },
        { harfBuzzWidth ("aaaa aaaa") + 0.5f, 2 }, { harfBuzzWidth ("aaaa aaaa") - 0.5f, 4 },
        { harfBuzzWidth ("aaaa") + 0.5f, 4 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        const auto p = make (text, {}, c.width);
        EXPECT_EQ (p->lineNumber(), c.lines);
        // A wrapped line ends in a space wider than the half pixel to spare, so this holds only
        // because trailing spaces are left out of the line's length.
        EXPECT_LE (p->getLongestLine(), c.width);
        EXPECT_NEAR (p->getHeight(), c.lines * singleLineHeight(), 1e-3);
        EXPECT_FALSE (p->didExceedMaxLines());
    }

    // A word wider than the line is cut between letters; every line but
    // the last is as full as it can be.
    const auto narrow = make ("abcdefghij", {}, harfBuzzWidth ("abcd") + 0.1f);
    // Four letters fill the first line and the other six take two more. The extra 0.1 in the width
    // keeps rounding from pushing the d down a line.
    EXPECT_EQ (narrow->lineNumber(), 3u);
    EXPECT_NEAR (narrow->getLineMetrics()[0].width, harfBuzzWidth ("abcd"), 0.05f);

    // Line separators end lines; one at the very end opens an empty line.
    EXPECT_EQ (make ("one\ntwo")->lineNumber(), 2u);
    // The pair of carriage return and line feed is one separator; counted as two it would give
    // three lines, as the doubled line feed below does.
    EXPECT_EQ (make ("one\r\ntwo")->lineNumber(), 2u);
    EXPECT_EQ (make ("one\n\ntwo")->lineNumber(), 3u);
    EXPECT_EQ (make ("one\n")->lineNumber(), 2u);
    // Marks a line ended by a separator in the text rather than by lack of room.
    EXPECT_TRUE (make ("one\ntwo")->getLineMetrics()[0].hardBreak);

    // Intrinsic widths: the longest word, the longest unbroken line.
    const auto p = make ("aaaa bbbbbbbb cc\ndd");
    // The minimum is the width below which a word would have to be cut. The maximum ignores "dd"
    // because the separator puts it on a line of its own.
    EXPECT_NEAR (p->getMinIntrinsicWidth(), harfBuzzWidth ("bbbbbbbb"), 0.05f);
    EXPECT_NEAR (p->getMaxIntrinsicWidth(), harfBuzzWidth ("aaaa bbbbbbbb cc"), 0.05f);
}

// With an ellipsis and no line limit the paragraph is a one-line label.
TEST (Paragraph, EllipsisedLabel)
{
    // No setMaxLines here: the ellipsis alone has to bring about the single line.
    ParagraphStyle style;
    style.setEllipsis ("\xe2\x80\xa6"); // …
    const std::string text = "The quick brown fox jumps over the lazy dog";
    const GlyphID ellipsisGlyph = texttest::inter()->unicharToGlyph (0x2026);
    // Glyph 0 stands for a missing character. Without a real ellipsis in Inter, the glyph
    // comparison below would prove nothing.
    ASSERT_NE (ellipsisGlyph, 0);
    // Each width is too small for the whole sentence, so truncation has to happen in every round.
    for (const float width : { 40.0f, 77.0f, 150.0f, 301.0f })
    {
        SCOPED_TRACE (width);
        const auto p = make (text, style, width);
        EXPECT_EQ (p->lineNumber(), 1u);
        EXPECT_TRUE (p->didExceedMaxLines());
        EXPECT_LE (p->getLongestLine(), width);
        // Finds the glyph furthest to the right by position instead of trusting the order of the
        // runs. The comparison is >=, so a glyph at x = 0 counts and the later of two glyphs at
        // the same place wins.
        float rightmost = 0.0f;
        bool lastIsEllipsis = false;
        GlyphID lastGlyph = 0;
        p->visit ([&] (const Paragraph::GlyphRunInfo& run) {
            for (int g = 0; g < run.count; ++g)
                if (run.origin.x + run.positions[g].x >= rightmost)
                {
                    rightmost = run.origin.x + run.positions[g].x;
                    lastIsEllipsis = run.isEllipsis;
                    lastGlyph = run.glyphs[g];
                }
        });
        EXPECT_TRUE (lastIsEllipsis);
        EXPECT_EQ (lastGlyph, ellipsisGlyph);
        // More room shows more text (the label fills the width it has).
        EXPECT_GT (p->getLongestLine(), width - harfBuzzWidth ("Www\xe2\x80\xa6"));
    }
    const auto fits = make (text, style, 1000.0f);
    EXPECT_FALSE (fits->didExceedMaxLines());
    // When the text fits, no run may be flagged as an ellipsis, and the width below must be that
    // of the bare text.
    fits->visit ([] (const Paragraph::GlyphRunInfo& run) { EXPECT_FALSE (run.isEllipsis); });
    EXPECT_NEAR (fits->getLongestLine(), harfBuzzWidth (text), 0.05f);

    // A second line is never shown: the text stops at the separator.
    const auto twoLines = make ("First\nSecond", style, 1000.0f);
    EXPECT_EQ (twoLines->lineNumber(), 1u);
    // The ellipsis appears although "First" leaves plenty of room: dropping the second line is
    // itself a truncation and has to be shown.
    EXPECT_NEAR (twoLines->getLongestLine(), harfBuzzWidth ("First\xe2\x80\xa6"), 0.05f);
}

TEST (Paragraph, LineLimit)
{
    const std::string text = "one two three four five six seven";
    // One pixel more than "one two" makes the seven words need more than the two lines allowed.
    const float width = harfBuzzWidth ("one two") + 1.0f;
    ParagraphStyle limited;
    limited.setMaxLines (2);
    const auto cut = make (text, limited, width);
    EXPECT_EQ (cut->lineNumber(), 2u);
    // Without an ellipsis the surplus text just disappears, and this flag is the only sign of it
    // checked here.
    EXPECT_TRUE (cut->didExceedMaxLines());

    limited.setEllipsis ("\xe2\x80\xa6");
    const auto ellipsised = make (text, limited, width);
    EXPECT_EQ (ellipsised->lineNumber(), 2u);
    int ellipsisRuns = 0;
    ellipsised->visit ([&] (const Paragraph::GlyphRunInfo& run) {
        if (run.isEllipsis)
        {
            ++ellipsisRuns;
            EXPECT_EQ (run.line, 1u);
        }
    });
    EXPECT_EQ (ellipsisRuns, 1);
    // The ellipsis has to fit in the same width, so text gives way to it instead of the line
    // growing.
    EXPECT_LE (ellipsised->getLongestLine(), width);

    // The style still has both its limit and its ellipsis, but the text needs one line of two, so
    // neither takes effect.
    const auto roomy = make ("one two", limited, width);
    EXPECT_FALSE (roomy->didExceedMaxLines());
}

// Left, centre and right: the text's box starts at 0, at half the free
// room, at all of it; changing the alignment after layout re-aligns.
TEST (Paragraph, AlignmentOffsets)
{
    const std::string text = "Hello";
    const float w = harfBuzzWidth (text), width = 300.0f;
    // The start and end alignments depend on the paragraph direction: start is the left edge for
    // left-to-right and the right edge for right-to-left. Justify stays at 0 with its natural
    // width, as a single last line is not stretched.
    const struct
    {
        TextAlign align;
        TextDirection direction;
        float left;
    } cases[] = {
        { TextAlign::left, TextDirection::ltr, 0.0f },       { TextAlign::center, TextDirection::ltr, (width - w) / 2 },
        { TextAlign::right, TextDirection::ltr, width - w }, { TextAlign::start, TextDirection::ltr, 0.0f },
        { TextAlign::end, TextDirection::ltr, width - w },   { TextAlign::start, TextDirection::rtl, width - w },
        { TextAlign::justify, TextDirection::ltr, 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (static_cast<int> (c.align));
        ParagraphStyle style;
        style.setTextAlign (c.align);
        style.setTextDirection (c.direction);
        const auto p = make (text, style, width);
        const auto boxes = p->getRectsForRange (0, text.size(), RectHeightStyle::tight, RectWidthStyle::tight);
        ASSERT_EQ (boxes.size(), 1u);
        EXPECT_NEAR (boxes[0].rect.left, c.left, 0.05f);
        EXPECT_NEAR (boxes[0].rect.width(), w, 0.05f);
        // The length of the line is that of its text; alignment moves the line without changing
        // it.
        EXPECT_NEAR (p->getLongestLine(), w, 0.05f);
    }
    const auto p = make (text, {}, width);
    p->setTextAlign (TextAlign::right);
    // There is no second call to layout: the boxes have to follow setTextAlign by themselves.
    EXPECT_NEAR (p->getRectsForRange (0, 5, RectHeightStyle::tight, RectWidthStyle::tight)[0].rect.right, width, 0.05f);

    // Trailing spaces hang: they move nothing.
    ParagraphStyle centred;
    centred.setTextAlign (TextAlign::center);
    const auto spaced = make ("Hello   ", centred, width);
    // The range covers only "Hello". If the three spaces counted, centring would move it left by
    // half their width.
    EXPECT_NEAR (spaced->getRectsForRange (0, 5, RectHeightStyle::tight, RectWidthStyle::tight)[0].rect.left,
                 (width - w) / 2, 0.05f);
}

// For every character: a point in the left quarter of its box gives the
// position before it, one in the right quarter the position after it
// (mirrored for right-to-left characters); and the boxes of a range are the
// characters' boxes joined.
TEST (Paragraph, BoxesAndPositionsAgree)
{
    const char* texts[] = {
        "Hello, world",
        "abc \xd7\x90\xd7\x91\xd7\x92 def",        // abc אבג def
        "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d 123 ok", // שלום 123 ok
        "two\nlines here",
        "fi fl office",
    };
    for (const char* text : texts)
    {
        SCOPED_TRACE (text);
        // The width of 150 is narrow enough that longer texts may wrap, so positions are also
        // tried on lines below the first.
        const auto p = make (text, {}, 150.0f);
        const std::size_t n = p->codePointCount();
        float total = 0.0f;
        for (std::size_t i = 0; i < n; ++i)
        {
            // The range is half open and counted in code points, so i to i + 1 is one character
            // even where its UTF-8 form takes several bytes.
            const auto boxes = p->getRectsForRange (i, i + 1, RectHeightStyle::max, RectWidthStyle::tight);
            if (boxes.empty() || boxes[0].rect.width() <= 0.0f) continue; // a line separator
            ASSERT_EQ (boxes.size(), 1u);
            const Rect& r = boxes[0].rect;
            total += r.width();
            // The height picks the line and x the place within it, so the middle of the box keeps
            // the query on the character's own line.
            const float y = r.centreY();
            const bool rtl = boxes[0].direction == TextDirection::rtl;
            // For a left-to-right character 2 with a box from 20 to 30, x = 22.5 gives position 2
            // and x = 27.5 gives 3. For a right-to-left one the answers are 3 and 2.
            const auto nearLeft = p->getGlyphPositionAtCoordinate (r.left + r.width() * 0.25f, y);
            const auto nearRight = p->getGlyphPositionAtCoordinate (r.right - r.width() * 0.25f, y);
            EXPECT_EQ (nearLeft.position, rtl ? i + 1 : i) << i;
            EXPECT_EQ (nearRight.position, rtl ? i : i + 1) << i;
            // Affinity tells which neighbour a position belongs to. The left side of a
            // right-to-left character is its end, so the position after it leans upstream, back to
            // that character.
            EXPECT_EQ (nearLeft.affinity, rtl ? Affinity::upstream : Affinity::downstream);
        }
        float joined = 0.0f;
        for (const auto& b : p->getRectsForRange (0, n, RectHeightStyle::max, RectWidthStyle::tight))
            joined += b.rect.width();
        // Joining may merge neighbouring boxes but must neither lose nor add width. Separators
        // were skipped above, so they add nothing to the total.
        EXPECT_NEAR (joined, total, 0.01f);
    }

    // Far outside the text: the nearest end of the nearest line.
    const auto p = make ("abc", {}, 200.0f);
    EXPECT_EQ (p->getGlyphPositionAtCoordinate (-50, 5).position, 0u);
    EXPECT_EQ (p->getGlyphPositionAtCoordinate (500, 5).position, 3u);
    EXPECT_EQ (p->getGlyphPositionAtCoordinate (500, 500).position, 3u);
    // With no lines to search, the answer is position 0.
    EXPECT_EQ (make ("")->getGlyphPositionAtCoordinate (10, 10).position, 0u);

    // A base letter and its combining mark are one caret stop.
    const auto combined = make ("e\xcc\x81tude", {}, 200.0f); // e + U+0301
    // Code points 0 and 1 are the letter and its accent, and together they have one box.
    const auto box = combined->getRectsForRange (0, 2, RectHeightStyle::max, RectWidthStyle::tight);
    ASSERT_EQ (box.size(), 1u);
    // Walks across the box in half-pixel steps. Position 1 would put the caret between the letter
    // and its accent.
    for (float x = box[0].rect.left; x < box[0].rect.right; x += 0.5f)
        EXPECT_NE (combined->getGlyphPositionAtCoordinate (x, 5).position, 1u);
}

// Characters come out left to right in the order of ICU's visual map.
TEST (Paragraph, RightToLeftRunsInIcuVisualOrder)
{
    // In the first text the Hebrew letters are 4 to 6. With a left-to-right base the visual order
    // is 0 1 2 3 6 5 4 7 8 9 10; with a right-to-left base it is 8 9 10 7 6 5 4 3 0 1 2.
    const struct
    {
        const char* text;
        TextDirection direction;
    } cases[] = {
        { "abc \xd7\x90\xd7\x91\xd7\x92 def", TextDirection::ltr },
        { "abc \xd7\x90\xd7\x91\xd7\x92 def", TextDirection::rtl },
        { "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d (12) world", TextDirection::rtl },
        { "1. \xd7\x90\xd7\x91 - \xd7\x92\xd7\x93!", TextDirection::ltr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        ParagraphStyle style;
        style.setTextDirection (c.direction);
        // The text must stay on one line, because the ICU map below orders the whole text as a
        // single line.
        const auto p = make (c.text, style, 1000.0f);
        // ICU counts in UTF-16 units and the paragraph in code points; the decoded text holds both
        // and converts between them.
        detail::DecodedText decoded;
        decoded.decode (c.text, std::char_traits<char>::length (c.text));

        // The left edge comes first in the pair, so sorting puts the characters in visual order
        // and the index goes along with it.
        std::vector<std::pair<float, std::size_t>> lefts;
        for (std::size_t i = 0; i < decoded.size(); ++i)
        {
            const auto boxes = p->getRectsForRange (i, i + 1, RectHeightStyle::tight, RectWidthStyle::tight);
            ASSERT_EQ (boxes.size(), 1u);
            lefts.emplace_back (boxes[0].rect.left, i);
        }
        std::sort (lefts.begin(), lefts.end());
        std::vector<std::size_t> ours;
        for (const auto& l : lefts)
            ours.push_back (l.second);

        // ICU calls do nothing once the error code holds a failure, so a single check after the
        // last call covers them.
        UErrorCode error = U_ZERO_ERROR;
        // The bidi object refers to the UTF-16 text without copying it, so decoded has to outlive
        // it. It is closed before the assertion, which would otherwise leak it on an early return.
        UBiDi* bidi = ubidi_open();
        ubidi_setPara (bidi, reinterpret_cast<const UChar*> (decoded.utf16.data()),
                       static_cast<int32_t> (decoded.utf16.size()), c.direction == TextDirection::rtl ? 1 : 0, nullptr,
                       &error);
        // Entry v of the map is the logical index shown at visual place v. These texts have no
        // surrogate pairs, so there is one entry for each code point.
        std::vector<int32_t> map (decoded.utf16.size());
        ubidi_getVisualMap (bidi, map.data(), &error);
        ubidi_close (bidi);
        ASSERT_TRUE (U_SUCCESS (error));
        std::vector<std::size_t> icu;
        for (const int32_t logical : map)
            icu.push_back (decoded.codePointOfUtf16 (static_cast<std::size_t> (logical)));
        EXPECT_EQ (ours, icu);
    }
}

TEST (Paragraph, WordBoundaries)
{
    const auto p = make ("hello world, again");
    // Ranges are half open, and an offset on a boundary belongs to what follows it: 5 gives the
    // space (5 to 6), not "hello". Spaces and punctuation count as words of their own.
    const struct
    {
        std::size_t offset;
        TextRange word;
    } cases[] = {
        { 0, { 0, 5 } },
        { 2, { 0, 5 } },
        { 5, { 5, 6 } },
        { 6, { 6, 11 } },
        { 10, { 6, 11 } },
        { 11, { 11, 12 } },
        { 13, { 13, 18 } },
        // At (or past) the end: the last word, which a double click after the text selects.
        { 18, { 13, 18 } },
        { 40, { 13, 18 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (p->getWordBoundary (c.offset), c.word) << c.offset;
}

TEST (Paragraph, EmptyParagraph)
{
    const auto p = make ("");
    // Empty text has no line at all, unlike "one\n", whose empty last line does count.
    EXPECT_EQ (p->lineNumber(), 0u);
    EXPECT_EQ (p->getHeight(), 0.0f);
    EXPECT_EQ (p->getLongestLine(), 0.0f);
    // The range runs past the end of the text; that yields no boxes rather than an error.
    EXPECT_TRUE (p->getRectsForRange (0, 5, RectHeightStyle::max, RectWidthStyle::tight).empty());
    EXPECT_EQ (p->getWordBoundary (3), (TextRange { 0, 0 }));
}

TEST (Paragraph, PaintsItsGlyphsInTheirBoxesInTheStyleColour)
{
    ParagraphStyle style;
    style.setTextStyle (textStyle ("Text", 0xFFFF0000u));
    // At 80 wide the text breaks after "Hello", so the painting of a second line is checked as
    // well.
    const auto p = make ("Hello there", style, 80.0f);
    ASSERT_EQ (p->lineNumber(), 2u);
    // The paragraph is painted from x = 10 to 90 at most, which leaves a margin where stray paint
    // would be seen.
    auto surface = gfxtest::makeSurface (120, 80);
    p->paint (surface->canvas(), 10.0f, 5.0f);

    const auto boxes = p->getRectsForRange (0, p->codePointCount(), RectHeightStyle::max, RectWidthStyle::tight);
    long inside = 0, outside = 0;
    std::uint32_t reddest = 0;
    for (int y = 0; y < surface->height(); ++y)
        for (int x = 0; x < surface->width(); ++x)
        {
            // Untouched pixels have to be fully transparent, so whatever has some alpha was
            // painted by the paragraph.
            if (gfxtest::alphaAt (*surface, x, y) == 0) continue;
            bool in = false;
            // Boxes are in paragraph coordinates, so they move by the same (10, 5) as the
            // painting. The extra pixel on each side allows for antialiased edges.
            for (const auto& b : boxes)
                in = in
                     || b.rect.offset (10.0f, 5.0f)
                            .outset (1.0f, 1.0f)
                            .contains (static_cast<float> (x), static_cast<float> (y));
            (in ? inside : outside) += 1;
            // Pixels compare as whole numbers with alpha in the top byte, so a fully covered pixel
            // wins. Green or blue mixed into opaque red would give a larger number and fail the
            // check.
            reddest = std::max (reddest, surface->pixel (x, y));
        }
    // Without a lower bound, a paragraph that paints nothing would pass the check for stray
    // pixels.
    EXPECT_GT (inside, 50);
    EXPECT_EQ (outside, 0);
    EXPECT_EQ (reddest, 0xFFFF0000u);
}

// Styled runs: features of a style apply to its text only.
TEST (Paragraph, StylesAndFeatures)
{
    // The base style names no family, so the fonts come from the pushed styles alone.
    auto builder = ParagraphBuilder::make ({}, collection());
    TextStyle proportional = textStyle ("Numbers");
    // The second style is a copy that differs by one feature, so a difference in spacing can only
    // come from "tnum".
    TextStyle tabular = proportional;
    tabular.addFontFeature ("tnum", 1);
    builder->pushStyle (proportional);
    builder->addText ("0111");
    builder->pop();
    builder->pushStyle (tabular);
    builder->addText ("0111");
    builder->pop();
    auto p = builder->build();
    p->layout (1000.0f);
    // Glyph positions in text order: 0 to 3 are the proportional digits and 4 to 7 the tabular
    // ones.
    std::vector<float> x;
    p->visit ([&] (const Paragraph::GlyphRunInfo& run) {
        for (int g = 0; g < run.count; ++g)
            x.push_back (run.origin.x + run.positions[g].x);
    });
    ASSERT_EQ (x.size(), 8u);
    // The distance between neighbouring glyphs is the advance of the first: x[2] - x[1] is a
    // proportional 1, x[6] - x[5] a tabular 1 and x[5] - x[4] a tabular 0. Tabular digits must
    // share one width.
    const float proportionalOne = x[2] - x[1], tabularOne = x[6] - x[5], tabularZero = x[5] - x[4];
    EXPECT_LT (proportionalOne, tabularOne - 1.0f);
    EXPECT_FLOAT_EQ (tabularOne, tabularZero);

    // The builder builds again from the same text.
    auto again = builder->build();
    again->layout (1000.0f);
    EXPECT_FLOAT_EQ (again->getLongestLine(), p->getLongestLine());
    // Both pushed styles were popped, so the base style is on top again, with its empty family
    // list.
    EXPECT_EQ (builder->peekStyle().getFontFamilies(), std::vector<std::string> {});
}

// Families: registered ones by name, unknown ones the default family, and
// characters no family has from the system's fallback.
TEST (FontCollection, FindsFamiliesAndFallsBack)
{
    const auto fonts = collection();
    // Asks in lower case for the family registered as "Text": names match regardless of case.
    const auto text = fonts->findTypefaces ({ "text" }, {});
    ASSERT_EQ (text.size(), 1u);
    EXPECT_EQ (text[0]->familyName(), "Inter");

    const auto unknown = fonts->findTypefaces ({ "NoSuchFamilyAnywhere" }, {});
    ASSERT_EQ (unknown.size(), 1u);
    // Compares addresses, not names: the fallback has to be the very typeface the default manager
    // gives when asked for no family.
    EXPECT_EQ (unknown[0].get(), FontMgr::refDefault()->matchFamilyStyle (nullptr, {}).get());

    const auto tick = fonts->defaultFallback (0x2714, {}, "en");
    // This needs a font on the system that has the tick; on a machine without one the test stops
    // here.
    ASSERT_NE (tick, nullptr);
    EXPECT_NE (tick->unicharToGlyph (0x2714), 0);

    // In a paragraph the tick comes from that fallback.
    const auto p = make ("a\xe2\x9c\x94"
                         "b");
    // The literal above is in two pieces because b is a hex digit and would otherwise be read as
    // part of the escape before it.
    std::vector<std::string> families;
    p->visit ([&] (const Paragraph::GlyphRunInfo& run) { families.push_back (run.font.typeface()->familyName()); });
    // A run has one font, so the tick splits the text into three runs, and the text after it
    // returns to Inter.
    ASSERT_EQ (families.size(), 3u);
    EXPECT_EQ (families[0], "Inter");
    EXPECT_EQ (families[1], tick->familyName());
    EXPECT_EQ (families[2], "Inter");

    auto provider = std::make_shared<TypefaceFontProvider>();
    // Without a name the typeface is registered under its own family name. The result is the
    // number of faces in that family, so the bold clone makes it 2 while there is still one
    // family.
    EXPECT_EQ (provider->registerTypeface (texttest::inter()), 1);
    EXPECT_EQ (
        provider->registerTypeface (texttest::inter()->makeClone ({ { fourCharTag ('w', 'g', 'h', 't'), 700 } })), 2);
    EXPECT_EQ (provider->countFamilies(), 1);
    EXPECT_EQ (provider->matchFamilyStyle ("Inter", FontStyle::bold())->fontStyle().weight, 700);
    EXPECT_EQ (provider->matchFamilyStyle ("Inter", FontStyle::normal())->fontStyle().weight, 400);
    // The provider has no default family, so asking for none gives null, whereas the default
    // manager above does supply a typeface.
    EXPECT_EQ (provider->matchFamilyStyle (nullptr, {}), nullptr);
}
