/*
 * Places an overlay over the focused widget and draws that widget's dashed outline in it. Widgets
 * publish immutable records; the message thread swaps the focused one into the overlay through
 * followKeyboardFocus and placeOver, and the frame step syncFromFrame copies it into the painter,
 * whose paint builds the path, fits the dashes and strokes it. The two threads share just the
 * atomic pointers data and nearViews, so the painter's own fields need no lock as long as the
 * frame side alone touches them.
 */
#include "gui/framework/QWKFocusRing.h"

#include "platform/gfx/Canvas.h"
#include "platform/gfx/Matrix.h"
#include "platform/gfx/PathMeasure.h"

#include <algorithm>
#include <cmath>

namespace juce
{

namespace
{

QWKFocusRing::Data defaultRecord() { return {}; }

} // namespace

QWKFocusRing::QWKFocusRing (std::int32_t parameterIndex)
{
    Data d;
    d.parameterIndex = parameterIndex;
    // Publishing a first record here keeps the pointer from ever being null, which editFocusRing
    // relies on when it dereferences it.
    data.store (std::make_shared<const Data> (d));
}

QWKFocusRingParent::QWKFocusRingParent()
{
    // The overlay lies on top of the focused widget, so clicks must pass through to it and the
    // focus must stay where it is.
    setInterceptsMouseClicks (false, false);
    setWantsKeyboardFocus (false);
    ringPainter = std::make_shared<Painter>();
    ringPainter->scaffold = scaffold.get();
    setPainter (ringPainter);
}

bool QWKFocusRingParent::update (bool force)
{
    // When the ring goes away data is already null; changed then grants one more repaint, which
    // wipes the old ring.
    if (data.load() != nullptr || changed || force)
    {
        scaffold->markDirty();
        changed = false;
        return true;
    }
    return false;
}

void QWKFocusRingParent::placeOver (std::shared_ptr<const QWKFocusRing::Data> record, Component* focusedWidget)
{
    const auto previous = data.exchange (record);
    // Comparing pointers is enough, because editFocusRing publishes a new one only when a value
    // differs. The same pointer also means that the overlay is not placed again.
    if (previous == record) return;
    changed = true;
    if (focusedWidget == nullptr || record == nullptr) return;

    Rectangle<int> area = focusedWidget->getBounds();
    // The widget's bounds are relative to its own parent, which may be nested deeper than the
    // overlay's.
    if (auto* parent = getParentComponent()) area = parent->getLocalArea (focusedWidget->getParentComponent(), area);
    // The margin of 8 must match the translate in paint. A widget at (100, 50) sized 40 x 20 gives
    // an overlay at (92, 42) sized 56 x 36.
    setBounds (area.getX() - 8, area.getY() - 8, std::max (0, area.getWidth() + 16),
               std::max (0, area.getHeight() + 16));

    // The views beside the widget that reach into the overlay, with their
    // bezels (a unit round them); a view the widget lies on (edges meeting
    // do not count) is its own.
    std::vector<gfx::Rect> near;
    const auto overlay = getBounds().toFloat();
    for (const auto& view : keptClearViews)
    {
        const auto v = view.expanded (1.0f);
        if (! view.intersects (area.toFloat()) && v.intersects (overlay))
            near.push_back (gfx::Rect::fromLTRB (v.getX() - overlay.getX(), v.getY() - overlay.getY(),
                                                 v.getRight() - overlay.getX(), v.getBottom() - overlay.getY()));
    }
    // Stored after the record, so a frame may see the new record with the former views;
    // syncFromFrame compares this pointer on its own and catches up on a later frame.
    nearViews.store (near.empty() ? nullptr : std::make_shared<const std::vector<gfx::Rect>> (std::move (near)));
}

// Takes effect when placeOver next receives a different record; a ring already showing keeps the
// views it was placed with.
void QWKFocusRingParent::setKeptClear (std::vector<Rectangle<float>> views) { keptClearViews = std::move (views); }

void QWKFocusRingParent::followKeyboardFocus (Component& editor)
{
    Component* focused = Component::getCurrentlyFocusedComponent();
    QWKFocusRing* ring = nullptr;
    if (focused != nullptr && editor.isParentOf (focused)) ring = dynamic_cast<QWKFocusRing*> (focused);
    placeOver (ring != nullptr ? ring->focusRingData() : nullptr, ring != nullptr ? focused : nullptr);
}

void QWKFocusRingParent::syncFromFrame (const std::shared_ptr<const QWKFocusRing::Data>& treeFocusData)
{
    const auto current = data.load();
    // The ring shows only while the overlay's record and the caller's are the same object; any
    // mismatch blanks it below.
    if (current != nullptr && current == treeFocusData)
    {
        if (! (lastData == *current))
        {
            ringPainter->ring = *current;
            lastData = *current;
            scaffold->markDirty();
        }
        const auto near = nearViews.load();
        if (near != lastNearViews)
        {
            ringPainter->keptClear = near != nullptr ? *near : std::vector<gfx::Rect> {};
            lastNearViews = near;
            scaffold->markDirty();
        }
        return;
    }
    // The default record is not enabled, so paint returns before drawing. Comparing with lastData
    // limits the repaint to the first frame without a ring.
    const QWKFocusRing::Data none = defaultRecord();
    if (! (lastData == none))
    {
        ringPainter->ring = none;
        lastData = none;
        scaffold->markDirty();
    }
}

gfx::Path QWKFocusRingParent::Painter::ringPath (const QWKFocusRing::Data& d)
{
    const float x = d.x, y = d.y, w = d.width, h = d.height, r = d.radius, o = d.offset;
    const float right = x + w + o;
    gfx::Path p;
    switch (d.kind)
    {
        case QWKFocusRing::roundedRect:
            p.addRRect (gfx::RRect::makeRectXY (gfx::Rect::fromLTRB (x, y, x + w, y + h), r, r).outset (o, o));
            break;
        case QWKFocusRing::rightBracket:
            p.moveTo (x, y - o);
            p.lineTo (right - r, y - o);
            p.conicTo ({ right, y - o }, { right, y - o + r }, 0.5f);
            p.lineTo (right, y + h + o - r);
            p.conicTo ({ right, y + h + o }, { right - r, y + h + o }, 0.5f);
            p.lineTo (x, y + h + o);
            break;
        case QWKFocusRing::linesAboveAndBelow:
            // Both lines are w + o long, so dashes fitted to the first contour suit the second
            // too. With y = 10, h = 20 and o = 3 they lie at 7 and 35, the lower one 2 farther
            // out.
            p.moveTo (x, y - o).lineTo (right, y - o);
            p.moveTo (right, y + h + o + 2).lineTo (x, y + h + o + 2);
            break;
        // A diagonal of the record's box, without the offset; a height of 0 makes it horizontal.
        default: p.moveTo (x, y).lineTo (x + w, y + h); break;
    }
    return p;
}

QWKFocusRingParent::Painter::Dashes QWKFocusRingParent::Painter::fitDashes (const gfx::Path& path, float dashOn,
                                                                            float dashOff, float phaseFraction)
{
    const float length = gfx::PathMeasure (path, false).length();
    const float period = dashOn + dashOff;
    const float ratio = length / period;
    Dashes out;
    // Not finite (no period) or absurdly fine: drawn solid.
    if (! std::isfinite (ratio) || std::fabs (ratio) > 1.0e6f) return out;
    // A length of 100 with dashes 4 and 3 gives 14.29, so 14 periods, each scaled by 100 / 98 to
    // about 4.08 on and 3.06 off. Below half a period this is 0 and the divisions that follow
    // yield no usable numbers, so callers must check periods first.
    out.periods = std::lround (ratio); // halves away from zero
    const float k = length / (static_cast<float> (out.periods) * period);
    out.on = dashOn * k;
    out.off = dashOff * k;
    out.phase = (out.on + out.off) * phaseFraction;
    return out;
}

gfx::Rect QWKFocusRingParent::Painter::ringClearOfShape (const QWKFocusRing::Data& d, const gfx::Matrix& toDevice)
{
    const auto shape = gfx::Rect::fromXYWH (d.x, d.y, d.width, d.height);
    const float o = d.offset;
    auto ring = gfx::Rect::fromLTRB (shape.left - o, shape.top - o, shape.right + o, shape.bottom + o);
    if (! toDevice.isScaleTranslate() || toDevice.sx <= 0.0f || toDevice.sy <= 0.0f) return ring;
    // The shape's edges in device pixels; the stroke's inner edge lies on
    // the far side of the pixel after the one the edge falls in.
    const auto lt = toDevice.map ({ shape.left, shape.top }), rb = toDevice.map ({ shape.right, shape.bottom });
    const float half = d.strokeWidth / 2.0f;
    // The offset wins unless the gap is too small. At scale 0.5 without translation, a shape edge
    // at 10.3 falls at device 5.15; with offset 3 and stroke 2 the ring moves from 7.3 to 7, its
    // inner edge at device 4, leaving pixel 4 to 5 empty.
    ring.left = std::min (ring.left, (std::floor (lt.x) - 1.0f - toDevice.tx) / toDevice.sx - half);
    ring.top = std::min (ring.top, (std::floor (lt.y) - 1.0f - toDevice.ty) / toDevice.sy - half);
    ring.right = std::max (ring.right, (std::ceil (rb.x) + 1.0f - toDevice.tx) / toDevice.sx + half);
    ring.bottom = std::max (ring.bottom, (std::ceil (rb.y) + 1.0f - toDevice.ty) / toDevice.sy + half);
    return ring;
}

void QWKFocusRingParent::Painter::paint (gfx::Canvas* canvas)
{
    if (canvas == nullptr || ! ring.enabled) return;

    canvas->save();
    // The views beside the widget, a device pixel round them (whole
    // pixels: an anti-aliased edge of the clip would leave a faint stub).
    const gfx::Matrix overlayToDevice = canvas->localToDevice();
    for (const auto& v : keptClear)
    {
        // Under rotation or skew no whole-pixel rectangle fits the view, so the margin is one
        // overlay unit instead.
        if (! overlayToDevice.isScaleTranslate())
        {
            canvas->clipRect (gfx::Rect::fromLTRB (v.left - 1, v.top - 1, v.right + 1, v.bottom + 1),
                              gfx::ClipOp::difference);
            continue;
        }
        const gfx::Rect onScreen = overlayToDevice.mapRect (v);
        // The clip is given in device pixels, so the matrix is reset for it and put back for the
        // next view. Device edges 10.4 and 20.2 become 9 and 22.
        canvas->resetMatrix();
        canvas->clipRect (gfx::Rect::fromLTRB (std::floor (onScreen.left) - 1.0f, std::floor (onScreen.top) - 1.0f,
                                               std::ceil (onScreen.right) + 1.0f, std::ceil (onScreen.bottom) + 1.0f),
                          gfx::ClipOp::difference);
        canvas->setMatrix (overlayToDevice);
    }
    // From overlay to widget coordinates; it must follow the clips, whose views are in overlay
    // coordinates.
    canvas->translate (8, 8);

    // The result of fmod keeps the sign of its first argument, so the phase runs from 0 down
    // towards -1 and wraps after about 90 painted frames.
    dashPhase = std::fmod (dashPhase - 1.0f / 90.0f, 1.0f);

    gfx::Paint paint (gfx::Color4f { ring.colour.r, ring.colour.g, ring.colour.b, ring.colour.a * 0.65f }.toColor());
    paint.setAntiAlias (true);
    paint.setStyle (gfx::Paint::Style::stroke);
    paint.setStrokeWidth (ring.strokeWidth);

    gfx::Path path = ringPath (ring);
    if (! keptClear.empty() && ring.kind == QWKFocusRing::roundedRect)
    {
        const auto& t = ring.transform;
        const auto around = ringClearOfShape (
            ring, canvas->localToDevice().preConcat (gfx::Matrix::makeAll (t[0], t[1], t[2], t[3], t[4], t[5])));
        // The corners grow with the offset, as an outset shape's do.
        const float r = ring.radius + ring.offset;
        path = {};
        path.addRRect (gfx::RRect::makeRectXY (around, r, r));
    }
    // Measured before the transform, so dash lengths are in the record's units and scale along
    // with the stroke.
    const Dashes dashes = fitDashes (path, ring.dashOn, ring.dashOff, dashPhase);
    if (dashes.periods != 0)
    {
        const float intervals[] = { dashes.on, dashes.off };
        paint.setPathEffect (gfx::PathEffect::makeDash (intervals, 2, dashes.phase)); // null (solid) when not finite
    }

    const auto& t = ring.transform;
    canvas->concat (gfx::Matrix::makeAll (t[0], t[1], t[2], t[3], t[4], t[5]));
    canvas->drawPath (path, paint);
    canvas->restore();
}

} // namespace juce
