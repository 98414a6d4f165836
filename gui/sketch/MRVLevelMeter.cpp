#include "gui/sketch/MRVLevelMeter.h"

#include "core/vector/vMRV.h"
#include "dsp/meters/SharedMeterTypes.h"
#include "platform/gfx/MaskFilter.h"
#include "gui/sketch/SketchParameterControl.h"
#include "params/ParameterDescriptor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <typeinfo>

namespace
{

constexpr double dbPerNeper = 8.685889638065037; // 20 / ln 10

gfx::Color4f rgba (float r, float g, float b, float a) { return { r, g, b, a }; }

gfx::Color4f rgba (const SketchRgb& c, float a) { return { c.red, c.green, c.blue, a }; }

// The parameter's colour with its lightness moved by the rule.
template <typename Rule>
gfx::Color4f relit (const RgbColour& c, float alpha, Rule rule)
{
    auto hsl = rgbToHsl (c.red, c.green, c.blue);
    auto out = hslToRgb (hsl.hue, hsl.saturation, rule (hsl.lightness));
    out.a = alpha;
    return out;
}

// An exponential approach lands on its target once closer than a display
// can show: it never would in float arithmetic, and a resting meter must
// settle on exactly the target's pixels.
float landed (float value, float target) { return std::fabs (value - target) <= 1.0e-5f ? target : value; }

// Whether any value changed since the layer was last marked for redrawing;
// if so the new values become the marked ones. With the approaches landing
// (above), a resting meter stops changing and redraws nothing, and its
// last redraw shows exactly where it rests.
template <std::size_t N>
bool movedVisibly (std::array<float, N>& marked, const std::array<float, N>& now)
{
    const bool moved = now != marked;
    if (moved) marked = now;
    return moved;
}

} // namespace

// ------------------------------------------------------------------- meter

MRVLevelMeter::MRVLevelMeter (const SketchProduct& productIn, int sketchIdIn, ColorPreset preset)
    : MRVSketch (productIn, sketchIdIn, {}), linked (linkedParameter (*spec))
{
    if (linked)
    {
        rangeMinimum = parameterRangeStart (product, linked.value());
        rangeMaximum = parameterRangeEnd (product, linked.value());
    }

    switch (preset)
    {
        case ColorPreset::neutral:
            colours = { rgba (0, 0, 0, 0.5f), rgba (0, 0, 0, 0.5f), rgba (1, 0, 0, 0.5f),
                        rgba (1, 1, 1, 0.5f), rgba (1, 1, 1, 0.5f), rgba (1, 0.5f, 0.5f, 0.6f) };
            break;
        case ColorPreset::parameter:
        {
            const auto& row = parameterRow (product, linked.value());
            const auto light = relit (row.primaryColour, 0.5f, [] (float l) { return std::min (l * 0.5f, 0.3f); });
            const auto dark = relit (row.secondaryColour, 0.5f, [] (float l) { return std::max (l, 0.3f); });
            colours = { light, light, rgba (1, 0, 0, 0.5f), dark, dark, rgba (1, 0.5f, 0.5f, 0.6f) };
            break;
        }
        case ColorPreset::layoutEntry:
        {
            const float grey = 105.0f / 255.0f;
            colours = { rgba (grey, grey, grey, 0.25f), rgba (spec->color1, 0.5f),  rgba (spec->color1, 0.5f),
                        rgba (1, 1, 1, 0.2f),           rgba (spec->color2, 0.75f), rgba (spec->color2, 0.75f) };
            clipLamp = false;
            break;
        }
        default: break; // all zero: nothing visible
    }

    targetLevel = level = rangeMinimum;
    defineSkiaDrawLayer (0, [this] (gfx::Canvas* canvas) { drawMeter (canvas); });
}

MRVLevelMeter::~MRVLevelMeter() = default;

unsigned MRVLevelMeter::update (const MeterData& data)
{
    const auto& block = dynamic_cast<const SharedMeterTypes::MRVAudioBufferMeter<double>&> (data);
    const auto& buffer = *block.buffer;
    const unsigned frames = std::min (block.frames, buffer.getNumFrames());

    double peak = 0.0;
    for (unsigned c = 0; c < buffer.getNumChannels(); ++c)
    {
        double channelPeak = 0.0;
        vMRV_maxMag (buffer.getChannel (c), &channelPeak, frames);
        peak = std::max (peak, channelPeak);
    }
    // A silent block reads -infinity dB and is held at the range minimum.
    const double value = decibels ? std::log (peak) * dbPerNeper : peak;
    const float next = std::clamp (static_cast<float> (value), rangeMinimum, rangeMaximum);
    // A peak within a hair of the target (0.02 dB: the blocks of a steady
    // tone through a resampler) keeps it: chasing it would redraw the bar
    // every frame, and keep the editor compositing, by less than a pixel.
    const float hair = decibels ? 0.02f : 0.0023f * std::fabs (targetLevel);
    if (! (std::fabs (next - targetLevel) < hair)) targetLevel = next;
    return block.frames;
}

void MRVLevelMeter::advance (float dt)
{
    if (! ballistics)
        level = targetLevel;
    else
    {
        // An inverted meter shows reduction: its fast direction is down.
        const bool attacking = inverted != 0 ? targetLevel < level : targetLevel > level;
        const float tau = attacking ? attackMs : releaseMs;
        level = landed ((level - targetLevel) * std::exp (-1000.0f / tau * dt) + targetLevel, targetLevel);
    }

    if (clipLamp)
    {
        if (targetLevel >= 0.0f)
            lamp = landed ((lamp - 1.0f) * std::exp (-100.0f * dt) + 1.0f, 1.0f);
        else
        {
            lamp = lamp * std::exp (-dt);
            // Below an alpha step the lamp is out.
            if (lamp < 1.0f / 512.0f) lamp = 0.0f;
        }
    }

    if (valueMapping)
        position = valueMapping (level);
    else if (linked && ! rawPosition)
        position = product.plainToNormalised (static_cast<unsigned> (linked.value()), level);
    else
        position = level;
    if (clampPosition) position = std::clamp (position, 0.0f, 1.0f);

    if (opacity != targetOpacity)
    {
        const float next = (opacity - targetOpacity) * std::exp (-4.0f * dt) + targetOpacity;
        opacity = std::fabs (next - targetOpacity) >= 0.01f ? next : targetOpacity;
        for (auto& layer : layers)
            layer.hidden = opacity == 0.0f;
        fullRedrawRequested = true;
    }

    if (movedVisibly (marked, { position, lamp, opacity })) layers[0].markDirty();
}

void MRVLevelMeter::resetMeter() { targetLevel = level = inverted != 0 ? rangeMaximum : rangeMinimum; }

void MRVLevelMeter::drawMeter (gfx::Canvas* canvas)
{
    drawn = true;
    const float t = inverted != 0 ? 1.0f - position : position;
    const std::size_t scheme = darkMode ? 3 : 0;
    auto colour = mixColoursHSL (t, colours[scheme], colours[scheme + 1]);
    colour = mixColoursHSL (lamp, colour, colours[scheme + 2]);
    colour.a *= opacity;

    const auto track = controlTrack (product, *spec, linked.value());
    if (canvas == nullptr) return;

    const bool rounded = endStyle == roundedEnds;
    gfx::Paint paint (colour);
    paint.setAntiAlias (rounded || orientation == arc);

    if (orientation == arc)
    {
        const float f = 270.0f * t;
        if (f <= 0.0f) return;
        gfx::Path path;
        path.addArc (gfx::Rect::fromLTRB (track.left + 2.0f, track.top + 2.0f, track.left + track.width - 2.0f,
                                          track.top + track.height - 2.0f),
                     inverted != 0 ? 45.0f : 135.0f, inverted != 0 ? -f : f);
        paint.setStyle (gfx::Paint::Style::stroke);
        paint.setStrokeWidth (3.0f);
        canvas->drawPath (path, paint);
        return;
    }

    // Bars are laid out along an axis a from the start edge (towards the
    // other end) and a cross offset c from the bar's centre line.
    const bool isHorizontal = orientation == horizontal;
    const float trackLength = isHorizontal ? track.width : track.height;
    const float r = thickness * 0.5f;
    const float fullLength = trackLength + (rounded ? thickness : 0.0f);
    const float f = fullLength * t;
    // An edge-aligned control's bar sits on the track's bottom (horizontal)
    // or left (vertical) edge instead of its centre line.
    const bool edgeAligned = track.style == WidgetStyle::edgeAligned;

    float edge, direction, crossCentre;
    if (isHorizontal)
    {
        edge = inverted != 0 ? track.left + track.width : track.left;
        direction = inverted != 0 ? -1.0f : 1.0f;
        crossCentre = edgeAligned ? track.top + track.height - r : track.top + track.height * 0.5f;
    }
    else
    {
        edge = inverted != 0 ? track.top : track.top + track.height;
        direction = inverted != 0 ? 1.0f : -1.0f;
        crossCentre = edgeAligned ? track.left + r : track.left + track.width * 0.5f;
    }
    const auto at = [&] (float a, float c) -> gfx::Point {
        if (isHorizontal) return { edge + direction * a + insetX, crossCentre + c - insetY };
        return { crossCentre + c + insetX, edge + direction * a - insetY };
    };

    const float straight = std::min (rounded ? f - r : f, trackLength);
    if (rounded ? straight > 0.0f : straight != 0.0f)
    {
        const auto p = at (0.0f, -r), q = at (straight, r);
        canvas->drawRect (
            gfx::Rect::fromLTRB (std::min (p.x, q.x), std::min (p.y, q.y), std::max (p.x, q.x), std::max (p.y, q.y)),
            paint);
    }
    if (! rounded || r <= 0.0f) return;

    const int count = static_cast<int> (std::ceil (thickness)) + 1;
    capPoints.resize (static_cast<std::size_t> (count));
    const float pi = 3.14159265358979f;

    // The start cap, filled from its tip to the depth the fill reached: a
    // circular segment cut by a chord.
    if (const float depth = std::min (f, r); depth > 0.0f)
    {
        const float halfAngle = std::asin (std::min (1.0f, std::sqrt ((thickness - depth) * depth) / r));
        for (int k = 0; k < count; ++k)
        {
            const float phi = -halfAngle + 2.0f * halfAngle * static_cast<float> (k) / static_cast<float> (count - 1);
            capPoints[static_cast<std::size_t> (k)] = at (-r * std::cos (phi), r * std::sin (phi));
        }
        gfx::Path cap;
        cap.addPoly (capPoints.data(), count, true);
        canvas->drawPath (cap, paint);
    }

    // The end cap, filled from its flat side outwards once the fill passed
    // the track.
    if (f > trackLength + r)
    {
        const float depth = std::min (f - trackLength - r, r);
        for (int k = 0; k < count; ++k)
        {
            const float phi = -0.5f * pi + pi * static_cast<float> (k) / static_cast<float> (count - 1);
            capPoints[static_cast<std::size_t> (k)] =
                at (trackLength + std::min (r * std::cos (phi), depth), r * std::sin (phi));
        }
        gfx::Path cap;
        cap.addPoly (capPoints.data(), count, true);
        canvas->drawPath (cap, paint);
    }
}

// --------------------------------------------------------------- indicator

MRVLevelIndicator::MRVLevelIndicator (const SketchProduct& productIn, int sketchIdIn,
                                      const QWSketchAudioParams& configuration, float initialValueIn)
    : MRVSketch (productIn, sketchIdIn, {}), audioConfiguration (configuration), initialValue (initialValueIn),
      linked (linkedParameter (*spec))
{
    accumulator = startValue();
    reducedValue = initialValue;
    windows.reserve (windowCount + 1);
    defineSkiaDrawLayer (0, [this] (gfx::Canvas* canvas) { drawMarker (canvas); });
    layers[0].animates = [this] { return settling > 0.0f; };
    resetMeter();
}

MRVLevelIndicator::~MRVLevelIndicator() = default;

float MRVLevelIndicator::startValue() const
{
    return mode == minimum ? std::numeric_limits<float>::max() : std::numeric_limits<float>::lowest();
}

void MRVLevelIndicator::update (const MeterData& data)
{
    const auto& array = dynamic_cast<const SharedMeterTypes::DataArray<float>&> (data);
    // A pair is expected; a shorter element carries no reading.
    if (array.count < 2) return;
    const auto frames = static_cast<std::uint32_t> (array.values[1]);
    setValue (array.values[0], static_cast<float> (static_cast<double> (frames) / audioConfiguration.sampleRate));
}

void MRVLevelIndicator::setValue (float value, float seconds)
{
    if (std::isinf (value))
    {
        presence = 0.0f;
        return;
    }
    presence = 1.0f;
    if (readingStep > 0.0f && ! (std::abs (value - movedReading) < readingStep))
    {
        movedReading = value;
        settling = settlingSeconds;
    }

    windowTime += seconds;
    switch (mode)
    {
        case maximum: accumulator = std::max (accumulator, value); break;
        case weightedMean:
        {
            // The window's mean so far weighed by duration. The first value
            // of a window (weight 0 for what came before, or a window still
            // without duration) is taken as it is: the start value is no
            // reading, and 0 / 0 must not turn the window into NaN.
            const float keep = windowTime > 0.0 ? 1.0f - static_cast<float> (seconds / windowTime) : 0.0f;
            accumulator = keep == 0.0f ? value : (accumulator - value) * keep + value;
            break;
        }
        case minimum: accumulator = std::min (accumulator, value); break;
        default: break;
    }
    if (windowTime < windowSeconds) return;

    windows.push_back (accumulator);
    accumulator = startValue();
    windowTime = 0.0;
    if (windows.size() > windowCount) windows.erase (windows.begin());

    const auto n = static_cast<unsigned> (windows.size());
    switch (mode)
    {
        case maximum: vMRV_max (windows.data(), &reducedValue, n); break;
        case weightedMean: vMRV_mean (windows.data(), &reducedValue, n); break;
        case minimum: vMRV_min (windows.data(), &reducedValue, n); break;
        default: break;
    }

    const auto index = static_cast<unsigned> (linked.value());
    reducedValue = product.snapToPrecision (index, reducedValue);
    targetPosition = std::clamp (product.plainToNormalised (index, reducedValue), 0.0f, 1.0f);
}

void MRVLevelIndicator::advance (float dt)
{
    settling = std::max (0.0f, settling - dt);
    position =
        landed ((position - targetPosition) * std::exp (-1000.0f / smoothingMs * dt) + targetPosition, targetPosition);

    const float goal = shown ? baseOpacity * (quarter ? 0.25f : 1.0f) : 0.0f;
    const float next = fade ? landed ((opacity - goal) * std::exp (-4.0f * dt) + goal, goal) : goal;
    opacity = next * presence;

    if (movedVisibly (marked, { position, opacity })) layers[0].markDirty();
}

void MRVLevelIndicator::resetMeter()
{
    accumulator = startValue();
    windowTime = 0.0;
    reducedValue = initialValue;
    const auto index = static_cast<unsigned> (linked.value());
    position = targetPosition = std::clamp (product.plainToNormalised (index, initialValue), 0.0f, 1.0f);
    settling = 0.0f;
    movedReading = std::numeric_limits<float>::quiet_NaN();
    baseOpacity = 1.0f;
    opacity = 0.0f;
}

void MRVLevelIndicator::drawMarker (gfx::Canvas* canvas)
{
    drawn = true;
    if (opacity < 0.001f) return;
    const auto track = controlTrack (product, *spec, linked.value());
    if (canvas == nullptr) return;

    const float halfBase = size * 0.70710677f;
    gfx::Point points[3];
    if (! vertical)
    {
        const float x = track.left + track.width * position;
        if (side == 3)
            points[0] = { x - halfBase, 0.0f }, points[1] = { x, size }, points[2] = { x + halfBase, 0.0f };
        else
        {
            const float y = track.top + track.height;
            points[0] = { x - halfBase, y }, points[1] = { x, y - size }, points[2] = { x + halfBase, y };
        }
    }
    else
    {
        const float y = track.top + track.height * (1.0f - position);
        if (side == 0)
        {
            const float x = track.left + track.width;
            points[0] = { x, y - halfBase }, points[1] = { x - size, y }, points[2] = { x, y + halfBase };
        }
        else
            points[0] = { 0.0f, y - halfBase }, points[1] = { size, y }, points[2] = { 0.0f, y + halfBase };
    }
    gfx::Path triangle;
    triangle.addPoly (points, 3, true);

    const int count = canvas->saveCount();
    if (opacity != 1.0f)
    {
        canvas->save();
        canvas->saveLayerAlpha (nullptr, gfx::unitToByte (opacity));
    }
    gfx::Paint shadow (gfx::colorARGB (0x2b, 0, 0, 0));
    shadow.setAntiAlias (true);
    shadow.setStyle (gfx::Paint::Style::stroke);
    shadow.setStrokeWidth (0.5f);
    shadow.setMaskFilter (gfx::MaskFilter::makeBlur (gfx::BlurStyle::normal, gfx::blurRadiusToSigma (0.5f), true));
    canvas->drawPath (triangle, shadow);
    gfx::Paint fill (colour);
    fill.setAntiAlias (true);
    canvas->drawPath (triangle, fill);
    canvas->restoreToCount (count);
}
