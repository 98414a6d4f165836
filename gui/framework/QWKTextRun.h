#pragma once

// Short single-line texts (value texts, button labels, titles, link texts,
// the sketch views' labels): shaped once into a text blob, then drawn as
// often as needed.
//
// Thread rules: a run is shaped on the thread that builds the text (the
// message thread for controls, the render thread for the sketch views) and
// only read afterwards; drawing happens on the render thread. Runs and
// text-data records are handed over whole (a new record replaces the old
// one); nothing in them changes once shaped.

#include "platform/gfx/Canvas.h"
#include "platform/gfx/Font.h"
#include "platform/gfx/Shaper.h"
#include "platform/gfx/TextBlob.h"
#include "gui/framework/QWKTextStyle.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QWKTextRun
{
public:
    // Empty text, role 0, colour 0xff111111, centred, no outline, size 24.
    QWKTextRun();
    explicit QWKTextRun (const juce::QWKTextStyle& style);
    ~QWKTextRun();
    QWKTextRun (const QWKTextRun&);
    QWKTextRun& operator= (const QWKTextRun&);
    QWKTextRun (QWKTextRun&&) noexcept;
    QWKTextRun& operator= (QWKTextRun&&) noexcept;

    std::string text;
    gfx::Font font;
    juce::QWKTextStyle style;
    std::shared_ptr<const gfx::TextBlob> blob; // empty until shaped (and for empty text)
    // After shaping: left = the origin's x, right = left + the advance, top =
    // the origin's y - the largest cap height of the fonts used, bottom =
    // the origin's y (the baseline).
    gfx::Rect bounds;

    // Draws the blob at `position`, or, when the rectangle is not empty,
    // aligned in it: horizontally by the style's alignment, vertically
    // centred on the bounds. The outline (second colour, width = the
    // style's flags) goes under the fill. Returns the bounds moved by the
    // position drawn at.
    gfx::Rect drawInRect (gfx::Canvas* canvas, gfx::Point position, gfx::Point topLeft, gfx::Point bottomRight) const;
};

// Shapes the text into the run with the style's font (falling back to the
// system's fonts for characters it lacks), with tabular figures and
// kerning, or for role 5 narrow figures.
void shapeTextBlob (QWKTextRun& run, std::string text, const juce::QWKTextStyle& style, gfx::Point origin);

// Shapes the text and draws it in the rectangle at once: horizontally by
// the style's alignment; vertically centred, or with vertical mode 2 the
// baseline on the bottom edge.
void drawTextInRect (gfx::Canvas* canvas, const char* utf8, const juce::QWKTextStyle& style, int verticalMode,
                     gfx::Point topLeft, gfx::Point bottomRight);

// The union of the runs' bounds (zero for none).
gfx::Rect unionOfRunBounds (const QWKTextRun* first, const QWKTextRun* end);
inline gfx::Rect unionOfRunBounds (const std::vector<QWKTextRun>& runs)
{
    return unionOfRunBounds (runs.data(), runs.data() + runs.size());
}

// Collects glyph outlines into one path (Font::getPaths' procedure): each
// glyph's outline is added with its matrix moved to its position plus the
// origin, and the position pointer steps to the next glyph's.
struct QWKGlyphOutlineContext
{
    gfx::Path* path = nullptr;
    float originX = 0.0f, originY = 0.0f;
    const gfx::Point* position = nullptr;
};
void appendGlyphOutline (const gfx::Path* glyphPathOrNull, const gfx::Matrix& glyphMatrix, void* context);

// The outline of a whole shaped text (every glyph run of the blob) at the origin.
gfx::Path textBlobOutline (const gfx::TextBlob& blob, gfx::Point origin);

namespace juce
{

// Collects one shaped line into a text blob, with the UTF-8 text and
// clusters relative to each run, and the largest cap height of its fonts.
class QWKSkTextBlobBuilderRunHandler final : public gfx::Shaper::RunHandler
{
public:
    explicit QWKSkTextBlobBuilderRunHandler (const char* utf8Text);
    ~QWKSkTextBlobBuilderRunHandler() override;

    void beginLine() override;
    void runInfo (const RunInfo& info) override;
    void commitRunInfo() override;
    Buffer runBuffer (const RunInfo& info) override;
    void commitRunBuffer (const RunInfo& info) override;
    void commitLine() override;

    std::shared_ptr<const gfx::TextBlob> makeBlob();
    gfx::Point endPoint() const { return pen; }
    float capHeight() const { return largestCapHeight; }

private:
    gfx::Point pen;
    float largestCapHeight = 0.0f;
    gfx::TextBlobBuilder builder;
    const char* text = nullptr;
    std::uint32_t* clusters = nullptr;
    int clusterOffset = 0;
    int glyphCount = 0;
};

// One list of text runs handed from a control to its painter.
struct QWKTextList
{
    QWKTextList() { runs.reserve (1); }

    std::atomic<bool> ready { false };
    float alpha = 1.0f;
    float totalWidth = 0.0f;
    std::vector<QWKTextRun> runs;
    int alignment = 0;
};

// The two lists of a control's text (0: the value, 1: a sketch widget's
// unit). Owned by a shared pointer in the painter's published record and
// replaced whole.
struct QWKTextData
{
    std::array<QWKTextList, 2> lists;

    // Shapes the text at the list's current total width (so runs sit side
    // by side on one baseline at y = 0); returns the new total width. A
    // list index other than 0 or 1 throws std::out_of_range.
    float appendRun (std::size_t list, std::string text, const QWKTextStyle& style);
    // Drops the runs of list 0 (a record whose building failed half-way).
    void clear();
};

} // namespace juce
