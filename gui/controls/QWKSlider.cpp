/*
 * Runs a slider whose value is shown in a box that glides along its track, alone or as one of the
 * two handles of a range control. valueChanged turns the displayed value into a box in local
 * coordinates, eases it there and hands it to the painter through publishBox. valueBoxTransform
 * then places that box in the control, and painting, focus ring and hit testing share it so that
 * they agree. Presses record a reference point and value in mouseDown, which mouseDrag needs
 * before it can work out a new value. The compact style also shows or hides its text with
 * modifiers, arrow keys, typing and focus.
 */
#include "gui/controls/QWKSlider.h"
#include "gui/controls/QWKControlPainter.h"

#include "gui/controls/QWKControlColours.h"

#include "gui/controls/QWKTextRunList.h"
#include "gui/framework/QWKColorPalette.h"
#include "params/ParameterConversions.h"
#include "params/ParameterText.h"
#include "platform/gfx/Matrix.h"
#include "platform/gfx/MaskFilter.h"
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
// -44 degrees: the tilt of a horizontal slider's box (not for style 10).
constexpr float horizontalTilt = -0.76794487f;

gfx::Matrix toMatrix (const AffineTransform& t)
{
    // Both types hold the two rows in the same order, so the elements pass straight through.
    return gfx::Matrix::makeAll (t.mat00, t.mat01, t.mat02, t.mat10, t.mat11, t.mat12);
}

// Whether a point lies on a rounded rectangle, within a tolerance.
bool roundedContains (const QWKRect16& r, float radius, float px, float py, float tolerance)
{
    if (! (r.width > 0.0f) || ! (r.height > 0.0f)) return false;
    // Limiting the radius to half the shorter side keeps left <= right and top <= bottom, so the
    // inner core never turns inside out.
    radius = std::clamp (radius, 0.0f, std::min (r.width, r.height) / 2.0f);
    const float left = r.x + radius, right = r.x + r.width - radius;
    const float top = r.y + radius, bottom = r.y + r.height - radius;
    const float dx = px < left ? left - px : (px > right ? px - right : 0.0f);
    const float dy = py < top ? top - py : (py > bottom ? py - bottom : 0.0f);
    return std::sqrt (dx * dx + dy * dy) <= radius + tolerance;
}

} // namespace

QWKControl::Options QWKSlider::optionsFor (const ParameterDescriptor& row)
{
    // Frequencies also accept note names and fractions have their own syntax; the remaining kinds
    // take plain numbers.
    auto o = Options::draggedWithTap (row);
    o.entryMode = row.valueKind == ValueKind::frequency
                      ? QWKTypedEntry::numberOrNote
                      : (row.valueKind == ValueKind::fraction ? QWKTypedEntry::fraction : QWKTypedEntry::number);
    return o;
}

// ---- Transform -----------------------------------------------------------------------

AffineTransform QWKSlider::valueBoxTransform (const Geometry& g, bool useValue, float boxX, float w, float h,
                                              float controlHeight)
{
    const auto& d = *g.descriptor;
    const gfx::Rect& r = g.valueRect;
    const float c = boxX + w / 2.0f;
    // Handle modes are tested first, so they override both the widget style and the orientation.
    if (g.handleMode == 1 || g.handleMode == 2)
    {
        // t is 1 when the box centre is at the left end of the value area, 0 in the middle and -1
        // at the right end, so the shift below pulls the box inwards. With left 10, width 100, w
        // 40 and centre 10, t is 1 and the box moves 40 * 0.5 * 0.33 = 6.6 px right; at centre 110
        // it moves 6.6 px left.
        const float t = useValue && r.width() > 0.0f ? (r.width() / 2.0f + r.left - c) / (r.width() / 2.0f) : 0.0f;
        const float k = d.widgetStyle == WidgetStyle::compact ? 12.0f : 4.0f;
        // Mode 1 measures up from the control's bottom edge and mode 2 down from its top. With
        // height 60, gap 11, h 20 and k 4, mode 1 gives 60 - 5.5 - 5 - 5 = 44.5 and mode 2 gives
        // 15.5.
        const float ty =
            g.handleMode == 1 ? controlHeight - g.handleGap / 2.0f - 5.0f - h / k : g.handleGap / 2.0f + 5.0f + h / k;
        return AffineTransform::translation (w * t * 0.5f * 0.33f, ty);
    }
    // The box is kept centred on x = 0 for a vertical slider, so half its length moves its left
    // edge to the control's edge.
    if (d.widgetStyle == WidgetStyle::edgeAligned) return AffineTransform::translation (g.boxLength / 2.0f, 0.0f);
    if (d.horizontal)
    {
        const float a = d.widgetStyle == WidgetStyle::compact ? 0.0f : horizontalTilt;
        const float cs = std::cos (a), sn = std::sin (a);
        const float mid = r.top + r.height() / 2.0f;
        // Rotates about (c, 0), the centre of a horizontal box, and moves that point to (c, mid).
        // The tilt therefore leaves the box's position along the track unchanged.
        return { cs, -sn, c - c * cs, sn, cs, mid - c * sn };
    }
    return AffineTransform::translation (r.left + r.width() / 2.0f, 0.0f);
}

AffineTransform QWKSlider::valueBoxTransform (bool useValue, float boxX, float w, float h, float controlHeight) const
{
    return valueBoxTransform (geometry, useValue, boxX, w, h, controlHeight);
}

Rectangle<float> QWKSlider::valuePlate() const
{
    if (descriptor.widgetStyle != WidgetStyle::edgeAligned || valueTextBounds.isEmpty()) return {};
    // As the painter places it: the text right-aligned at the value area's
    // right edge in the box, which the box transform moves into the control.
    const float right = valueBox.x + std::max (0.0f, geometry.valueRect.right);
    const Rectangle<float> plate (right - valueTextBounds.width() - 3.0f, valueBox.y + 1.0f,
                                  valueTextBounds.width() + 6.0f, std::max (0.0f, valueBox.height - 2.0f));
    // For this style the transform is a pure translation in every handle mode, so the result is
    // the plate itself and not a larger bounding box.
    const auto t = valueBoxTransform (true, valueBox.x, valueBox.width, valueBox.height, (float) getHeight());
    return plate.transformedBy (t);
}

Point<int> QWKSlider::valueBoxCentre() const
{
    // Passing false leaves out the inward shift of a range handle, so the centre follows the box's
    // own position along the track.
    const auto t = valueBoxTransform (false, valueBox.x, valueBox.width, valueBox.height, (float) getHeight());
    const Rectangle<float> box (valueBox.x, valueBox.y, valueBox.width, valueBox.height);
    Rectangle<float> placed = box.transformedBy (t);
    // From local to parent coordinates: the component's position is added first, and its own
    // transform, if it has one, is applied to the sum.
    Point<float> centre = placed.getCentre() + getPosition().toFloat();
    if (isTransformed()) centre = centre.transformedBy (getTransform());
    return centre.roundToInt();
}

// ---- Painter -------------------------------------------------------------------------

namespace
{
// WCAG 2 relative luminance of an ARGB colour's RGB.
float relativeLuminance (std::uint32_t argb)
{
    // Takes the lowest byte of its argument, so callers just shift the channel down and the higher
    // bits, alpha included, drop out.
    const auto channel = [] (std::uint32_t byte) {
        const float c = (float) (byte & 0xffu) / 255.0f;
        return c <= 0.04045f ? c / 12.92f : std::pow ((c + 0.055f) / 1.055f, 2.4f);
    };
    return 0.2126f * channel (argb >> 16) + 0.7152f * channel (argb >> 8) + 0.0722f * channel (argb);
}
} // namespace

std::uint32_t QWKSlider::valuePlateColour (std::uint32_t ink)
{
    // White or near-black, whichever the ink contrasts with more.
    constexpr std::uint32_t light = 0xFFFFFFFFu, dark = 0xFF15171Bu;
    const float l = relativeLuminance (ink);
    // Contrast ratios, lighter ground over darker ink and the reverse. Black ink gives 1.05 / 0.05
    // = 21 on white and less than 1 on the dark ground, so white wins; white ink gives 1 against
    // about 18, so dark wins. A tie goes to white.
    const float onLight = 1.05f / (l + 0.05f), onDark = (l + 0.05f) / (relativeLuminance (dark) + 0.05f);
    return onLight >= onDark ? light : dark;
}

QWKSlider::ControlPainter::ControlPainter (const ParameterDescriptor& rowIn, float initialValue, const Geometry& g)
    : Painter (painterChannels, rowIn, initialValue), geometry (g)
{}

gfx::Rect QWKSlider::ControlPainter::plateInBox (const Data& data, const QWKRect16& b) const
{
    // An empty rectangle means no plate: another style, no text yet, fully transparent ink, or
    // text without extent. paintItems and paintControl both rely on this.
    if (row.widgetStyle != WidgetStyle::edgeAligned || data.text == nullptr) return {};
    const std::uint32_t ink = QWKControl::textColour (row, data.colourScheme, data.coveredByModal);
    if ((ink >> 24) == 0) return {};
    const float w = std::max (0.0f, geometry.valueRect.right);
    // Measured with the same origin, width and height that paintControl passes to drawTextRunList,
    // so the plate fits the text as it is drawn. A change to one has to be made to the other.
    const gfx::Rect t = textRunListBounds (data.text->lists[0], b.x, b.y, w, b.height, 1.0f);
    if (t.isEmpty()) return {};
    return gfx::Rect::fromLTRB (t.left - 3.0f, b.y + 1.0f, t.right + 3.0f, b.y + b.height - 1.0f);
}

void QWKSlider::ControlPainter::paintItems (gfx::Canvas* canvas, const Data& data)
{
    // The box is read once for the frame and reused by paintControl. Otherwise a box published in
    // between could put the plate in one place and hide the scale labels of another.
    frameBox = box.load();
    frameBoxTaken = true;
    const gfx::Rect inBox = plateInBox (data, frameBox);
    if (inBox.isEmpty())
    {
        drawItems (canvas);
        return;
    }
    // Item bounds are in control coordinates, so the plate has to be taken out of the box's own
    // space before the two are compared.
    const auto t =
        valueBoxTransform (geometry, true, frameBox.x, frameBox.width, frameBox.height, controlHeight.load());
    const auto placed =
        Rectangle<float>::leftTopRightBottom (inBox.left, inBox.top, inBox.right, inBox.bottom).transformedBy (t);
    const auto plate = gfx::Rect::fromXYWH (placed.getX(), placed.getY(), placed.getWidth(), placed.getHeight());
    // Leaves out items tagged "scale" whose bounds touch the plate; all other items are drawn even
    // when they lie under it.
    const auto drawUnlessHidden = [&plate] (const QWDrawingItem& item, gfx::Canvas* c) {
        if (item.tag == "scale" && item.path.bounds().intersects (plate)) return;
        item.draw (c);
    };
    backgroundItemList().drawEach (canvas, drawUnlessHidden);
    labelItemList().drawEach (canvas, drawUnlessHidden);
}

void QWKSlider::ControlPainter::paintControl (gfx::Canvas* canvas, const Data& data)
{
    const auto& d = row;
    // The snapshot from paintItems serves one paint. Clearing the flag makes a later call without
    // a snapshot load the current box.
    const QWKRect16 b = frameBoxTaken ? frameBox : box.load();
    frameBoxTaken = false;
    const gfx::Rect boxRect = gfx::Rect::fromXYWH (b.x, b.y, b.width, b.height);
    const gfx::RRect rr = gfx::RRect::makeRectXY (boxRect, d.cornerRadius, d.cornerRadius);
    gfx::Path path;
    path.addRRect (rr);

    // This count takes the canvas back past the transform and any clip set for the text, whichever
    // branch runs below.
    const int count = canvas->save();
    canvas->concat (toMatrix (valueBoxTransform (geometry, true, b.x, b.width, b.height, controlHeight.load())));
    canvas->save();
    const bool dark = data.colourScheme == QWKColourScheme::dark;
    // The edge-aligned style has no body, so it gets no shadow either.
    if (d.widgetStyle != WidgetStyle::edgeAligned)
    {
        std::uint32_t shadowColour = 0x26000000u;
        float blur = 6.0f;
        if (d.widgetStyle == WidgetStyle::outlined)
        {
            shadowColour = accentColour (d, data.colourScheme, 0x1A);
            blur = 0.0f;
        }
        else if (d.widgetStyle == WidgetStyle::compact)
        {
            shadowColour = dark ? 0xB2000000u : 0x47000000u;
            blur = 2.0f;
        }
        gfx::Paint shadow (shadowColour);
        shadow.setAntiAlias (true);
        // Converts a blur radius to the filter's sigma: 6 gives about 3.96 and 2 gives about 1.65.
        // A blur of 0 leaves the shape's edge sharp.
        if (blur > 0.0f)
            shadow.setMaskFilter (gfx::MaskFilter::makeBlur (gfx::BlurStyle::normal, 0.57735f * blur + 0.5f, true));
        canvas->drawPath (path, shadow);
    }
    canvas->restore();

    if (d.widgetStyle == WidgetStyle::outlined)
    {
        // Wipes what is already on the canvas inside the box, the shadow included, so that none of
        // it shows through the translucent body drawn afterwards.
        gfx::Paint clear (0u);
        clear.setBlendMode (gfx::BlendMode::clear);
        canvas->drawRRect (rr, clear);
        gfx::Paint outline (accentColour (d, data.colourScheme, 0xBF));
        outline.setStyle (gfx::Paint::Style::stroke);
        outline.setStrokeWidth (1.0f);
        outline.setAntiAlias (true);
        canvas->drawRRect (rr, outline);
        // The body: the look-and-feel's slider fill, seen through at 0xBF.
        const std::uint32_t fillColour = scaffold != nullptr ? scaffold->getColour (sliderFillColourId) : 0u;
        gfx::Paint body ((fillColour & 0x00ffffffu) | 0xBF000000u);
        body.setAntiAlias (true);
        canvas->drawPath (path, body);
    }
    else if (d.widgetStyle != WidgetStyle::edgeAligned)
    {
        gfx::Paint body (accentColour (d, data.colourScheme, 0xFF));
        body.setAntiAlias (true);
        canvas->drawRRect (rr, body);
    }

    if (data.text != nullptr)
    {
        const auto& list = data.text->lists[0];
        const float textWidth = unionOfRunBounds (list.runs).width();
        if (d.widgetStyle == WidgetStyle::compact)
        {
            // The box widens gradually after the text is switched on. Waiting until the text fits
            // keeps it from spilling over a box that is still growing.
            if (showText.load() && textWidth <= b.width)
                drawTextRunList (list, canvas, b.x, b.y, b.width, b.height, 1.0f);
        }
        else if (d.widgetStyle == WidgetStyle::edgeAligned)
        {
            const float w = std::max (0.0f, geometry.valueRect.right);
            const std::uint32_t ink = QWKControl::textColour (d, data.colourScheme, data.coveredByModal);
            // The value sits on a plate of its own: the slider's scale
            // labels lie in the column the value travels along, and without
            // the plate the value is drawn across them ("50ms" over "50").
            // The plate also gives the value a ground it reads on whatever
            // lies behind the slider.
            const gfx::Rect plateRect = plateInBox (data, b);
            if (! plateRect.isEmpty())
            {
                gfx::Paint plate (valuePlateColour (ink));
                plate.setAntiAlias (true);
                canvas->drawRRect (gfx::RRect::makeRectXY (plateRect, 3.0f, 3.0f), plate);
            }
            drawTextRunList (list, canvas, b.x, b.y, w, b.height, 1.0f);
            gfx::Paint line (ink);
            const float y = b.y + b.height / 2.0f - 0.5f;
            // A 3 px line from the box towards the value, ending 4 px short of the text. With b.x
            // 0, w 100 and text 30 px wide it runs from 8.25 to 66, which is 1 px clear of the
            // plate.
            canvas->drawRect (gfx::Rect::fromLTRB (b.x + 8.25f, y - 1.5f, b.x + w - textWidth - 4.0f, y + 1.5f), line);
        }
        else
        {
            float x = b.x;
            if (textWidth > b.width)
            {
                // Text wider than the box is cut at the rounded outline and starts further left by
                // half the excess: 50 px of text in a 40 px box moves 5 px.
                canvas->clipRRect (rr, gfx::ClipOp::intersect, true);
                x -= (textWidth - b.width) / 2.0f;
            }
            drawTextRunList (list, canvas, x, b.y, b.width, b.height, 1.0f);
        }
    }
    canvas->restoreToCount (count);
}

// ---- Construction --------------------------------------------------------------------

QWKSlider::QWKSlider (QWKAudioParameter& p, unsigned index, int handleMode, int boxLength)
    : QWKControl (p, index, optionsFor (p.getTable().descriptor (index)))
{
    // The geometry is filled in before the painter is made, because the painter is constructed
    // from it and its transform reads the descriptor through this pointer.
    geometry.descriptor = &descriptor;
    geometry.handleMode = handleMode;
    geometry.boxLength = (float) boxLength;
    // Compact boxes are square, boxLength on each side; the other styles are 20 px thick.
    geometry.boxThickness = descriptor.widgetStyle == WidgetStyle::compact ? (float) boxLength : 20.0f;
    const auto& r = descriptor.contentRect;
    geometry.valueRect = gfx::Rect::fromXYWH (r.x, r.y, r.width, r.height);
    // The free strip between the two handles of a range control; the transform and hitTest each
    // keep to half of it.
    geometry.handleGap = (handleMode == 1 || handleMode == 2) ? 11.0f : 0.0f;
    valueBox = { 0.0f, 0.0f, geometry.boxLength, geometry.boxThickness };

    editFocusRing ([&] (QWKFocusRing::Data& ring) {
        // Later tests override earlier ones: an edge-aligned range handle ends with offset 1, not
        // 2.5.
        if (handleMode == 1 || handleMode == 2) ring.offset = 2.5f;
        if (descriptor.widgetStyle == WidgetStyle::edgeAligned) ring.offset = 1.0f;
        if (descriptor.widgetStyle == WidgetStyle::compact) ring.offset = 2.0f;
    });

    sliderPainter = std::make_shared<ControlPainter> (table().descriptor (index), displayedValue.load(), geometry);
    painter = sliderPainter;
    setPainter (painter);
    // Gives the painter a valid box and height before the first update can lead to a paint.
    publishBox();

    updateMouseCursor();
    refreshEnabledState();
    displayedValueChanged();
    update (true);
}

// ---- Per tick ------------------------------------------------------------------------

void QWKSlider::publishBox()
{
    // The box goes over as one unit and the height separately. Call this after each change to
    // valueBox or to the control's height, or the painter keeps drawing from the old values.
    sliderPainter->box.store (valueBox);
    sliderPainter->controlHeight.store ((float) getHeight());
}

Point<float> QWKSlider::boxCentre() const
{
    return { valueBox.x + valueBox.width / 2.0f, valueBox.y + valueBox.height / 2.0f };
}

void QWKSlider::valueChanged()
{
    const bool style10 = descriptor.widgetStyle == WidgetStyle::compact;
    bool rebuilt = false;
    // The stale flag is cleared by the test itself; while text is being typed the rebuild happens
    // on every pass.
    if (textStale.exchange (false) || typedText.isNotEmpty())
    {
        if (style10)
        {
            String name;
            for (auto* c = reinterpret_cast<const unsigned char*> (descriptor.name); c != nullptr && *c != 0; ++c)
                name += (juce_wchar) *c;
            tooltipText = name + ": "
                          + textWithUnit (table(), parameterIndex, painter->getPending().language,
                                          normalisedToPlainSnapped (table(), parameterIndex, displayedValue.load()));
            if (shown) setTooltip (tooltipText);
        }
        // Measured before the size is worked out below, since a compact box that shows its text
        // takes its width and height from these bounds.
        valueTextBounds = updateValueText();
        rebuilt = true;
    }

    auto& channel = sliderPainter->channel (valueChannel);
    const gfx::Rect& r = geometry.valueRect;
    float w = geometry.boxLength, h = geometry.boxThickness;
    if (style10 && (typing || textShown))
    {
        // Room for the rounded ends plus the text. With corner radius 8 and text 24 x 12 the box
        // becomes 10 + 24 = 34 wide and 19 high, the minimum height.
        w = std::max (descriptor.cornerRadius + 2.0f, 6.0f) + valueTextBounds.width();
        h = std::max (valueTextBounds.height() + 6.0f, 19.0f);
    }

    // A new value (rebuilt text) moves the box too, even when its channel
    // completed at once; and the pass after the glide ended (the control's
    // update gives one) lands the box on its value, which the glide's last
    // eased step left a fraction of a pixel short of.
    if (channel.isRunning() || rebuilt || ! (valueBox.width == w && valueBox.height == h) || ! glideLanded)
    {
        const float v = std::clamp (displayedValue.load(), 0.0f, 1.0f);
        QWKRect16 target { 0.0f, 0.0f, w, h };
        if (descriptor.horizontal)
        {
            // The box is centred on the value's place along the track. With left 10, width 100 and
            // v 0.25 the centre is at 35, or at 85 when the parameter is inverted.
            const float p = descriptor.inverted ? 1.0f - v : v;
            target.x = r.left + p * r.width() - w / 2.0f;
            target.y = -h / 2.0f;
            if (style10)
            {
                const float e = focusRingData()->offset + w / 2.0f;
                const float m = std::min (r.left, descriptor.bounds.width - r.right);
                if (m < e) target.x += (v - 0.5f) * -2.0f * (e - m);
            }
        }
        else
        {
            // Higher values lie further up. With top 10, height 100 and v 0.25 the centre is at
            // 85. Across the track the box is centred on 0, and the transform moves it into the
            // control.
            target.y = r.top + (1.0f - v) * r.height() - h / 2.0f;
            target.x = -w / 2.0f;
        }

        // The box follows faster during a drag. The channel is told just when the figure changes,
        // not on every pass.
        const float constant = dragMoved ? 50.0f : 100.0f;
        if (constant != lastTimeConstant)
        {
            channel.setDuration (constant);
            lastTimeConstant = constant;
        }

        // With no glide under way there is nothing to ease, so the box goes straight to its
        // target.
        const bool jump = ! channel.animate || ! channel.isRunning() || channel.progress.load() >= 1.0f;
        const float k = channel.coefficient.load();
        // k is the share of the remaining distance that is kept: with k 0.8 a box 10 px from its
        // target ends 8 px from it.
        const auto ease = [&] (float current, float to) { return jump ? to : to + k * (current - to); };
        // Centre and size are eased separately and the corner is derived from them, so a compact
        // box that widens while it moves grows evenly to both sides. Across the track the centre
        // is not eased.
        const Point<float> centre = boxCentre();
        const float nw = ease (valueBox.width, w), nh = ease (valueBox.height, h);
        const float cx = descriptor.horizontal ? ease (centre.x, target.x + w / 2.0f) : target.x + w / 2.0f;
        const float cy = descriptor.horizontal ? target.y + h / 2.0f : ease (centre.y, target.y + h / 2.0f);
        valueBox = { cx - nw / 2.0f, cy - nh / 2.0f, nw, nh };
        glideLanded = jump;
        // Published before the signal goes out, so listeners run when the painter already has the
        // new box.
        publishBox();
        valueBoxMoved.emit();
    }

    // Done on every pass, even when the box stays put, because the colour scheme or a covering
    // modal can change the ring's colour on its own.
    const auto t = valueBoxTransform (true, valueBox.x, valueBox.width, valueBox.height, (float) getHeight());
    const int scheme = painter->getPending().colourScheme;
    const bool covered = painter->getPending().coveredByModal;
    editFocusRing ([&] (QWKFocusRing::Data& ring) {
        ring.transform = { t.mat00, t.mat01, t.mat02, t.mat10, t.mat11, t.mat12 };
        ring.x = valueBox.x;
        ring.width = valueBox.width;
        ring.height = valueBox.height;
        ring.radius = descriptor.cornerRadius;
        if (descriptor.widgetStyle == WidgetStyle::edgeAligned)
        {
            ring.kind = QWKFocusRing::linesAboveAndBelow;
            const std::uint32_t c = textColour (descriptor, scheme, covered);
            // Unpacks ARGB into floats. Here the ink's alpha is kept, so the ring fades with the
            // text, while the accent colour below is made fully opaque.
            ring.colour = { (float) ((c >> 16) & 0xff) / 255.0f, (float) ((c >> 8) & 0xff) / 255.0f,
                            (float) (c & 0xff) / 255.0f, (float) ((c >> 24) & 0xff) / 255.0f };
        }
        else
        {
            const std::uint32_t c = accentColour (descriptor, scheme, 0xff);
            ring.colour = { (float) ((c >> 16) & 0xff) / 255.0f, (float) ((c >> 8) & 0xff) / 255.0f,
                            (float) (c & 0xff) / 255.0f, 1.0f };
        }
        ring.y = valueBox.y - ring.lineLift();
        ring.enabled = true;
    });
}

// ---- Hit testing ---------------------------------------------------------------------

bool QWKSlider::hitTest (int x, int y)
{
    // Holes are tested first and win over the children and the value box. Their edges belong to
    // them, and an empty rectangle is skipped.
    for (const auto& r : descriptor.holeRects)
        if (r.width > 0.0f && r.height > 0.0f && x >= r.x && y >= r.y && x <= r.x + r.width && y <= r.y + r.height)
            return false;
    if (geometry.handleMode == 0) return Component::hitTest (x, y);

    // A range handle replaces the default test, so it has to honour the click flags itself:
    // visible children come first, each asked in its own coordinates, then the handle's half.
    bool self = true, children = true;
    getInterceptsMouseClicks (self, children);
    if (children)
        for (auto* child : getChildren())
            if (child->isVisible() && child->hitTest (x - child->getX(), y - child->getY())) return true;
    if (! self) return false;
    const float middle = geometry.valueRect.top + geometry.valueRect.height() / 2.0f;
    const float half = geometry.handleGap / 2.0f;
    // Mode 1 owns the part above the gap and mode 2 the part below. With the middle at 30 and a
    // gap of 11, mode 1 takes y below 24.5; mode 2 subtracts its own position, so at getY() 30 it
    // takes local y from 5.5 on.
    if (geometry.handleMode == 1) return x >= 0 && y >= 0 && x < getWidth() && (float) y < middle - half;
    return x >= 0 && x < getWidth() && y < getHeight() && (float) y >= middle + half - (float) getY();
}

bool QWKSlider::hitTestValueArea (Point<float> p) const
{
    const auto t = valueBoxTransform (true, valueBox.x, valueBox.width, valueBox.height, (float) getHeight());
    // The point is taken back into the box's own space, where the box is upright. This lets the
    // plain rounded rectangle test serve a tilted box too.
    const Point<float> local = p.transformedBy (t.inverted());
    return roundedContains (valueBox, descriptor.cornerRadius, local.x, local.y, 1.0f);
}

void QWKSlider::resized()
{
    // A handle places its box from the control's height: the painter must
    // see the new height even when the value stays.
    if (sliderPainter == nullptr) return;
    publishBox();
    needsUpdate.store (true);
}

// ---- Mouse and keys ------------------------------------------------------------------

int QWKSlider::dragStepMode (ModifierKeys modifiers) const
{
    // Command alone gives fine steps. Shift swaps the other two: with granularity 1 a plain drag
    // is coarse and shift makes it standard, otherwise the reverse. Combinations of modifiers
    // count as a plain drag.
    const auto m = inputMap.meaningOf (modifiers);
    if (m.isOnly (QWKInputMap::command)) return fineStep;
    if (m.isOnly (QWKInputMap::shift)) return granularity == 1 ? standardStep : coarseStep;
    return granularity == 1 ? coarseStep : standardStep;
}

void QWKSlider::showTextDisplay (bool on)
{
    // textShown widens the box in valueChanged, while showText lets the painter draw the text.
    // Typing keeps the text on even when the display is switched off.
    textShown = on;
    sliderPainter->showText.store (on || typing);
    sliderPainter->channel (valueChannel).snap = true;
    needsUpdate.store (true);
}

void QWKSlider::mouseDown (const MouseEvent& e)
{
    // A range control passes its own presses on to both handles; a popup
    // click there opens the parameter menu through the range control once,
    // not once more per handle.
    if (geometry.handleMode != 0 && e.eventComponent != this && inputMap.isPopupClick (e.mods)) return;
    // Taken before the base class sees the press, so the drag starts from the value that was
    // displayed at that moment.
    const float remembered = displayedValue.load();
    dragMoved = false;
    QWKControl::mouseDown (e);
    if (! dragging) return; // the base took the press (menu, double click, MIDI learn)
    referenceValue = remembered;
    referenceValueValid = true;
    if (handleModifierClick (e.mods)) return;

    const auto m = inputMap.meaningOf (e.mods);
    if (descriptor.widgetStyle == WidgetStyle::compact && (m.has (QWKInputMap::shift) || m.has (QWKInputMap::command)))
        showTextDisplay (true);

    // A press on the box, or one passed on by the range control, leaves the value alone and just
    // anchors the drag.
    if (hitTestValueArea (e.position) || (e.originalComponent != this && geometry.handleMode != 0))
    {
        dragReference = e.getPosition();
        referenceValid = true;
        return;
    }

    // A press on the track.
    const float p = descriptor.horizontal ? e.position.x : e.position.y;
    // A press within a scale mark's region sets that mark's value, snapped to the fine step. The
    // region's ends do not count as inside, and command alone skips the marks.
    if (! m.isOnly (QWKInputMap::command))
        for (const auto& region : descriptor.scaleMarks)
            if (region.from < p && p < region.to)
            {
                const float n = plainToNormalised (table(), parameterIndex,
                                                   snapToStep (table(), parameterIndex, fineStep, region.value));
                setNormalisedNotifying (n);
                referenceValue = n;
                dragReference = e.getPosition();
                referenceValid = true;
                return;
            }

    // Elsewhere the press counts as a drag from the box's centre to the pointer. On a horizontal
    // slider with the centre at 40, a press at 100 is a drag of 60 px; the other axis uses the
    // pointer's own coordinate, so its offset is 0.
    const auto t = valueBoxTransform (true, valueBox.x, valueBox.width, valueBox.height, (float) getHeight());
    const Point<float> centre = boxCentre().transformedBy (t);
    const Point<int> reference = descriptor.horizontal ? Point<int> ((int) centre.x, e.getPosition().y)
                                                       : Point<int> (e.getPosition().x, (int) centre.y);
    if (reference != e.getPosition())
    {
        const int mode = m.isOnly (QWKInputMap::command) ? (int) fineStep : dragStepMode (e.mods);
        referenceValue = dragToValue (mode, referenceValue, (float) (e.getPosition().x - reference.x),
                                      (float) (e.getPosition().y - reference.y));
    }
    // Further movement is measured from the press, together with the value the jump has just
    // produced.
    dragReference = e.getPosition();
    referenceValid = true;
}

void QWKSlider::mouseDrag (const MouseEvent& e)
{
    const Point<float> centre = boxCentre();
    // A change of modifiers is dealt with first; when it takes the event, no value is computed
    // from the references.
    if (handleDragModifierChange (e.mods, true, centre.x, centre.y)) return;
    // Both references must be set by the press. A path through mouseDown that can lead here has to
    // provide them.
    if (! referenceValid || ! referenceValueValid) throw std::runtime_error ("MRVChecked: value not valid");
    const int mode = dragStepMode (e.mods);
    const auto m = inputMap.meaningOf (e.mods);
    if (descriptor.widgetStyle == WidgetStyle::compact && (m.has (QWKInputMap::shift) || m.has (QWKInputMap::command))
        && ! typing && ! textShown)
        showTextDisplay (true);

    const int dx = e.getPosition().x - dragReference.x, dy = e.getPosition().y - dragReference.y;
    // Makes valueChanged use the shorter glide until mouseUp clears it.
    if (dx != 0 || dy != 0) dragMoved = true;
    if (mode != fineStep)
    {
        // The offset is always the whole distance from a fixed reference, so rounding to steps
        // does not add up over many events.
        dragToValue (mode, referenceValue, (float) dx, (float) dy);
        return;
    }

    // Screen y grows downwards, so it is negated to let an upward drag raise the value.
    const int d = descriptor.horizontal ? dx : -dy;
    if (d == 0) return;
    const auto& t = table();
    const float s = normalisedToPlainSnapped (t, parameterIndex, referenceValue);
    // The step can depend on the value, so it is looked up anew for each event; stepPlain carries
    // the direction in its sign.
    const StepSize step = stepForValue (t, parameterIndex, fineStep, s);
    const float stepPlain = (float) step.numerator / (float) step.denominator * (d < 0 ? -1.0f : 1.0f);
    const float span = descriptor.horizontal ? geometry.valueRect.width() : geometry.valueRect.height();
    const float pixelsPerStep = std::abs (plainToNormalised (t, parameterIndex, s + stepPlain) - referenceValue) * span;
    // Each fine step takes twice the pixels it covers on the track, and at least 1 px. With 3 px
    // per step, 13 px give 13 / 6, rounded to 2 steps.
    const float n = std::round ((float) d / std::max (2.0f * pixelsPerStep, 1.0f));
    // The reference stays where it is, so slow movements add up until they amount to a step.
    if (n == 0.0f) return;
    // stepPlain already has the sign, hence the absolute count; multiplying by a signed n would
    // turn downward drags upwards.
    const float next = snapToStep (t, parameterIndex, fineStep, s + std::abs (n) * stepPlain);
    if (next != s) setNormalisedNotifying (plainToNormalised (t, parameterIndex, next));
    // Value and point move on together, so the next event counts from here with the step size of
    // the new value.
    referenceValue = plainToNormalised (t, parameterIndex, next);
    dragReference = e.getPosition();
}

void QWKSlider::mouseUp (const MouseEvent& e)
{
    // When keyboard focus remains, the text stays visible and focusLost hides it later.
    if (descriptor.widgetStyle == WidgetStyle::compact && doubleClickKeyEntry == 1 && ! hasKeyboardFocus (false))
        showTextDisplay (false);
    dragMoved = false;
    QWKControl::mouseUp (e);
}

void QWKSlider::focusLost (FocusChangeType cause)
{
    if (descriptor.widgetStyle == WidgetStyle::compact) showTextDisplay (false);
    QWKControl::focusLost (cause);
}

void QWKSlider::arrowKeyPressed (const KeyRecord& record)
{
    // Switched on before the base class handles the key, so the box is already set to widen for
    // the value that the key produces.
    if (descriptor.widgetStyle == WidgetStyle::compact) showTextDisplay (true);
    QWKControl::arrowKeyPressed (record);
}

void QWKSlider::typedTextChanged (const String& text)
{
    textStale.store (true);
    if (descriptor.widgetStyle != WidgetStyle::compact) return;
    // Just the compact style tracks typing, since it alone hides its text and sizes the box to fit
    // it. Emptying the entry hides the text again unless textShown still holds it.
    typing = text.isNotEmpty();
    sliderPainter->showText.store (typing || textShown);
}

} // namespace juce
