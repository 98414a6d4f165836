/*
 * Maps a visible range inside a total range to a thumb in pixels, and pointer movement back to a
 * range. Paging, dragging and the wheel all go through setVisibleRange, which constrains the
 * request, lets updateThumb recompute the pixels and then emits scrolled. updateThumb also decides
 * whether the component shows, from the wanted visibility and both ranges. The painter gets its
 * layout as a whole from publishGeometry, while hover travels as a separate atomic flag.
 */
#include "gui/framework/QWKScrollBar.h"

#include "platform/gfx/Paint.h"
#include "platform/gfx/RRect.h"

#include <algorithm>
#include <cmath>

namespace juce
{

namespace
{
std::int32_t roundAway (double v) { return static_cast<std::int32_t> (std::round (v)); }

// Each colour channel moved a fifth of the way to white; alpha kept.
std::uint32_t lightened (std::uint32_t argb)
{
    std::uint32_t out = argb & 0xff000000u;
    for (int shift : { 16, 8, 0 })
    {
        const std::uint32_t c = (argb >> shift) & 0xffu;
        // Cuts the distance to 255 to four fifths: 100 is 155 away, 155 * 0.8 is 124, so it
        // becomes 131, and 255 stays 255.
        const auto v = static_cast<std::uint32_t> (255.0 - (255.0 - (double) c) * 0.8);
        out |= std::min (v, 255u) << shift;
    }
    return out;
}
} // namespace

// ---- Painter ---------------------------------------------------------------------

QWKScrollBar::Painter::Painter (std::uint8_t o) : orientation (o) {}

void QWKScrollBar::Painter::storeGeometry (Geometry next) noexcept
{
    auto current = geometry.load (std::memory_order_relaxed);
    // A failed exchange reloads current, so the loop compares again with what is stored now. An
    // equal record ends it without a write.
    while (! (current == next))
        if (geometry.compare_exchange_weak (current, next, std::memory_order_acq_rel, std::memory_order_relaxed)) break;
}

void QWKScrollBar::Painter::paint (gfx::Canvas* canvas)
{
    const Geometry g = loadGeometry();
    if (g.trackLength < 1 || scaffold == nullptr) return;
    const float w = (float) scaffold->bounds.width, h = (float) scaffold->bounds.height;

    gfx::Paint track (scaffold->getColour (ScrollBar::trackColourId));
    canvas->drawRect (gfx::Rect::fromLTRB (0.0f, 0.0f, 1.0f, h), track);

    // mouseDown tests the same limit, so a thumb that isn't drawn can't be dragged.
    const float length = g.doubleThickness < g.trackLength ? (float) g.thumbLength : 0.0f;
    gfx::Rect thumb = orientation == vertical ? gfx::Rect::fromXYWH (2.0f, (float) g.thumbPos + 1.0f, w - 1.0f, length)
                                              : gfx::Rect::fromXYWH ((float) g.thumbPos + 1.0f, 1.0f, length, h);
    thumb = gfx::Rect::fromXYWH (thumb.left, thumb.top, std::max (thumb.width() - 2.0f, 0.0f),
                                 std::max (thumb.height() - 2.0f, 0.0f));

    std::uint32_t colour = scaffold->getColour (ScrollBar::thumbColourId);
    if (hover.load()) colour = lightened (colour);
    gfx::Paint fill (colour);
    fill.setAntiAlias (true);
    canvas->drawRRect (gfx::RRect::makeRectXY (thumb, 4.0f, 4.0f), fill);
}

// ---- Bar -----------------------------------------------------------------------------

QWKScrollBar::QWKScrollBar (int orientationIn)
    : orientation (orientationIn == vertical ? (std::uint8_t) vertical : (std::uint8_t) horizontal)
{
    barPainter = std::make_shared<Painter> (orientation);
    barPainter->scaffold = scaffold.get();
    setPainter (barPainter);
    publishGeometry();
}

QWKScrollBar::~QWKScrollBar() = default;

std::pair<double, double> QWKScrollBar::constrain (double start, double end, double t0, double t1)
{
    const double span = std::max (end - start, 0.0);
    if (t1 - t0 <= span) return { t0, t1 };
    // In a total of 0 to 100, a request for 90 to 110 becomes 80 to 100. The return above ensures
    // that the upper limit isn't below t0, as std::clamp requires.
    const double s = std::clamp (start, t0, t1 - span);
    return { s, s + span };
}

std::int32_t QWKScrollBar::thickness() const { return std::min (getWidth(), getHeight()); }

std::int32_t QWKScrollBar::positionAlongAxis (const MouseEvent& e) const
{
    const auto p = e.getPosition();
    return orientation == vertical ? p.y : p.x;
}

void QWKScrollBar::publishGeometry()
{
    barPainter->storeGeometry ({ trackLength, thumbPos, thumbLength, 2 * thickness() });
}

void QWKScrollBar::setTotalLength (double length)
{
    if (totalStart == 0.0 && totalEnd == length)
    {
        updateThumb();
        return;
    }
    totalStart = 0.0;
    totalEnd = length;
    const auto [s, e] = constrain (visibleStart, visibleEnd, totalStart, totalEnd);
    const bool moved = s != visibleStart || e != visibleEnd;
    visibleStart = s;
    visibleEnd = e;
    updateThumb();
    // Emitted last, when ranges and thumb agree, so a listener that calls back into the bar finds
    // settled values.
    if (moved) scrolled.emit (this, visibleStart);
}

void QWKScrollBar::setVisibleRange (double start, double end)
{
    const auto [s, e] = constrain (start, end, totalStart, totalEnd);
    // Ending here when nothing changes keeps a listener that sets the same range again from
    // looping, and scrolling against an end silent.
    if (s == visibleStart && e == visibleEnd) return;
    visibleStart = s;
    visibleEnd = e;
    updateThumb();
    scrolled.emit (this, visibleStart);
}

void QWKScrollBar::setVisible (bool shouldBeVisible)
{
    if (shouldBeVisible == wantVisible) return;
    wantVisible = shouldBeVisible;
    const double span = visibleEnd - visibleStart;
    const bool show = shouldBeVisible && (totalEnd - totalStart) > span && span > 0.0;
    // The base class is called by name, since this override would take the computed state for the
    // owner's wish.
    Component::setVisible (show);
}

void QWKScrollBar::resized()
{
    const std::int32_t a = orientation == vertical ? getHeight() : getWidth();
    const std::int32_t t = thickness();
    if (a < 2 * t + 32)
    {
        trackOffset = a / 2;
        trackLength = 0;
    }
    else
    {
        trackOffset = 0;
        trackLength = a;
    }
    // Needed before updateThumb, which returns without publishing when the thumb's position and
    // length come out the same, although track or thickness may have changed.
    publishGeometry();
    updateThumb();
}

void QWKScrollBar::updateThumb()
{
    const double total = totalEnd - totalStart;
    const double span = visibleEnd - visibleStart;
    // Track 200 with 25 of 100 visible gives a thumb of 50. With 5 visible it would be 10, so at
    // thickness 12 it is raised to 24; the cap at trackLength - 1 leaves a pixel of travel.
    const double g = total > 0.0 ? (double) trackLength * span / total : (double) trackLength;
    std::int32_t length = roundAway (g);
    const std::int32_t m = 2 * thickness();
    if (length < m) length = std::min (m, trackLength - 1);
    if (length > trackLength) length = trackLength;
    // A bar without a track (trackLength 0) has no thumb, not a negative one.
    length = std::max (length, 0);

    std::int32_t pos = trackOffset;
    if (total > span)
    {
        // The thumb's free travel stands for the hidden part of the total: track 200, thumb 50 and
        // start 30 of 75 give 150 * 30 / 75 = 60. The test above keeps the divisor positive.
        pos += roundAway ((double) (trackLength - length) * (visibleStart - totalStart) / (total - span));
        Component::setVisible (wantVisible && span > 0.0);
    }
    else
        Component::setVisible (false);

    if (pos == thumbPos && length == thumbLength) return;
    thumbPos = pos;
    thumbLength = length;
    publishGeometry();
    scaffold->markDirty();
}

// ---- Mouse ---------------------------------------------------------------------------

void QWKScrollBar::setHover (const MouseEvent& e)
{
    barPainter->hover.store (getLocalBounds().contains (e.getPosition()));
}

void QWKScrollBar::mouseMove (const MouseEvent& e) { setHover (e); }

void QWKScrollBar::mouseEnter (const MouseEvent& e)
{
    setHover (e);
    scaffold->markDirty();
}

void QWKScrollBar::mouseExit (const MouseEvent& e)
{
    setHover (e);
    scaffold->markDirty();
}

void QWKScrollBar::mouseDown (const MouseEvent& e)
{
    const std::int32_t p = positionAlongAxis (e);
    dragging = false;
    lastDragPos = dragStartPos = p;
    dragStartVisibleStart = visibleStart;
    const double span = visibleEnd - visibleStart;
    // A press beside the thumb moves by one span: 30 to 55 becomes 5 to 30 before it and 55 to 80
    // after it. On the thumb, dragging starts only if there is room to travel.
    if (p < thumbPos)
        setVisibleRange (visibleStart - span, visibleStart);
    else if (p < thumbPos + thumbLength)
        dragging = thumbLength < trackLength && 2 * thickness() < trackLength;
    else
        setVisibleRange (visibleEnd, visibleEnd + span);
}

void QWKScrollBar::mouseDrag (const MouseEvent& e)
{
    const std::int32_t p = positionAlongAxis (e);
    if (dragging && p != lastDragPos && thumbLength < trackLength)
    {
        const double total = totalEnd - totalStart;
        const double span = visibleEnd - visibleStart;
        // Measured from the press, not from the last event, so rounding can't add up and the thumb
        // meets the pointer again after an overshoot. Track 200, thumb 50 and 75 hidden units turn
        // 20 pixels into 10 units.
        const double start =
            (total - span) * (double) (p - dragStartPos) / (double) (trackLength - thumbLength) + dragStartVisibleStart;
        setVisibleRange (start, start + span);
    }
    lastDragPos = p;
}

void QWKScrollBar::mouseUp (const MouseEvent&)
{
    dragging = false;
    scaffold->markDirty();
}

void QWKScrollBar::mouseWheelMove (const MouseEvent&, const MouseWheelDetails& wheel)
{
    const double d = orientation == vertical ? wheel.deltaY : wheel.deltaX;
    const double e = d * 10.0;
    // A touch-pad's tiny deltas still move by one step.
    const double step = e == 0.0 ? 0.0 : std::copysign (std::max (std::abs (e), 1.0), e);
    // A positive delta moves towards the start. At the default singleStep, a delta of 0.25 is 2.5
    // steps or 0.25 units, and 0.01 is raised to one step, 0.1 units.
    setVisibleRange (visibleStart - step * singleStep, visibleEnd - step * singleStep);
}

} // namespace juce
