/*
 * Shows a choice as separate rectangles and turns presses, drags and keys into parameter values.
 * Input handlers work out a position or a step and set the normalised value; valueChanged() then
 * moves the selection box and the focus ring towards the rectangle of the current value. The
 * painter works from its own frame data, the shared geometry and an atomic copy of the box. A
 * rectangle's index doubles as the plain value of its position, so the order of the rectangles
 * matters.
 */
#include "gui/controls/QWKToggle.h"

#include "gui/controls/QWKControlColours.h"

#include "gui/controls/QWKControlSteps.h"
#include "gui/controls/QWKIndexedControl.h"
#include "params/ParameterConversions.h"
#include "platform/gfx/Paint.h"
#include "platform/gfx/RRect.h"

#include <algorithm>
#include <cmath>

namespace juce
{

namespace
{
// The right and bottom edges are excluded, so rectangles that share an edge never both hold a
// point: x 10 with width 20 takes 10 up to, but not including, 30.
bool holds (const QWKToggle::Box& r, Point<float> p)
{
    return r.x <= p.x && p.x < r.x + r.width && r.y <= p.y && p.y < r.y + r.height;
}

gfx::Paint paintOf (std::uint32_t argb, bool stroke, float width = 1.0f)
{
    gfx::Paint p (argb);
    p.setAntiAlias (true);
    if (stroke)
    {
        p.setStyle (gfx::Paint::Style::stroke);
        p.setStrokeWidth (width);
    }
    return p;
}

// The size stops at 0 when the rectangle is narrower than twice d, so no negative width or radius
// reaches the canvas.
QWKToggle::Box inset (const QWKToggle::Box& r, float d)
{
    return { r.x + d, r.y + d, std::max (r.width - 2 * d, 0.0f), std::max (r.height - 2 * d, 0.0f) };
}
} // namespace

// ---- Painter -----------------------------------------------------------------------

QWKToggle::ControlPainter::ControlPainter (const ParameterDescriptor& rowIn, float initialValue,
                                           const Geometry& geometryIn)
    : Painter (7, rowIn, initialValue), geometry (geometryIn), drawing (QWDrawingJSON::getShared())
{
    box.store (Box {});
}

// Builds one drawing per value of the range, tinted with the alpha of the text colour; a range of
// 0 to 3 gives four. The language, scheme and cover state are recorded before any early return, so
// a control without drawings does not try again on each frame.
void QWKToggle::ControlPainter::loadPositionDrawings (const Data& frame)
{
    loadedLanguage = frame.language;
    loadedScheme = frame.colourScheme;
    loadedCovered = frame.coveredByModal;
    positionDrawings.clear();
    if (drawing == nullptr) return;
    // The drawing of value 0 serves as a probe: if it has no items, none are loaded for the other
    // values.
    QWDrawingItemList first;
    loadValueDrawing (first, *drawing, row.index, 0, frame.language, frame.colourScheme);
    if (first.items.empty()) return;
    const float alpha = (float) (QWKControl::textColour (row, frame.colourScheme, frame.coveredByModal) >> 24) / 255.0f;
    const int count = (int) std::lround (row.maxValue - row.minValue) + 1;
    for (int i = 0; i < count; ++i)
    {
        QWDrawingItemList list;
        loadValueDrawing (list, *drawing, row.index, i, frame.language, frame.colourScheme);
        list.alpha = alpha;
        positionDrawings.push_back (std::move (list));
    }
}

void QWKToggle::ControlPainter::paintControl (gfx::Canvas* canvas, const Data& d)
{
    const Box b = box.load();
    // The drawings depend on these three values, so they are rebuilt only when one differs from
    // what was last loaded.
    if (geometry.drawings
        && (d.language != loadedLanguage || d.colourScheme != loadedScheme || d.coveredByModal != loadedCovered))
        loadPositionDrawings (d);
    const std::uint32_t accent = accentColour (row, d.colourScheme);
    // The frame carries a normalised value; clamping keeps the plain value within the row's range.
    // Here only the switch look uses the rounded result.
    const float plain = row.minValue + std::clamp (d.value, 0.0f, 1.0f) * (row.maxValue - row.minValue);
    const int v = (int) std::lround (plain);

    if (row.widgetStyle == WidgetStyle::switchLook)
    {
        // The switch look needs an off and an on rectangle; without them
        // there is nothing sensible to draw.
        if (geometry.rects.size() < 2) return;
        // The ring and bar are inset by 4, while valueChanged() insets the knob's box by 2. For a
        // rectangle 20 wide the ring's radius is 6 and the knob's is 8, so the resting knob
        // surrounds the mark.
        const auto r0 = inset (geometry.rects[0], 4.0f), r1 = inset (geometry.rects[1], 4.0f);
        const float kx = b.x + b.width / 2.0f, ky = b.y + b.height / 2.0f, kr = b.width / 2.0f;
        const float rx = r0.x + r0.width / 2.0f, ry = r0.y + r0.height / 2.0f, rr = r0.width / 2.0f;
        const auto bar = gfx::Rect::fromXYWH (r1.x + (r1.width - 1.0f) / 2.0f, r1.y, 1.0f, r1.height);
        if (v == 1)
        {
            // The knob goes first, so that the bar stays visible on top of it once the knob has
            // reached the on rectangle.
            canvas->drawCircle (kx, ky, kr, paintOf (accent, false));
            canvas->drawCircle (rx, ry, rr, paintOf (accent, true));
            canvas->drawRect (bar, paintOf (0xffffffffu, false));
        }
        else
        {
            const auto thumb = scaffold != nullptr ? scaffold->getColour (0x300000A) : 0xff808080u;
            canvas->drawCircle (kx, ky, kr, paintOf (thumb, false));
            canvas->drawRect (bar, paintOf (thumb, false));
            // Clear blending erases along the stroke, so the ring shows as a gap in the knob. It
            // has to follow the knob, or the knob would fill the gap again.
            auto cut = paintOf (0xff000000u, true);
            cut.setBlendMode (gfx::BlendMode::clear);
            canvas->drawCircle (rx, ry, rr, cut);
        }
        return;
    }

    // Stops at the shorter list, so a drawing without a rectangle is skipped. Where no drawings
    // were loaded, the loop does nothing and only the outline below is drawn.
    for (std::size_t i = 0; i < positionDrawings.size() && i < geometry.rects.size(); ++i)
    {
        const auto& list = positionDrawings[i];
        if (list.items.empty()) continue;
        gfx::Rect u {};
        for (const auto& item : list.items)
        {
            // Items without a usable size of their own are measured by their path.
            const gfx::Rect r = item.bounds.getWidth() > 0.0f && item.bounds.getHeight() > 0.0f
                                    ? gfx::Rect::fromXYWH (item.bounds.getX(), item.bounds.getY(),
                                                           item.bounds.getWidth(), item.bounds.getHeight())
                                    : item.path.bounds();
            if (! r.isEmpty()) u = u.joined (r);
        }
        const auto& r = geometry.rects[i];
        // Rounding to whole units keeps the drawings from landing on fractional positions because
        // of the rectangle. A drawing 16 wide in a rectangle 40 wide is shifted 12 from its left
        // edge.
        const float x = std::nearbyint (r.x), y = std::nearbyint (r.y), w = std::nearbyint (r.width),
                    h = std::nearbyint (r.height);
        const int saved = canvas->save();
        canvas->translate (x + (w - u.width()) / 2.0f, y + (h - u.height()) / 2.0f);
        list.draw (canvas);
        canvas->restoreToCount (saved);
    }

    Box outline = b;
    if (row.widgetKind == WidgetKind::toggle)
        outline = { b.x - 1.0f, b.y - 1.0f, std::max (b.width + 2, 0.0f), std::max (b.height + 2, 0.0f) };
    // The box starts out empty, so a group draws no outline until valueChanged() has stored one.
    if (outline.width <= 0.0f || outline.height <= 0.0f) return;
    const auto rr = gfx::RRect::makeRectXY (gfx::Rect::fromXYWH (outline.x, outline.y, outline.width, outline.height),
                                            row.cornerRadius, row.cornerRadius);
    // The accent keeps its colour, but its alpha is replaced by 0xBF, about 75 percent.
    canvas->drawRRect (rr, paintOf ((accent & 0x00ffffffu) | 0xBF000000u, true, 2.0f));
}

// ---- Control ----------------------------------------------------------------------

QWKControl::Options QWKToggle::optionsFor (const ParameterDescriptor& row)
{
    Options o;
    o.entryMode = (EntryMode) 2;
    o.wrapAround = false;
    o.gesturePerDrag = true;
    o.invertWheel = false;
    o.swallowKeyRepeats = true;
    o.tapTempo = row.tapScale != 0.0f;
    o.tapByClick = o.tapTempo && row.widgetKind != WidgetKind::slider;
    return o;
}

QWKToggle::QWKToggle (QWKAudioParameter& p, unsigned index, const std::vector<DescriptorRect>& rects)
    : QWKControl (p, index, optionsFor (p.getTable().descriptor (index)))
{
    geometry.descriptor = &descriptor;
    geometry.drawings =
        descriptor.widgetKind == WidgetKind::toggleGroup && descriptor.widgetStyle != WidgetStyle::switchLook;
    // Editor coordinates become control coordinates: a rectangle at x 120 in a control at x 100 is
    // stored at 20. Mouse positions and painting both rely on this.
    for (const auto& r : rects)
        geometry.rects.push_back ({ r.x - descriptor.bounds.x, r.y - descriptor.bounds.y, r.width, r.height });

    if (! geometry.drawings)
        editFocusRing ([] (QWKFocusRing::Data& d) {
            d.dashOn = 3.0f;
            d.dashOff = 2.0f;
            d.offset = 2.0f;
        });

    // The painter keeps a reference to geometry, not a copy, so the rectangles are filled in first
    // and must not change while it can paint. It must also exist before valueChanged() runs, which
    // uses it without a check.
    controlPainter = std::make_shared<ControlPainter> (descriptor, getDisplayedValue(), geometry);
    // Loading from the pending data here spares the first paint the work if language, scheme and
    // cover state are still the same.
    if (geometry.drawings) controlPainter->loadPositionDrawings (controlPainter->getPending());
    // This is the channel whose progress valueChanged() reads to ease the box.
    controlPainter->channel (0).setDuration (75.0f);
    painter = controlPainter;
    setPainter (painter);

    updateMouseCursor();
    refreshEnabledState();
    displayedValueChanged();
    update (true);
}

QWKToggle::~QWKToggle() = default;

int QWKToggle::positionAt (Point<float> p) const
{
    for (std::size_t i = 0; i < geometry.rects.size(); ++i)
        if (holds (geometry.rects[i], p)) return (int) i;
    return -1;
}

// The index is used directly as the plain value, the inverse of currentPosition(): rectangle 2
// sets plain value 2. The caller must have a gesture open.
void QWKToggle::setPosition (int position)
{
    setNormalisedNotifying (plainToNormalised (table(), parameterIndex, (float) position));
}

void QWKToggle::advance()
{
    const float s = displayedPlain();
    const auto step = stepForValue (table(), parameterIndex, standardStep, s);
    float x = s + (float) step.numerator / (float) step.denominator;
    // Going past the end restarts at the beginning: in a range of 0 to 3 with step 1, 2 becomes 3,
    // and 3 becomes 4 and then 0.
    if (x > rangeEnd (table(), parameterIndex)) x = rangeStart (table(), parameterIndex);
    setNormalisedNotifying (plainToNormalised (table(), parameterIndex, snapToStep (table(), parameterIndex, 0, x)));
}

void QWKToggle::mouseMove (const MouseEvent& e)
{
    const int i = positionAt (e.position);
    // Between rectangles the last text stays. A new text is always remembered, but set as the
    // tooltip only while the control is hovered and shown.
    if (! descriptor.longLabels.empty() && i >= 0 && (std::size_t) i < descriptor.longLabels.size())
    {
        const auto text = String::fromUTF8 (descriptor.longLabels[(std::size_t) i]);
        if (text != tooltipText)
        {
            tooltipText = text;
            if (hovering && shown) setTooltip (text);
        }
    }
    QWKControl::mouseMove (e);
}

void QWKToggle::mouseDown (const MouseEvent& e)
{
    // Taken before the base class sees the press, so the reference below is the value from before
    // anything the press itself changes.
    pressValue = getDisplayedValue();
    pressPosition = e.position;
    QWKControl::mouseDown (e);
    if (! dragging) return; // the base took the click
    referenceValue = pressValue;
    referenceValueValid = true;
    if (handleModifierClick (e.mods)) return;

    // A press on the selected position changes nothing yet; for a two-value control mouseUp() may
    // flip it. A press elsewhere changes the value now, which makes it differ from the reference
    // and keeps mouseUp() from flipping it back.
    const int c = (int) normalisedToPlainSnapped (table(), parameterIndex, pressValue);
    if (c >= 0 && (std::size_t) c < geometry.rects.size() && holds (geometry.rects[(std::size_t) c], e.position))
        return;
    if (descriptor.widgetStyle == WidgetStyle::switchLook)
    {
        advance();
        return;
    }
    if (const int i = positionAt (e.position); i >= 0) setPosition (i);
}

void QWKToggle::mouseDrag (const MouseEvent& e)
{
    if (handleDragModifierChange (e.mods, e.mouseWasDraggedSinceMouseDown(), 0.0f, 0.0f)) return;
    // Between rectangles the last position reached is kept.
    if (const int i = positionAt (e.position); i >= 0) setPosition (i);
}

void QWKToggle::mouseUp (const MouseEvent& e)
{
    if (! dragging) return;
    // A click that gives the control its focus does not flip it.
    if ((int) std::lround (descriptor.maxValue - descriptor.minValue) + 1 == 2 && ! e.mouseWasDraggedSinceMouseDown()
        && referenceValueValid && referenceValue == getDisplayedValue()
        && lastMouseDownTime - focusGainedByClickTime > 50 && positionAt (pressPosition) >= 0)
        advance();
    QWKControl::mouseUp (e);
}

bool QWKToggle::keyDown (const KeyRecord& record)
{
    if (inputMap.keyOf (record.key) == QWKInputMap::Key::enter)
    {
        // The gesture stays open until keyUp() sees the same key.
        parameter.beginGestureFrom (keyboardSource);
        advance();
        return true;
    }
    return QWKControl::keyDown (record);
}

bool QWKToggle::keyUp (const KeyRecord& record)
{
    const auto key = inputMap.keyOf (record.key);
    if (key == QWKInputMap::Key::enter)
    {
        // The check covers a release that arrives with no keyboard gesture open.
        if (parameter.openGestures (keyboardSource) > 0) parameter.endGestureFrom (keyboardSource);
        return true;
    }
    if (QWKInputMap::arrowDirection (key) != 0)
    {
        if (parameter.openGestures (keyboardSource) > 0) parameter.endGestureFrom (keyboardSource);
        return true;
    }
    return false;
}

// Steps so that the selection moves the way the arrow points on screen. Kind toggle uses the plain
// mapping, and a two-value control flips on any arrow.
void QWKToggle::arrowKeyPressed (const KeyRecord& record)
{
    const auto key = inputMap.keyOf (record.key);
    const auto begin = [&] {
        // Repeats open no further gesture, so the single end in keyUp() balances the first press.
        if (! record.repeat) parameter.beginGestureFrom (keyboardSource);
    };
    const auto baseMapping = [&] {
        if (key == QWKInputMap::Key::up || key == QWKInputMap::Key::right)
            QWKControl::stepUp (record.key.getModifiers());
        else
            QWKControl::stepDown (record.key.getModifiers());
    };
    if (descriptor.widgetKind == WidgetKind::toggle)
    {
        begin();
        baseMapping();
        return;
    }
    if (std::lround (descriptor.maxValue - descriptor.minValue) + 1 == 2)
    {
        begin();
        advance();
        return;
    }
    const int c = currentPosition();
    const int count = (int) geometry.rects.size();
    if (c < 0 || c >= count) return; // no rectangle to move from
    // At either end of the range the neighbour is the position itself, which scores 0 below.
    const int prev = (float) c == rangeStart (table(), parameterIndex) ? c : std::max (c - 1, 0);
    const int next = (float) c == rangeEnd (table(), parameterIndex) ? c : std::min (c + 1, count - 1);
    const bool vertical = key == QWKInputMap::Key::up || key == QWKInputMap::Key::down;
    // Screen y grows downwards, so down and right are the positive directions.
    const float sign = (key == QWKInputMap::Key::down || key == QWKInputMap::Key::right) ? 1.0f : -1.0f;
    const auto centre = [&] (int i) {
        const auto& r = geometry.rects[(std::size_t) i];
        return vertical ? r.y + r.height / 2.0f : r.x + r.width / 2.0f;
    };
    // 1 means the neighbour lies in the arrow's direction, -1 the opposite way, 0 within one unit
    // of level.
    const auto score = [&] (int i) {
        const float delta = (centre (i) - centre (c)) * sign;
        return delta > 1.0f ? 1 : delta < -1.0f ? -1 : 0;
    };
    const int ps = score (prev), ns = score (next);
    begin();
    // In a column with position 0 on top, Up at position 1 scores 1 for the previous and -1 for
    // the next, so it steps down in value and up on screen. At the end of a row, Right scores -1
    // and 0 and moves nothing. Equal scores, such as Up in a level row, fall back to the plain
    // mapping.
    if (ps != ns)
    {
        if (ps == 1)
            QWKControl::stepDown (record.key.getModifiers());
        else if (ns == 1)
            QWKControl::stepUp (record.key.getModifiers());
    }
    else
        baseMapping();
}

void QWKToggle::valueChanged()
{
    if (geometry.rects.empty()) return;
    const int c = currentPosition();
    if (c < 0 || (std::size_t) c >= geometry.rects.size()) return;
    Box target = geometry.rects[(std::size_t) c];
    if (descriptor.widgetStyle == WidgetStyle::switchLook) target = inset (target, 2.0f);

    auto& glide = controlPainter->channel (0);
    const bool gliding = glide.isRunning() && glide.progress.load() != 1.0f;
    const float k = glide.coefficient.load();
    // The coefficient is the share of the distance that remains: at 0.25, a box at 0 with target
    // 100 moves to 75. Without a running glide the box jumps to the target.
    const auto follow = [&] (float v, float t) { return gliding ? t + k * (v - t) : t; };
    box = { follow (box.x, target.x), follow (box.y, target.y), follow (box.width, target.width),
            follow (box.height, target.height) };
    // Stored whole, so the painter reads one consistent rectangle.
    controlPainter->box.store (box);

    const auto accent = accentColour (descriptor, controlPainter->getPending().colourScheme);
    const Box ring = box;
    const bool kind8 = descriptor.widgetKind == WidgetKind::toggle;
    const float radius = descriptor.cornerRadius;
    editFocusRing ([&] (QWKFocusRing::Data& d) {
        const float lift = d.lineLift();
        // The same one-unit growth as the outline in paintControl(); the two must stay in step for
        // the ring to fit.
        if (kind8)
        {
            d.x = ring.x - 1.0f;
            d.y = ring.y - 1.0f - lift;
            d.width = std::max (ring.width + 2.0f, 0.0f);
            d.height = std::max (ring.height + 2.0f, 0.0f);
        }
        else
        {
            d.x = ring.x;
            d.y = ring.y - lift;
            d.width = ring.width;
            d.height = ring.height;
        }
        d.radius = radius;
        d.colour = gfx::Color4f::fromColor (accent);
        d.enabled = true;
    });
}

} // namespace juce
