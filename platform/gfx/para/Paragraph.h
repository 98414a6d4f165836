#pragma once

// A laid-out paragraph: styled text broken into lines at a width, aligned,
// measured, painted, and asked where things are.
//
// Positions and ranges count code points of the paragraph's text (what a
// text editor counts), never bytes or UTF-16 units.
//
// Layout: the text is shaped once when the paragraph is built (runs cut by
// style, font, BiDi level and script; fallback fonts for characters the
// style's families lack), then layout(width) breaks it into lines at ICU's
// line-break opportunities (a word wider than the width is broken between
// graphemes), orders each line's runs visually (ICU BiDi), and aligns the
// lines. Spaces at the end of a line hang past it: they are placed (a caret
// after them moves) but count neither for alignment nor for the longest
// line. A line's height is the largest ascent + descent + line gap of the
// fonts on it.
//
// A paragraph is used by one thread at a time; it may be built on one
// thread and handed whole to another that paints it.

#include "platform/gfx/Canvas.h"
#include "platform/gfx/Font.h"
#include "platform/gfx/para/ParagraphStyle.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace gfx::para
{

class FontCollection;
struct ParagraphData;

enum class RectHeightStyle
{
    tight, // the run's font ascent to descent
    max    // the line's top to bottom
};

enum class RectWidthStyle
{
    tight,
    max // boxes as tight; kept for callers that ask
};

struct TextBox
{
    Rect rect;
    TextDirection direction = TextDirection::ltr;
};

enum class Affinity
{
    upstream,  // the position belongs to the character before it
    downstream // ... to the character after it
};

struct PositionWithAffinity
{
    std::size_t position = 0;
    Affinity affinity = Affinity::downstream;
};

struct TextRange
{
    std::size_t start = 0;
    std::size_t end = 0;
    std::size_t width() const { return end - start; }
    friend bool operator== (const TextRange& a, const TextRange& b) { return a.start == b.start && a.end == b.end; }
};

struct LineMetrics
{
    std::size_t startIndex = 0;
    std::size_t endIndex = 0; // after trailing spaces, before a line separator
    std::size_t endExcludingWhitespaces = 0;
    std::size_t endIncludingNewline = 0;
    bool hardBreak = false;
    float ascent = 0.0f; // positive
    float descent = 0.0f;
    float height = 0.0f;
    float width = 0.0f;    // without trailing spaces
    float left = 0.0f;     // alignment offset
    float baseline = 0.0f; // from the paragraph's top
    std::size_t lineNumber = 0;
};

class Paragraph
{
public:
    ~Paragraph();
    Paragraph (const Paragraph&) = delete;
    Paragraph& operator= (const Paragraph&) = delete;

    void layout (float width);
    // Paints the laid-out lines with the paragraph's top-left at (x, y).
    void paint (Canvas* canvas, float x, float y) const;

    float getMaxWidth() const;
    float getHeight() const;
    float getMinIntrinsicWidth() const;
    float getMaxIntrinsicWidth() const;
    float getAlphabeticBaseline() const;
    float getLongestLine() const;
    bool didExceedMaxLines() const;
    std::size_t lineNumber() const;
    std::vector<LineMetrics> getLineMetrics() const;

    // Changes the alignment (lines are re-aligned at once when laid out).
    void setTextAlign (TextAlign align);

    // Boxes of the code points [start, end) in visual order, one per run
    // piece on each line (adjacent pieces of one direction merged).
    std::vector<TextBox> getRectsForRange (std::size_t start, std::size_t end, RectHeightStyle heightStyle,
                                           RectWidthStyle widthStyle) const;
    // The caret position nearest to the point (relative to the top-left).
    PositionWithAffinity getGlyphPositionAtCoordinate (float dx, float dy) const;
    // The word (or run of spaces or punctuation) at the code point; an
    // offset at or past the end gives the last one.
    TextRange getWordBoundary (std::size_t offset) const;

    std::size_t codePointCount() const;

    // The glyph runs as painted, line by line in visual order.
    struct GlyphRunInfo
    {
        std::size_t line;
        const Font& font;
        Point origin; // of the line's baseline start, from the paragraph's top-left
        int count;
        const GlyphID* glyphs;
        const Point* positions; // relative to origin
        bool isEllipsis;
        Color colour;
    };
    void visit (const std::function<void (const GlyphRunInfo&)>& visitor) const;

private:
    friend class ParagraphBuilder;
    explicit Paragraph (std::unique_ptr<ParagraphData> data);
    std::unique_ptr<ParagraphData> d;
};

} // namespace gfx::para
