/*
 * Text goes through a builder into a paragraph that is built and laid out once a width is given,
 * and can then be painted repeatedly. isEmpty, isLaidOut and layoutWidth carry the state between
 * calls: addText clears isLaidOut, layout sets it, and drawing and measuring read it. Alignment
 * belongs to the whole paragraph, not to a piece of text, so appendStyledText splits its input
 * into one paragraph per run of equal alignment.
 */
#include "gui/framework/QWKParagraph.h"

#include "gui/framework/QWKTypefaces.h"

#include <stdexcept>

namespace juce
{

QWKParagraph::QWKParagraph() = default;
QWKParagraph::~QWKParagraph() = default;
QWKParagraph::QWKParagraph (QWKParagraph&&) noexcept = default;
QWKParagraph& QWKParagraph::operator= (QWKParagraph&&) noexcept = default;

void QWKParagraph::reset (bool withEllipsis)
{
    gfx::para::ParagraphStyle style;
    if (withEllipsis) style.setEllipsis ("\xe2\x80\xa6"); // …
    builder = gfx::para::ParagraphBuilder::make (style, getSharedFontCollection());
    paragraph.reset();
    // layoutWidth keeps its old value, so this flag is what makes the next layout run even at the
    // same width.
    isLaidOut = false;
    alignment = 1;
    isEmpty = true;
}

void QWKParagraph::addText (const std::string& text, const QWKTextStyle& style)
{
    if (builder == nullptr) return;
    gfx::para::TextStyle textStyle;
    textStyle.setFontFamilies ({ fontRoleFamilyName (style.typefaceId) });
    textStyle.setFontSize (style.size);
    textStyle.setColor (style.colour);
    textStyle.addFontFeature ("tnum", 1);
    builder->pushStyle (textStyle);
    builder->addText (text);
    builder->pop();
    // The last call wins for the whole paragraph: a text with alignment 0 followed by one with 2
    // is laid out entirely to the right.
    alignment = style.alignment;
    isLaidOut = false;
    isEmpty = false;
}

void QWKParagraph::layout (float width)
{
    // The widths are compared exactly, so going from 200 to 200.5 builds again.
    if (isEmpty || (isLaidOut && layoutWidth == width) || builder == nullptr) return;
    layoutWidth = width;
    isLaidOut = true;
    paragraph = builder->build();
    switch (alignment)
    {
        case 1: paragraph->setTextAlign (gfx::para::TextAlign::center); break;
        case 2: paragraph->setTextAlign (gfx::para::TextAlign::right); break;
        default: paragraph->setTextAlign (gfx::para::TextAlign::left); break;
    }
    paragraph->layout (width);
}

void QWKParagraph::drawInRect (gfx::Canvas* canvas, int hAlign, int vAlign, const gfx::Rect& rect) const
{
    // This test comes before the throw, so text that was never laid out draws nothing. The throw
    // needs a paragraph left from an earlier layout, which addText does not drop.
    if (paragraph == nullptr || isEmpty) return;
    if (! isLaidOut) throw std::runtime_error ("MRVChecked: value not valid");
    const float height = paragraph->getHeight();
    // hAlign places the box of layoutWidth, while the text's own alignment acts inside it. With a
    // rect from 0 to 300 and a layoutWidth of 200, x is 0, 50 or 100 for start, centre and end.
    const float x = hAlign == 0   ? rect.left
                    : hAlign == 2 ? rect.right - layoutWidth
                                  : rect.left + (rect.width() - layoutWidth) / 2.0f;
    const float y = vAlign == 0   ? rect.top
                    : vAlign == 2 ? rect.bottom - height
                                  : rect.top + (rect.height() - height) / 2.0f;
    paragraph->paint (canvas, x + paintOffset.x, y + paintOffset.y);
}

void QWKParagraph::drawInRect (gfx::Canvas* canvas, int hAlign, int vAlign, gfx::Point topLeft,
                               gfx::Point bottomRight) const
{
    drawInRect (canvas, hAlign, vAlign, gfx::Rect::fromLTRB (topLeft.x, topLeft.y, bottomRight.x, bottomRight.y));
}

void QWKParagraph::paint (gfx::Canvas* canvas, float x, float y) const
{
    if (paragraph != nullptr && ! isEmpty && isLaidOut) paragraph->paint (canvas, x + paintOffset.x, y + paintOffset.y);
}

float QWKParagraph::getHeight() const { return paragraph != nullptr && isLaidOut ? paragraph->getHeight() : 0.0f; }

float QWKParagraph::getLongestLine() const
{
    return paragraph != nullptr && isLaidOut ? paragraph->getLongestLine() : 0.0f;
}

void appendStyledText (std::pair<std::int32_t, bool>& state, std::vector<QWKParagraph>& paragraphs,
                       std::uint32_t colour, const std::string& text, const QWKTextStyle& style)
{
    if (! state.second || state.first != style.alignment)
    {
        // A trailing paragraph that is still empty is reused, so alignment changes made by empty
        // texts leave no blank paragraphs behind.
        if (paragraphs.empty() || ! paragraphs.back().isEmpty) paragraphs.emplace_back();
        // Without a builder addText would drop the text silently.
        if (paragraphs.back().builder == nullptr) paragraphs.back().reset (false);
    }
    if (! text.empty())
    {
        QWKTextStyle coloured = style;
        coloured.colour = colour;
        paragraphs.back().addText (text, coloured);
    }
    state.first = style.alignment;
    state.second = true;
}

} // namespace juce
