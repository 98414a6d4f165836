/*
 * Turns mouse drags into a normalised value from 0 to 1 and paints it as text, a bar, or a fill
 * with an indicator line and dot. A press stores a reference value and position, and drags are
 * measured from that pair: ordinary ones apply the whole distance at once through dragToValue,
 * Command drags count fine steps and move the pair along. The painter eases towards a new value on
 * the value channel, starting from the value it last drew.
 */
#include "gui/controls/QWKNumberControl.h"
#include "gui/controls/QWKControlPainter.h"

#include "gui/controls/QWKControlColours.h"

#include "gui/controls/QWKTextRunList.h"
#include "params/ParameterConversions.h"
#include "platform/gfx/Paint.h"
#include "platform/gfx/Path.h"
#include "platform/gfx/RRect.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace juce
{
namespace
{

using controlPainter::painterChannels;
using controlPainter::valueChannel;

gfx::Rect valueRectOf (const ParameterDescriptor& row)
{
    const auto& r = row.contentRect;
    return gfx::Rect::fromXYWH (r.x, r.y, r.width, r.height);
}

} // namespace

// Runs in the constructor's initialiser list, before the base exists, so it works from the row
// alone and must not need an object.
QWKControl::Options QWKNumberControl::optionsFor (const ParameterDescriptor& row)
{
    auto o = Options::draggedWithTap (row);
    o.entryMode = row.valueKind == ValueKind::frequency ? QWKTypedEntry::numberOrNote : QWKTypedEntry::number;
    return o;
}

// ---- Painter -------------------------------------------------------------------------

QWKNumberControl::ControlPainter::ControlPainter (const ParameterDescriptor& rowIn, float initialValue)
    : Painter (painterChannels, rowIn, initialValue), valueRect (valueRectOf (rowIn)), vertical (! rowIn.horizontal),
      shownValue (initialValue)
{}

// Opens gaps in the field's border where captions cross it, then draws the captions last so that
// they lie on top. Items other than the stroked border are drawn unchanged.
void QWKNumberControl::ControlPainter::paintItems (gfx::Canvas* canvas, const Data&)
{
    backgroundItemList().drawEach (canvas, [this] (const QWDrawingItem& item, gfx::Canvas* c) {
        if (item.tag != "field edge" || ! item.hasStroke)
        {
            item.draw (c);
            return;
        }
        // The band the border's stroke covers, and the captions crossing it.
        const float half = item.strokeWidth / 2.0f;
        // A stroke lies half on each side of its path: with a width of 2, the band runs from 1
        // outside the edge to 1 inside it.
        const gfx::Rect edge = item.path.bounds();
        const gfx::Rect outer = edge.outset (half, half), inner = edge.inset (half, half);
        const int saved = c->save();
        for (const auto& caption : labelItemList().items)
        {
            const gfx::Rect glyphs = caption.path.bounds();
            const bool inside = glyphs.left >= inner.left && glyphs.right <= inner.right && glyphs.top >= inner.top
                                && glyphs.bottom <= inner.bottom;
            // A caption wholly within the inner rectangle, or clear of the band, touches no border
            // and needs no gap.
            if (glyphs.isEmpty() || ! glyphs.intersects (outer) || inside) continue;
            // Each difference clip adds to the ones before it, so several captions can each cut a
            // gap; the restore after the draw removes them together.
            c->clipRect (glyphs.outset (captionGap, captionGap), gfx::ClipOp::difference, true);
        }
        item.draw (c);
        c->restoreToCount (saved);
    });
    labelItemList().draw (canvas);
}

// The area left for the value text: a caption straddling the top edge pushes the top down below
// its glyphs, and the lowest such caption wins.
gfx::Rect QWKNumberControl::ControlPainter::textArea() const
{
    const gfx::Rect& r = valueRect;
    float top = r.top;
    for (const auto& caption : labelItemList().items)
    {
        const gfx::Rect glyphs = caption.path.bounds();
        const bool onTopEdge =
            glyphs.top < r.top && glyphs.bottom > r.top && glyphs.right > r.left && glyphs.left < r.right;
        if (! glyphs.isEmpty() && onTopEdge) top = std::max (top, glyphs.bottom + captionValueGap);
    }
    // Limited to the bottom edge, so a tall caption yields an empty area rather than one of
    // negative height.
    return gfx::Rect::fromLTRB (r.left, std::min (top, r.bottom), r.right, r.bottom);
}

void QWKNumberControl::ControlPainter::paintControl (gfx::Canvas* canvas, const Data& data)
{
    float v = data.value;
    auto& ease = channel (valueChannel);
    // The coefficient is the share of the remaining distance still held back, measured from the
    // last drawn frame and not from the start of the ease. With a target of 0.8, 0.4 last shown
    // and a coefficient of 0.5, this frame shows 0.6.
    if (ease.isRunning() && ease.progress.load() != 1.0f) v = v + ease.coefficient.load() * (shownValue - v);
    v = std::clamp (v, 0.0f, 1.0f);
    shownValue = v;

    const gfx::Rect& r = valueRect;
    const QWKTextList* valueText = data.text != nullptr ? &data.text->lists[0] : nullptr;

    // This style returns before the rounded clip is set up: a bar 6 high runs from 4 to 10 below
    // the middle, and the text box sits from 16 to 4 above it.
    if (row.widgetStyle == WidgetStyle::edgeAligned)
    {
        gfx::Paint bar (accentColour (row, data.colourScheme, 0xD9));
        const float mid = r.top + r.height() / 2.0f;
        canvas->drawRect (gfx::Rect::fromLTRB (r.left, mid + 4.0f, r.left + v * r.width(), mid + 10.0f), bar);
        if (valueText != nullptr) drawTextRunList (*valueText, canvas, r.left, mid - 16.0f, r.width(), 12.0f, 1.0f);
        return;
    }

    const int count = canvas->save();
    canvas->clipRRect (gfx::RRect::makeRectXY (r, row.cornerRadius, row.cornerRadius), gfx::ClipOp::intersect, true);
    const gfx::Rect t = textArea();
    if (row.widgetStyle == WidgetStyle::textOnly)
    {
        if (valueText != nullptr)
            drawTextRunList (*valueText, canvas, t.left + 2.0f, t.top, t.width() - 4.0f, t.height(), 1.0f);
        canvas->restoreToCount (count);
        return;
    }

    gfx::Paint fill (accentColour (row, data.colourScheme, 0x26));
    // Vertical fields fill from the bottom up: at 0.25, with top 10 and height 40, the edge is at
    // 40 and the fill covers 40 to 50.
    const float edge = vertical ? r.top + (1.0f - v) * r.height() : r.left + v * r.width();
    canvas->drawRect (vertical ? gfx::Rect::fromLTRB (r.left, edge, r.right, r.bottom)
                               : gfx::Rect::fromLTRB (r.left, r.top, edge, r.bottom),
                      fill);

    // The indicator runs behind the text, never through it.
    const int textClip = canvas->save();
    if (valueText != nullptr)
    {
        const gfx::Rect tb = textRunListBounds (*valueText, t.left, t.top, t.width(), t.height(), 1.0f);
        // Without this test, empty text would still cut a hole as large as the margins out of the
        // indicator.
        if (tb.width() > 0.0f || tb.height() > 0.0f)
            canvas->clipRRect (gfx::RRect::makeRectXY (tb.outset (4.0f, vertical ? 3.0f : 2.0f), 2.0f, 2.0f),
                               gfx::ClipOp::difference, true);
    }
    gfx::Paint indicator (accentColour (row, data.colourScheme, vertical ? 0xB2 : 0xCC));
    indicator.setAntiAlias (true);
    // The dot is smallest in the middle of the range and grows towards both ends: radius 2 at 0.5,
    // about 3.4 at 0.25, and 4 at 0 or 1.
    const float radius = 2.0f + 2.0f * std::sqrt (std::abs (1.0f - 2.0f * v));
    if (vertical)
    {
        canvas->drawRect (gfx::Rect::fromXYWH (r.left, edge, r.width(), 1.0f), indicator);
        canvas->drawCircle (r.centreX(), edge, radius, indicator);
    }
    else
    {
        canvas->drawRect (gfx::Rect::fromXYWH (edge, r.top, 1.0f, r.height()), indicator);
        canvas->drawCircle (edge, r.centreY(), radius, indicator);
    }
    canvas->restoreToCount (textClip);
    // Drawn after the inner restore, since the text would otherwise be clipped away by its own
    // hole.
    if (valueText != nullptr) drawTextRunList (*valueText, canvas, t.left, t.top, t.width(), t.height(), 1.0f);
    canvas->restoreToCount (count);
}

// ---- Control -------------------------------------------------------------------------

QWKNumberControl::QWKNumberControl (QWKAudioParameter& p, unsigned index)
    : QWKControl (p, index, optionsFor (p.getTable().descriptor (index))), valueRect (valueRectOf (descriptor)),
      dragLength (std::max ({ descriptor.contentRect.width, descriptor.contentRect.height, 124.0f }))
{
    numberPainter = std::make_shared<ControlPainter> (table().descriptor (index), displayedValue.load());
    painter = numberPainter;
    setPainter (painter);

    editFocusRing ([this] (QWKFocusRing::Data& ring) {
        if (descriptor.widgetStyle == WidgetStyle::textOnly) ring.offset = 2.0f;
        const gfx::Rect& r = valueRect;
        if (descriptor.widgetStyle == WidgetStyle::edgeAligned)
        {
            // The ring is 2 wider than the field on each side and 2 shorter at top and bottom.
            ring.x = r.left - 2.0f;
            ring.y = r.top + 2.0f;
            ring.width = r.width() + 4.0f;
            ring.height = r.height() - 4.0f;
        }
        else
        {
            ring.x = r.left;
            ring.y = r.top - ring.lineLift();
            ring.width = r.width();
            ring.height = r.height();
        }
        ring.radius = descriptor.cornerRadius;
        const auto a = accentColour (descriptor, numberPainter->getPending().colourScheme, 0xff);
        ring.colour = { (float) ((a >> 16) & 0xff) / 255.0f, (float) ((a >> 8) & 0xff) / 255.0f,
                        (float) (a & 0xff) / 255.0f, 1.0f };
        ring.enabled = true;
    });

    updateMouseCursor();
    refreshEnabledState();
    displayedValueChanged();
    update (true);
}

void QWKNumberControl::updateMouseCursor()
{
    // The parent test matters for the call from the constructor, when the control has no parent
    // yet.
    if (midiLearnActive && getParentComponent() != nullptr)
        setMouseCursor (getParentComponent()->getMouseCursor());
    else
        setMouseCursor (descriptor.horizontal ? MouseCursor::LeftRightResizeCursor : MouseCursor::UpDownResizeCursor);
}

void QWKNumberControl::mouseDown (const MouseEvent& e)
{
    // Read before the base handles the press, so the drag starts from the value displayed at that
    // moment, whatever the base does with it.
    const float remembered = displayedValue.load();
    QWKControl::mouseDown (e);
    if (! dragging) return; // the base took the press (menu, double click, MIDI learn)
    referenceValue = remembered;
    referenceValueValid = true;
    if (handleModifierClick (e.mods)) return;
    dragReference = e.getPosition();
    referenceValid = true;
}

void QWKNumberControl::mouseDrag (const MouseEvent& e)
{
    if (handleDragModifierChange (e.mods, true, valueRect.centreX(), valueRect.centreY())) return;
    // Both halves of the reference are a precondition: a distance is meaningless without the value
    // it is added to.
    if (! referenceValid || ! referenceValueValid) throw std::runtime_error ("MRVChecked: value not valid");

    const int dx = e.getPosition().x - dragReference.x, dy = e.getPosition().y - dragReference.y;
    const auto m = inputMap.meaningOf (e.mods);

    if (m.isOnly (QWKInputMap::command))
    {
        // Screen y grows downwards, so the sign is turned to make an upward drag raise the value.
        const int d = descriptor.horizontal ? dx : -dy;
        if (std::abs (d) <= 1) return;
        const auto& t = table();
        const float s = normalisedToPlainSnapped (t, parameterIndex, referenceValue);
        const StepSize step = stepForValue (t, parameterIndex, fineStep, s);
        const float stepPlain = (float) step.numerator / (float) step.denominator * (d < 0 ? -1.0f : 1.0f);
        // How far an ordinary drag would have to travel for one fine step at this value: with a
        // drag length of 200 and a step worth 0.01 of the range, 2 pixels.
        const float pixelsPerStep =
            std::abs (dragLength * (plainToNormalised (t, parameterIndex, s + stepPlain) - referenceValue));
        // A fine drag needs three times that distance, and at least 3 pixels a step. At 2 pixels
        // per step the divisor is 6, so 10 pixels round to 2 steps.
        const float n = std::round ((float) d / (pixelsPerStep > 1.0f ? 3.0f * pixelsPerStep : 3.0f));
        // The reference stays where it is, so slow movement adds up until it makes a step.
        if (n == 0.0f) return;
        // n carries the direction of d, the step its size.
        const float next = snapToStep (t, parameterIndex, fineStep, s + std::abs (n) * stepPlain);
        if (next != s) setNormalisedNotifying (plainToNormalised (t, parameterIndex, next));
        // The reference moves even when the value did not change, so the next movement counts from
        // here.
        referenceValue = plainToNormalised (t, parameterIndex, next);
        dragReference = e.getPosition();
        return;
    }

    // Command alone has returned above, so only standard and coarse remain; granularity 1 swaps
    // them, as QWKInputMap::stepMode does.
    const int stepMode = m.isOnly (QWKInputMap::shift) ? (granularity == 1 ? standardStep : coarseStep)
                                                       : (granularity == 1 ? coarseStep : standardStep);
    dragToValue (stepMode, referenceValue, (float) dx, (float) dy);
}

float QWKNumberControl::dragToValue (int stepMode, float startValue, float dx, float dy)
{
    // The drag length is at least 124 pixels, so small fields are not too sensitive: at 124,
    // moving 31 pixels changes the value by 0.25 before snapping.
    const float v = descriptor.horizontal ? startValue + dx / dragLength : startValue - dy / dragLength;
    return setNormalisedSnapped (stepMode, std::clamp (v, 0.0f, 1.0f));
}

void QWKNumberControl::valueChanged()
{
    numberPainter->channel (valueChannel).setDuration (150.0f);
    // The exchange reads and clears the flag in one step, so one request rebuilds the text once.
    if (textStale.exchange (false)) updateValueText();
}

void QWKNumberControl::typedTextChanged (const String&)
{
    // Marked stale before the update is requested, so that whoever acts on the request already
    // finds the flag set.
    textStale.store (true);
    needsUpdate.store (true);
}

} // namespace juce
