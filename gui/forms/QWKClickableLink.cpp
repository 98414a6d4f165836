/*
 * Draws an underlined text and opens its address in the browser when pressed. setLink keeps the
 * address in the component and passes the text to the painter through atomics; the painter shapes
 * it at its next paint.
 */
#include "gui/forms/QWKClickableLink.h"

#include "gui/framework/QWKTextStyle.h"
#include "platform/gfx/Paint.h"
#include "platform/system/WebBrowser.h"

namespace juce
{

void QWKClickableLink::Painter::setText (std::string t)
{
    // The text must be stored before the flag, so a paint that sees the flag finds the new text.
    text.store (std::make_shared<const std::string> (std::move (t)));
    textChanged.store (true);
}

void QWKClickableLink::Painter::paint (gfx::Canvas* canvas)
{
    // Clearing the flag before loading means a text set during shaping is picked up by the next
    // paint.
    if (textChanged.exchange (false))
        if (const auto t = text.load())
            shapeTextBlob (run, *t, QWKTextStyle (2, 0xFFFFFFFFu, 1, 0xFF111111u, 0, 20.0f), { 0.0f, 0.0f });
    if (run.blob == nullptr || scaffold == nullptr) return;

    const float w = (float) scaffold->bounds.width, h = (float) scaffold->bounds.height;
    const auto& b = run.bounds;
    const float width = b.right - b.left;
    // Subtracts the text's own left offset: for w 200, width 80 and left 2, x is 58 and the text
    // spans 60 to 140.
    float x = w / 2.0f - b.left - width / 2.0f;
    if (run.style.alignment == QWKTextStyle::alignLeft)
        x = -b.left;
    else if (run.style.alignment == QWKTextStyle::alignRight)
        x = w - width - b.left;
    const float y = h / 2.0f - b.top - (b.bottom - b.top) / 2.0f - 2.0f;

    gfx::Paint underline (0x55FFFFFFu);
    underline.setAntiAlias (true);
    underline.setStyle (gfx::Paint::Style::stroke);
    underline.setStrokeWidth (2.0f);
    canvas->drawLine ({ x + b.left, y + b.bottom + 3.0f }, { x + b.right, y + b.bottom + 3.0f }, underline);
    run.drawInRect (canvas, { x, y }, { 0.0f, 0.0f }, { 0.0f, 0.0f });
}

QWKClickableLink::QWKClickableLink() : painter (std::make_shared<Painter>())
{
    painter->scaffold = scaffold.get();
    setPainter (painter);
}

void QWKClickableLink::setLink (const std::string& text, const std::string& address)
{
    url = URL (String::fromUTF8 (address.c_str()));
    painter->setText (text);
    scaffold->markDirty();
}

void QWKClickableLink::mouseEnter (const MouseEvent&) { setMouseCursor (MouseCursor::PointingHandCursor); }

void QWKClickableLink::mouseDown (const MouseEvent&)
{
    if (url.isEmpty()) return;
    systemweb::openInBrowser (url.toString (true).toStdString());
}

} // namespace juce
