/*
 * Paints the value text of a handle that a host sketch owns, and adds focus, tooltip and hit
 * testing to it. Setters such as setHandle and setDrawRect store the geometry in the painter's
 * atomics and raise needsUpdate; paintControl reads those atomics when it draws. Mouse events go
 * on to the host through forward, so a drag has to be carried out there. valueChanged rebuilds the
 * text when it is stale or being typed, and keeps the tooltip in step.
 */
#include "gui/controls/QWKSketchControl.h"
#include "gui/controls/QWKControlPainter.h"

#include "gui/controls/QWKTextRunList.h"
#include "params/ParameterConversions.h"
#include "params/ParameterText.h"
#include "platform/gfx/Matrix.h"
#include "platform/gfx/RRect.h"

#include <algorithm>
#include <cmath>

namespace juce
{
namespace
{

using controlPainter::painterChannels;

float quantised (float c) { return (float) std::lround (std::clamp (c, 0.0f, 1.0f) * 255.0f) / 255.0f; }

gfx::Color4f ringColour (const ParameterDescriptor& row)
{
    return { quantised (row.primaryColour.red), quantised (row.primaryColour.green), quantised (row.primaryColour.blue),
             1.0f };
}

String latin1 (const char* text)
{
    // Each byte becomes the code point of the same value. Reading through unsigned char matters
    // where char is signed: byte 0xE9 must give 233, not a negative number. A null pointer gives
    // an empty string.
    String s;
    for (auto* p = reinterpret_cast<const unsigned char*> (text); p != nullptr && *p != 0; ++p)
        s += (juce_wchar) *p;
    return s;
}

} // namespace

// ---- Painter -------------------------------------------------------------------------

QWKSketchControl::ControlPainter::ControlPainter (const ParameterDescriptor& rowIn, float initialValue)
    : Painter (painterChannels, rowIn, initialValue)
{}

QWKSketchControl::ControlPainter::~ControlPainter() { drawCallback.store (nullptr); }

void QWKSketchControl::ControlPainter::setDrawCallback (DrawCallback callback)
{
    // An empty function is stored as a null pointer, so paintControl has a single condition to
    // test before the call.
    drawCallback.store (callback ? std::make_shared<const DrawCallback> (std::move (callback)) : nullptr);
}

void QWKSketchControl::ControlPainter::paintControl (gfx::Canvas* canvas, const Data& data)
{
    // Read once, so the callback and the text agree within one paint even if the flag changes in
    // between.
    const bool isHidden = hidden.load();
    if (! isHidden)
        // The local copy keeps the callback alive for the call even if the
        // message thread replaces it meanwhile.
        if (const auto callback = drawCallback.load(); callback != nullptr) (*callback) (canvas, this);

    // Loaded after the callback has run, so a rectangle the callback stores is used in this same
    // paint.
    const QWKRect16 r = drawRect.load();
    // The negated comparisons reject NaN sizes as well as zero and negative ones.
    if (isHidden || ! (r.width > 0.0f) || ! (r.height > 0.0f)) return;

    const int count = canvas->save();
    const float a = angle.load();
    if (a != 0.0f)
    {
        const float cx = r.x + r.width / 2.0f, cy = r.y + r.height / 2.0f;
        const float c = std::cos (a), s = std::sin (a);
        // Rotation about the centre (cx, cy). At a quarter turn c is 0 and s is 1, so x becomes cx
        // + cy - y and y becomes x + cy - cx, which leaves the centre where it was.
        canvas->concat (gfx::Matrix::makeAll (c, -s, cx - cx * c + cy * s, s, c, cy - cx * s - cy * c));
    }
    const float radius = cornerRadius.load();
    canvas->clipRRect (gfx::RRect::makeRectXY (gfx::Rect::fromXYWH (r.x, r.y, r.width, r.height), radius, radius),
                       gfx::ClipOp::intersect, true);
    if (data.text != nullptr)
    {
        // The text gets 4 px of room on each side; a handle narrower than 8 px yields width 0, not
        // a negative one.
        const float w = std::max (r.width - 8.0f, 0.0f), h = std::max (r.height - 2.0f, 0.0f);
        drawTextRunList (data.text->lists[0], canvas, r.x + 4.0f, r.y - 3.0f, w, h, 1.0f);
        drawTextRunList (data.text->lists[1], canvas, r.x + 4.0f, r.y + 8.5f, w, h, 1.0f);
    }
    canvas->restoreToCount (count);
}

// ---- Control -------------------------------------------------------------------------

QWKControl::Options QWKSketchControl::optionsFor (const ParameterDescriptor& row)
{
    auto o = Options::draggedWithTap (row);
    o.entryMode = QWKTypedEntry::number;
    if (row.valueKind == ValueKind::frequency) o.entryMode = QWKTypedEntry::numberOrNote;
    if (row.valueKind == ValueKind::choice)
    {
        // Choices are entered by digit, and stepping past the last one is set to wrap around.
        o.entryMode = QWKTypedEntry::choiceDigits;
        o.wrapAround = true;
    }
    return o;
}

QWKSketchControl::QWKSketchControl (QWKAudioParameter& p, unsigned index, Component* hostIn)
    : QWKControl (p, index, optionsFor (p.getTable().descriptor (index))), host (hostIn)
{
    setInterceptsMouseClicks (false, false);
    editFocusRing ([] (QWKFocusRing::Data& ring) { ring.offset = 2.0f; });

    // One painter under two pointers: sketchPainter reaches the handle record, painter is the base
    // class's view of it.
    sketchPainter = std::make_shared<ControlPainter> (table().descriptor (index), displayedValue.load());
    painter = sketchPainter;
    setPainter (painter);

    updateMouseCursor();
    refreshEnabledState();
    displayedValueChanged();
    update (true);
}

Colour QWKSketchControl::getParameterColour (bool dark) const
{
    const RgbColour& c = dark ? descriptor.secondaryColour : descriptor.primaryColour;
    return Colour::fromFloatRGBA (c.red, c.green, c.blue, 1.0f);
}

bool QWKSketchControl::setHandle (float x, float y, float width, float height, float radius)
{
    sketchPainter->hitRect.store ({ x, y, width, height });
    sketchPainter->cornerRadius.store (radius);
    editFocusRing ([&] (QWKFocusRing::Data& ring) {
        ring.x = x;
        ring.y = y - ring.lineLift();
        ring.width = width;
        ring.height = height;
        ring.radius = radius;
        ring.colour = ringColour (descriptor);
        ring.enabled = true;
    });
    // The exchange raises the flag and reports its former state in one atomic step.
    return needsUpdate.exchange (true);
}

void QWKSketchControl::setDrawRect (float x, float y, float width, float height)
{
    sketchPainter->drawRect.store ({ x, y, width, height });
    needsUpdate.store (true);
}

void QWKSketchControl::setAngle (float radians)
{
    sketchPainter->angle.store (radians);
    needsUpdate.store (true);
}

void QWKSketchControl::setHidden (bool isHidden)
{
    sketchPainter->hidden.store (isHidden);
    needsUpdate.store (true);
}

bool QWKSketchControl::handleContains (float px, float py) const
{
    const QWKRect16 r = sketchPainter->hitRect.load();
    if (! (r.width > 0.0f) || ! (r.height > 0.0f)) return false;
    // Distance from the rounded rectangle: the radius around its inner,
    // square-cornered core.
    const float radius = std::clamp (sketchPainter->cornerRadius.load(), 0.0f, std::min (r.width, r.height) / 2.0f);
    // The core left after taking the radius off each side. For a 20 x 20 handle at the origin with
    // radius 10 it is the single point (10, 10): (20, 10) is 10 away and hits, (1, 1) is about
    // 12.7 away and misses the limit of 11.
    const float left = r.x + radius, right = r.x + r.width - radius;
    const float top = r.y + radius, bottom = r.y + r.height - radius;
    const float dx = px < left ? left - px : (px > right ? px - right : 0.0f);
    const float dy = py < top ? top - py : (py > bottom ? py - bottom : 0.0f);
    const float tolerance = 1.0f;
    return std::sqrt (dx * dx + dy * dy) <= radius + tolerance;
}

bool QWKSketchControl::hitTest (int x, int y)
{
    if (hiddenHandlesIgnoreHits && sketchPainter->hidden.load()) return false;
    return handleContains ((float) x, (float) y);
}

void QWKSketchControl::forward (void (Component::*handler) (const MouseEvent&), const MouseEvent& e)
{
    // Positions are converted to the host's coordinates first, and the member pointer dispatches
    // virtually, so the host's own override runs.
    if (host != nullptr) (host->*handler) (e.getEventRelativeTo (host));
}

void QWKSketchControl::mouseDown (const MouseEvent& e)
{
    if (shown) hideTooltip();
    hovering = false;
    // With doubleClickKeyEntry at 0 every press takes the focus; otherwise it takes the second
    // click of a double click.
    if (doubleClickKeyEntry == 0 || e.getNumberOfClicks() == 2) grabKeyboardFocus();
    forward (&Component::mouseDown, e);
}

void QWKSketchControl::mouseEnter (const MouseEvent& e)
{
    hovering = true;
    if (tooltipsEnabled && ! shown) showTooltip();
    forward (&Component::mouseEnter, e);
}

void QWKSketchControl::mouseExit (const MouseEvent& e)
{
    if (shown) hideTooltip();
    hovering = false;
    forward (&Component::mouseExit, e);
}

void QWKSketchControl::mouseMove (const MouseEvent& e) { forward (&Component::mouseMove, e); }
void QWKSketchControl::mouseDrag (const MouseEvent& e) { forward (&Component::mouseDrag, e); }
void QWKSketchControl::mouseUp (const MouseEvent& e) { forward (&Component::mouseUp, e); }

void QWKSketchControl::focusGained (FocusChangeType cause)
{
    // The false keeps the raise from asking for keyboard focus again while focus is already being
    // gained.
    toFront (false);
    QWKControl::focusGained (cause);
}

void QWKSketchControl::valueChanged()
{
    // The exchange comes first so that the stale flag is cleared even when typed text alone would
    // force the rebuild.
    if (textStale.exchange (false) || typedText.isNotEmpty()) updateValueText();

    String text = latin1 (descriptor.name);
    if (tooltipShowsValue)
        text += ": "
                + textWithUnit (table(), parameterIndex, painter->getPending().language,
                                normalisedToPlainSnapped (table(), parameterIndex, displayedValue.load()));
    // The comparison spares an open tooltip from being set again on passes that leave its text the
    // same.
    if (text != tooltipText)
    {
        tooltipText = text;
        if (shown) setTooltip (tooltipText);
    }
}

} // namespace juce
