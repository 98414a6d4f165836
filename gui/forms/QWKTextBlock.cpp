/*
 * Collects styled runs into a paragraph and passes it to the painter. Text added by appendText
 * does not show until publishParagraph has laid it out and handed it over.
 */
#include "gui/forms/QWKTextBlock.h"

namespace juce
{

void QWKTextBlock::Painter::setParagraph (std::shared_ptr<QWKParagraph>&& p)
{
    paragraph.store (std::move (p));
    p.reset();
}

void QWKTextBlock::Painter::paint (gfx::Canvas* canvas)
{
    if (const auto p = paragraph.load(); p != nullptr && ! p->isEmpty) p->paint (canvas, 0.0f, 0.0f);
}

QWKTextBlock::QWKTextBlock()
    : painter (std::make_shared<Painter>()), textStyle (1, 0xFFFFFFFFu, 0, 0xFF111111u, 0, 14.0f)
{
    painter->scaffold = scaffold.get();
    setPainter (painter);
}

void QWKTextBlock::appendText (std::string text)
{
    if (paragraph == nullptr) paragraph = std::make_shared<QWKParagraph>();
    if (paragraph->builder == nullptr || paragraph->isEmpty) paragraph->reset (false);
    paragraph->addText (text, textStyle);
}

void QWKTextBlock::publishParagraph (float width)
{
    // Without text the painter keeps the paragraph it already has.
    if (paragraph == nullptr || paragraph->isEmpty) return;
    // Layout has to come before the move, which leaves this block's pointer null.
    paragraph->layout (width > 0.0f ? width : (float) getWidth());
    painter->setParagraph (std::move (paragraph));
    scaffold->markDirty();
}

} // namespace juce
