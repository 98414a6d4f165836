#pragma once

// A block of text of several styled runs (a form's title or message),
// wrapped to the block's width.
//
// The owner appends runs (changing textStyle between calls to mix styles),
// lays the paragraph out and moves it into the painter, which draws it at
// the block's top-left on the render thread. The hand-over is a move: the
// block lets go of the paragraph, so a later appendText starts a new one
// and never changes text the render thread is drawing.

#include "gui/framework/QWKComponent.h"
#include "gui/framework/QWKParagraph.h"
#include "gui/framework/QWKTextStyle.h"

#include <atomic>
#include <memory>
#include <string>

namespace juce
{

class QWKTextBlock : public QWKComponent
{
public:
    class Painter : public QWKSkiaComponent::PainterBase
    {
    public:
        // Stores the paragraph (atomically) and empties the argument.
        void setParagraph (std::shared_ptr<QWKParagraph>&& p);
        std::shared_ptr<QWKParagraph> loadParagraph() const { return paragraph.load(); }
        // Draws the paragraph at (0, 0) when it holds text.
        void paint (gfx::Canvas* canvas) override;

    private:
        std::atomic<std::shared_ptr<QWKParagraph>> paragraph;
    };

    // Typeface role 1, white, left aligned, size 14.
    QWKTextBlock();

    // Adds the text as a run in textStyle, starting a new paragraph when
    // there is none or it holds no text yet.
    void appendText (std::string text);
    // Lays the paragraph out at the width (the block's width when not
    // positive) and moves it into the painter. Nothing without text.
    void publishParagraph (float width = 0.0f);

    std::shared_ptr<Painter> getPainter() const { return painter; }

    std::shared_ptr<Painter> painter;
    std::shared_ptr<QWKParagraph> paragraph;
    QWKTextStyle textStyle;
};

} // namespace juce
