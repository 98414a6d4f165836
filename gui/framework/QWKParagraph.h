#pragma once

// A cached paragraph for multi-line or wrapped text, and the lists of
// styled paragraphs the diagnostics report is made of.
//
// Life of a paragraph: reset (a builder, empty) -> addText (not empty) ->
// layout (built and laid out at a width) -> drawInRect. addText or reset
// makes it "not laid out" again; layout at the width it already has is free.
// A paragraph is used by one thread at a time: built on one, handed over
// whole (for instance as a shared_ptr to a painter).

#include "platform/gfx/Canvas.h"
#include "platform/gfx/para/Paragraph.h"
#include "platform/gfx/para/ParagraphBuilder.h"
#include "gui/framework/QWKTextStyle.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace juce
{

class QWKParagraph
{
public:
    // No builder, no paragraph, centred, empty.
    QWKParagraph();
    ~QWKParagraph();
    QWKParagraph (QWKParagraph&&) noexcept;
    QWKParagraph& operator= (QWKParagraph&&) noexcept;

    std::unique_ptr<gfx::para::Paragraph> paragraph;
    std::unique_ptr<gfx::para::ParagraphBuilder> builder;
    float layoutWidth = 0.0f;
    bool isLaidOut = false;
    std::int32_t alignment = 1; // 0 left, 1 centre, 2 right
    bool isEmpty = true;
    struct
    {
        float x = 0.0f, y = 0.0f;
    } paintOffset;

    // A new builder on the shared font collection (with the ellipsis "…"
    // when asked: the paragraph is then a one-line label); drops the
    // built paragraph.
    void reset (bool withEllipsis);
    // The text in the role's family, size and colour, with tabular figures.
    // Does nothing without a builder.
    void addText (const std::string& text, const QWKTextStyle& style);
    // Builds and lays out unless empty or already laid out at this width.
    void layout (float width);

    // Aligned in the rectangle (0 start, 1 centre, 2 end on each axis).
    // Nothing without a built paragraph or when empty; throws
    // std::runtime_error "MRVChecked: value not valid" when text was added
    // after the last layout.
    void drawInRect (gfx::Canvas* canvas, int hAlign, int vAlign, const gfx::Rect& rect) const;
    void drawInRect (gfx::Canvas* canvas, int hAlign, int vAlign, gfx::Point topLeft, gfx::Point bottomRight) const;
    // With the top-left corner at the point (plus paintOffset).
    void paint (gfx::Canvas* canvas, float x, float y) const;

    // Both 0 while nothing is laid out.
    float getHeight() const;
    float getLongestLine() const;
};

// Appends text to a list of paragraphs, starting a new paragraph where the
// alignment changes. state: (alignment in use, started). The text is added
// in the style with its colour replaced by `colour`; empty text only
// decides the paragraph.
void appendStyledText (std::pair<std::int32_t, bool>& state, std::vector<QWKParagraph>& paragraphs,
                       std::uint32_t colour, const std::string& text, const QWKTextStyle& style);

} // namespace juce
