#include "gui/framework/QWKFocusRing.h"

#include "platform/gfx/PathMeasure.h"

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
    data.store (std::make_shared<const Data> (d));
}

QWKFocusRingParent::QWKFocusRingParent()
{
    setInterceptsMouseClicks (false, false);
    setWantsKeyboardFocus (false);
    ringPainter = std::make_shared<Painter>();
    ringPainter->scaffold = scaffold.get();
    setPainter (ringPainter);
}

bool QWKFocusRingParent::update (bool force)
{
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
    if (previous == record) return;
    changed = true;
    if (focusedWidget == nullptr || record == nullptr) return;

    Rectangle<int> area = focusedWidget->getBounds();
    if (auto* parent = getParentComponent()) area = parent->getLocalArea (focusedWidget->getParentComponent(), area);
    setBounds (area.getX() - 8, area.getY() - 8, std::max (0, area.getWidth() + 16),
               std::max (0, area.getHeight() + 16));
}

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
    if (current != nullptr && current == treeFocusData)
    {
        if (! (lastData == *current))
        {
            ringPainter->ring = *current;
            lastData = *current;
            scaffold->markDirty();
        }
        return;
    }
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
            p.moveTo (x, y - o).lineTo (right, y - o);
            p.moveTo (right, y + h + o + 2).lineTo (x, y + h + o + 2);
            break;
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
    out.periods = std::lround (ratio); // halves away from zero
    const float k = length / (static_cast<float> (out.periods) * period);
    out.on = dashOn * k;
    out.off = dashOff * k;
    out.phase = (out.on + out.off) * phaseFraction;
    return out;
}

void QWKFocusRingParent::Painter::paint (gfx::Canvas* canvas)
{
    if (canvas == nullptr || ! ring.enabled) return;

    canvas->save();
    canvas->translate (8, 8);

    dashPhase = std::fmod (dashPhase - 1.0f / 90.0f, 1.0f);

    gfx::Paint paint (gfx::Color4f { ring.colour.r, ring.colour.g, ring.colour.b, ring.colour.a * 0.65f }.toColor());
    paint.setAntiAlias (true);
    paint.setStyle (gfx::Paint::Style::stroke);
    paint.setStrokeWidth (ring.strokeWidth);

    const gfx::Path path = ringPath (ring);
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
