/*
 * Draws a scrolling gain-reduction line, with an optional fill and fading decorations. Readings
 * from update() only move a glide's target; advance() steps that glide each frame, shifts the
 * history, adds the newest point and rebuilds displayPoints, which drawData() turns into paths on
 * layer 1. Options enter through prepare(), which refreshes just the derived state that the given
 * keys touch: vertical mapping, fill anchors, gradients, decorations or the meter itself. yOf()
 * rests on the mapping from recomputeMapping(), so the mapping has to exist and be current before
 * anchors, points, gradients or level lines are computed. Decorations live on layer 0 and are
 * rebuilt lazily once clearDecorations() has invalidated them.
 */
#include "gui/sketch/MRVGRHistory.h"

#include "dsp/meters/SharedMeterTypes.h"
#include "platform/gfx/Font.h"
#include "gui/framework/QWKTextStyle.h"
#include "gui/framework/QWKTypefaces.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <typeinfo>

namespace
{

double steadySeconds()
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now().time_since_epoch()).count();
}

gfx::Color argbOf (gfx::Color4f c)
{
    return gfx::colorARGB (gfx::unitToByte (c.a), gfx::unitToByte (c.r), gfx::unitToByte (c.g), gfx::unitToByte (c.b));
}

// The option colour with its alpha scaled.
gfx::Color scaledAlpha (std::uint32_t argb, float factor)
{
    const float a = static_cast<float> (gfx::colorA (argb)) / 255.0f * factor;
    return gfx::withAlpha (argb, gfx::unitToByte (a));
}

} // namespace

// This map also fixes the set of legal keys: the constructor stores it whole, and later prepare()
// calls reject a key that is not in it.
MRVGRHistory::OptionMap MRVGRHistory::defaultOptions()
{
    return {
        { autoRange, false },
        { shadowBand, false },
        { frameLines, false },
        { timeGrid, false },
        { levelGrid, false },
        { gridLabels, true },
        { fadeOutFrame, false },
        { fadeOutGrids, false },
        { glideRule, GlideRule::fastWhenBelow },
        { fill, Fill::none },
        { scrollDirection, Scroll::newestLeft },
        { topInset, TopInset::halfLineWidth },
        { idleValue, 0.0f },
        { fillLevel, 0.0f },
        { lineWidth, 2.0f },
        { secondsPerWidth, 1.5f },
        { autoRangeLimits, MRVRange<float> { -48.0f, -24.0f } },
        { displayRange, MRVRange<float> { -36.0f, 0.0f } },
        { margins, MRVRange<float> { 0.0f, 0.0f } },
        { overColour, Colour { 0 } },
    };
}

bool MRVGRHistory::sameOption (const OptionValue& a, const OptionValue& b)
{
    // Equal indices mean both hold the same alternative, so the std::get below cannot throw. A NaN
    // float compares unequal to itself and therefore counts as a change.
    if (a.index() != b.index()) return false;
    return std::visit (
        [&b] (const auto& x) {
            using T = std::decay_t<decltype (x)>;
            const T& y = std::get<T> (b);
            if constexpr (std::is_same_v<T, MRVRange<float>>)
                return x.lo == y.lo && x.hi == y.hi;
            else if constexpr (std::is_same_v<T, Colour>)
                return x.argb == y.argb;
            else
                return x == y;
        },
        a);
}

MRVGRHistory::MRVGRHistory (const SketchProduct& productIn, int sketchIdIn, bool resetsMetersOnClickIn,
                            MRVRange<float> rangeIn)
    : MRVSketch (productIn, sketchIdIn, { resetsMetersOnClickIn, false }), clock (steadySeconds), range (rangeIn),
      viewWidth (spec->bounds.width), viewHeight (spec->bounds.height)
{
    // Room for two points per layout unit, and two floats per point in displayPoints: a view 300
    // wide reserves 600 points and 1200 floats. The max keeps a negative width from wrapping in
    // the cast to an unsigned size.
    const auto reserved = static_cast<std::size_t> (std::max (0.0f, std::round (viewWidth))) * 2u;
    history.reserve (reserved);
    displayPoints.reserve (reserved * 2u);
    for (auto& f : fades)
    {
        f.setDuration (500.0f);
        // Every change fades, the first one too.
        f.jump.store (false);
    }

    defineSkiaDrawLayer (1, [this] (gfx::Canvas* canvas) { drawData (canvas); });
    defineSkiaDrawLayer (0, [this] (gfx::Canvas* canvas) { drawDecorations (canvas); });
    layers[0].animates = [this] { return fades[0].active.load() || fades[1].active.load(); };

    // Has to run while prepared is still false, so that the map is taken whole. It also makes the
    // first vertical mapping, and comes after the layers are defined because it marks them dirty.
    prepare (defaultOptions());
    prepared = true;
}

MRVGRHistory::~MRVGRHistory() = default;

// ------------------------------------------------------------------ options

void MRVGRHistory::prepare (const OptionMap& given)
{
    if (! prepared)
        options = given;
    else
    {
        // Every key first, so a bad one leaves the options as they were.
        for (const auto& entry : given)
            if (options.find (entry.first) == options.end()) throw std::out_of_range ("map::at:  key not found");
        bool changed = false;
        for (const auto& [key, value] : given)
        {
            auto& stored = options.find (key)->second;
            if (sameOption (stored, value)) continue;
            stored = value;
            changed = true;
        }
        if (! changed) return;
    }

    layers[1].markDirty();
    // Tests which keys were given, not which ones changed. Once any value in the call differs,
    // repeating an unchanged idleValue or scrollDirection beside it still clears the history
    // through resetMeter().
    const auto has = [&given] (int key) { return given.find (key) != given.end(); };

    for (const int key : { static_cast<int> (fadeOutFrame), static_cast<int> (fadeOutGrids) })
        if (has (key))
        {
            // Relies on the two fade keys being adjacent: 6 and 7 become index 0 and 1 of fades,
            // fadedOut and fadeLevels.
            const auto i = static_cast<std::size_t> (key - fadeOutFrame);
            const bool out = option<bool> (key);
            if (out != fadedOut[i])
            {
                fadedOut[i] = out;
                fades[i].start();
                layers[0].markDirty();
            }
        }
    if (has (displayRange) || has (topInset) || has (lineWidth))
    {
        // Mapping before anchors, because a fill to a level gets its y from yOf(). Taking the
        // range from the option also discards a lower end that auto-ranging had moved.
        range = option<MRVRange<float>> (displayRange);
        recomputeMapping();
        recomputeFillAnchors();
    }
    if (has (autoRangeLimits)) limits = option<MRVRange<float>> (autoRangeLimits);
    if (has (secondsPerWidth))
        if (const float s = option<float> (secondsPerWidth); s != secondsPerView)
        {
            // The time grid's spacing comes from this copy, so the cached decorations are dropped
            // with it.
            secondsPerView = s;
            clearDecorations();
        }
    if (has (fill) || has (scrollDirection)) recomputeFillAnchors();
    if (has (overColour)) gradientDirty = true;
    // A new scroll direction needs an empty history, since the stored x positions were counted
    // from the other edge.
    if (has (idleValue) || has (scrollDirection)) resetMeter();
}

// ------------------------------------------------------------------ mapping

void MRVGRHistory::recomputeMapping()
{
    const auto margin = option<MRVRange<float>> (margins);
    float top = margin.lo;
    const float bottom = margin.hi;
    if (option<TopInset> (topInset) != TopInset::none)
    {
        halfLineWidth = option<float> (lineWidth) * 0.5f;
        top += halfLineWidth;
    }
    else
        halfLineWidth = 0.0f;

    if (top == 0.0f && bottom == 0.0f)
        paddedRange = range;
    else
    {
        // The range ends land `bottom` units above the bottom edge and `top`
        // units below the top edge; these are the values at the edges.
        const float h = viewHeight;
        const float p = (h - bottom) / h, q = top / h;
        const float r0 = range.lo, r1 = range.hi;
        // Solves yOf(lo) = h - bottom and yOf(hi) = top for the values at the view's edges. With h
        // 100, top 1, bottom 0 and a range of -36 to 0, p is 1 and q is 0.01, giving -36 at the
        // bottom edge and about 0.364 at the top, so 0 dB lands at y = 1. Needs p and q to differ,
        // that is, margins that leave some height.
        paddedRange = MRVRange<float> { ((r0 - r1) - r0 * q + r1 * p) / (p - q), (r1 * p - r0 * q) / (p - q) };
    }
    // Remembers which range this mapping belongs to; advance() compares against it to notice that
    // auto-ranging moved the lower end.
    mappedRange = range;
}

float MRVGRHistory::yOf (float value) const
{
    const auto& padded = paddedRange.value();
    // Larger values give smaller y: in a view 100 high with -36 to 0 at the edges, -9 dB lies at
    // 25. Values outside the range give a y outside the view, which advance() clamps.
    return viewHeight - viewHeight * (value - padded.lo) / (padded.hi - padded.lo);
}

void MRVGRHistory::recomputeFillAnchors()
{
    // The x values span the whole view only until advance() replaces them with the ends of the
    // history; the y is what matters here.
    const float w = viewWidth;
    switch (option<Fill> (fill))
    {
        case Fill::toTop: fillAnchors = { gfx::Point { w, 0.0f }, gfx::Point { 0.0f, 0.0f } }; break;
        case Fill::toBottom: fillAnchors = { gfx::Point { w, viewHeight }, gfx::Point { 0.0f, viewHeight } }; break;
        case Fill::toLevel:
        {
            const float y = yOf (option<float> (fillLevel));
            fillAnchors = { gfx::Point { w, y }, gfx::Point { 0.0f, y } };
            break;
        }
        default: break;
    }
}

// -------------------------------------------------------------------- meter

void MRVGRHistory::update (const MeterData& data)
{
    const float v = dynamic_cast<const SharedMeterTypes::DataPoint<float>&> (data).value;
    // Leaves before the time is noted, so a stream of nothing but non-finite readings still times
    // out and glides to idle.
    if (! std::isfinite (v)) return;

    lastValue = v;
    // Noted before the small-change test below, so a steady level counts as live data and does not
    // trigger the idle glide.
    lastValueTime = clock();
    // A reading that wavers by less than a fraction of a pixel (a steady
    // sound through a resampler) keeps the line where it is: gliding to it
    // would scroll the history, and composite the window, without anything
    // new to see.
    if (std::fabs (v - glide.target) < unseenDb) return;
    // The time the graph takes to scroll 12 units: at 1.5 s per width and a view 150 wide, 0.12 s.
    const float slow = option<float> (secondsPerWidth) * 12.0f / viewWidth;
    // Judged against the value now shown, not the previous target, so a reading that arrives in
    // the middle of a glide picks its speed by where the line is. An equal value takes the slow
    // time.
    const bool fast = option<GlideRule> (glideRule) == GlideRule::fastWhenBelow ? v < shownValue : v > shownValue;
    glide.setTarget (v, fast ? fastGlideSeconds : slow);
}

void MRVGRHistory::advance (float dt)
{
    const double now = clock();
    if (now - lastValueTime > dataTimeoutSeconds) glide.setTarget (option<float> (idleValue), idleGlideSeconds);
    // After a reset there is no previous frame to measure from, so the caller's dt stands in once.
    const float elapsed = lastFrameTime == 0.0 ? dt : static_cast<float> (now - lastFrameTime);
    // Updated even when the view turns out to be at rest, so the first moving frame scrolls by one
    // frame's time and not by the whole pause.
    lastFrameTime = now;

    glide.step();
    shownValue = glide.value;

    if (isAtRest())
    {
        stepFades();
        return;
    }

    // The points move with the real time elapsed, so the speed does not
    // depend on the frame rate.
    const float w = viewWidth;
    const bool towardsLeft = option<Scroll> (scrollDirection) == Scroll::newestRight;
    // For example, 1/60 s at 1.5 s per width moves the points of a view 300 wide by about 3.3
    // units.
    const float dx = elapsed / option<float> (secondsPerWidth) * w * (towardsLeft ? -1.0f : 1.0f);
    for (auto& p : history)
        p.x += dx;
    // Keep one point beyond the edge, so the line reaches it.
    const auto gone = std::find_if (history.begin(), history.end(),
                                    [w, towardsLeft] (const Point& p) { return towardsLeft ? p.x < 0.0f : p.x > w; });
    // The history runs newest to oldest, so everything after the first point past the edge is
    // older still and can go. isAtRest() needs the point kept here to know that the line spans the
    // view.
    if (gone != history.end()) history.erase (gone + 1, history.end());
    // Inserted after the shift, so the new point sits exactly on the edge. It also guarantees a
    // non-empty history for the minimum, front() and back() below.
    history.insert (history.begin(), Point { towardsLeft ? w : 0.0f, shownValue });

    if (option<bool> (autoRange))
    {
        float deepest = std::numeric_limits<float>::infinity();
        for (const auto& p : history)
            deepest = std::min (deepest, p.value);
        // Settles 1 dB below the deepest reduction shown, time constant 2 s.
        const float goal = deepest - 1.0f;
        // With a deepest value of -30 the goal is -31; starting from -36, two seconds bring the
        // lower end to about -32.8. std::clamp requires limits.lo not to exceed limits.hi.
        range.lo = std::clamp ((range.lo - goal) * std::exp (-0.5f * elapsed) + goal, limits.lo, limits.hi);
        // The approach never lands in float arithmetic (one unit in the last
        // place times the factor rounds back to one unit): it lands here,
        // far below what a pixel shows, so the view can come to rest.
        const float resting = std::clamp (goal, limits.lo, limits.hi);
        // isAtRest() compares the lower end for exact equality, so without this landing an
        // auto-ranged view might keep redrawing.
        if (std::fabs (range.lo - resting) < autoRangeLanding) range.lo = resting;
    }

    if (! paddedRange.isValid() || range.lo != mappedRange.lo || range.hi != mappedRange.hi)
    {
        recomputeMapping();
        recomputeFillAnchors();
    }

    displayPoints.clear();
    for (const auto& p : history)
    {
        displayPoints.push_back (p.x);
        // Values below the range run along the bottom edge, and values above it stay half a line
        // width inside the top.
        displayPoints.push_back (std::clamp (yOf (p.value), halfLineWidth, viewHeight));
    }

    // The fill closes along the edge at the oldest and the newest point.
    fillAnchors[0].x = history.back().x;
    // Has to follow recomputeFillAnchors() above, which puts both x values back on the view's
    // edges.
    fillAnchors[1].x = history.front().x;

    const auto& padded = paddedRange.value();
    // The level lines depend on the mapping, so a moved bottom value invalidates them. While
    // auto-ranging settles, this can happen every frame.
    if (padded.lo != lastBottomValue)
    {
        lastBottomValue = padded.lo;
        clearDecorations();
    }
    layers[1].markDirty();
    // The colour step sits at the y of 0 dB, which shifts with the padded range even when the
    // colours stay the same.
    if (! gradientRange.isValid() || gradientRange.value().lo != padded.lo || gradientRange.value().hi != padded.hi)
    {
        gradientRange = padded;
        gradientDirty = true;
    }

    stepFades();
}

void MRVGRHistory::stepFades()
{
    for (std::size_t i = 0; i < fades.size(); ++i)
    {
        fades[i].beginFrame();
        // The level heads for 0 when faded out and for 1 otherwise; drawDecorations() multiplies
        // it into the alphas.
        fadeLevels[i] = fades[i].ease (fadeLevels[i], fadedOut[i] ? 0.0f : 1.0f);
        fades[i].stepFrame();
    }
}

bool MRVGRHistory::isAtRest() const
{
    // An empty history is not at rest, so the first advance() after a reset always puts in a
    // point.
    if (glide.isGliding() || fades[0].active.load() || fades[1].active.load() || history.empty()) return false;
    // The line must span the view: its oldest point lies beyond the edge.
    const bool towardsLeft = option<Scroll> (scrollDirection) == Scroll::newestRight;
    const float oldest = history.back().x;
    // Being exactly on the edge is not enough: in a view 300 wide scrolling right, an oldest point
    // at 300 keeps it moving and one at 301 lets it rest.
    if (towardsLeft ? oldest >= 0.0f : oldest <= viewWidth) return false;
    for (const auto& p : history)
        if (p.value != shownValue) return false;
    // Every point equals shownValue by now, so this is the same goal that advance() derives from
    // the deepest point.
    if (option<bool> (autoRange) && range.lo != std::clamp (shownValue - 1.0f, limits.lo, limits.hi)) return false;
    return true;
}

void MRVGRHistory::resetMeter()
{
    const float idle = option<float> (idleValue);
    shownValue = idle;
    // displayPoints keeps the last picture until the next advance() refills it.
    history.clear();
    // Zero makes the readings look long overdue, so advance() holds the idle value until update()
    // brings a new one.
    lastValueTime = 0.0;
    lastFrameTime = 0.0;
    glide.reset (idle);
}

// The gradients have the mode's colour baked in; flat paints ask specColour() on each draw and
// need no refresh.
void MRVGRHistory::darkModeChanged() { gradientDirty = true; }

// ------------------------------------------------------------------ drawing

gfx::Color4f MRVGRHistory::specColour (float alpha) const
{
    const auto& c = darkMode ? spec->color2 : spec->color1;
    return { c.red, c.green, c.blue, alpha };
}

void MRVGRHistory::drawData (gfx::Canvas* canvas)
{
    if (gradientDirty)
    {
        const auto over = option<Colour> (overColour).argb;
        if (over != 0)
        {
            // Values above 0 dB take the option's colour: a hard step half a
            // unit above the 0 dB line.
            const float y0 = yOf (0.0f);
            const gfx::Point from { 0.0f, y0 }, to { 0.0f, y0 - 0.5f };
            const gfx::Color line[2] = { argbOf (specColour (1.0f)), over };
            // 0x4D of 255 is about 0.3, matching the flat fill's alpha below, so both kinds of
            // fill look equally strong under 0 dB.
            const gfx::Color area[2] = { gfx::withAlpha (argbOf (specColour (1.0f)), 0x4D), scaledAlpha (over, 0.3f) };
            lineGradient = gfx::Shader::makeLinearGradient (from, to, line, nullptr, 2, gfx::TileMode::clamp);
            fillGradient = gfx::Shader::makeLinearGradient (from, to, area, nullptr, 2, gfx::TileMode::clamp);
        }
        else
        {
            lineGradient.reset();
            fillGradient.reset();
        }
        gradientDirty = false;
    }
    if (canvas == nullptr || displayPoints.size() < 2) return;

    const std::size_t n = displayPoints.size() / 2;
    linePath.reset();
    linePath.moveTo (displayPoints[0], displayPoints[1]);
    for (std::size_t i = 1; i < n; ++i)
        linePath.lineTo (displayPoints[2 * i], displayPoints[2 * i + 1]);

    if (option<Fill> (fill) != Fill::none)
    {
        fillPath.reset();
        // The outline runs from the oldest anchor to the newest one, then along the points from
        // newest to oldest, so closing it adds only the side at the oldest point.
        fillPath.moveTo (fillAnchors[0]).lineTo (fillAnchors[1]);
        for (std::size_t i = 0; i < n; ++i)
            fillPath.lineTo (displayPoints[2 * i], displayPoints[2 * i + 1]);
        fillPath.close();
        gfx::Paint area (specColour (0.3f));
        area.setAntiAlias (true);
        if (fillGradient != nullptr)
        {
            // The gradient's colours already carry the 0.3; leaving it in the paint as well would
            // multiply the two to about 0.09.
            area.setAlphaf (1.0f);
            area.setShader (fillGradient);
        }
        canvas->drawPath (fillPath, area);
    }

    // The guard matters because Skia strokes a width of 0 as a hairline instead of drawing
    // nothing.
    if (const float width = option<float> (lineWidth); width > 0.0f)
    {
        gfx::Paint line (specColour (1.0f));
        line.setAntiAlias (true);
        line.setStyle (gfx::Paint::Style::stroke);
        line.setStrokeWidth (width);
        line.setStrokeJoin (gfx::Paint::Join::round);
        // The owner's shader wins over the 0 dB gradient, which in turn wins over the plain
        // colour.
        if (lineShaderOverride != nullptr)
            line.setShader (lineShaderOverride);
        else if (lineGradient != nullptr)
            line.setShader (lineGradient);
        canvas->drawPath (linePath, line);
    }
}

void MRVGRHistory::clearDecorations()
{
    decorationsValid = false;
    if (! layers.empty()) layers[0].markDirty();
}

void MRVGRHistory::drawDecorations (gfx::Canvas* canvas)
{
    const bool shadow = option<bool> (shadowBand), frame = option<bool> (frameLines);
    const bool time = option<bool> (timeGrid), level = option<bool> (levelGrid);
    // With nothing enabled the paths are not built either; they stay invalid until a decoration is
    // wanted.
    if (canvas == nullptr || ! (shadow || frame || time || level)) return;

    const float w = viewWidth, h = viewHeight;
    if (! decorationsValid)
    {
        shadowPath.reset();
        shadowPath.addRect (gfx::Rect::fromWH (w, std::min (12.0f, h)));
        framePath.reset();
        // Centred half a unit inside, a stroke one unit wide fills exactly the first and last unit
        // of the height.
        framePath.moveTo (0.0f, 0.5f).lineTo (w, 0.5f).moveTo (0.0f, h - 0.5f).lineTo (w, h - 0.5f);

        // A line per second, counted from the newest edge.
        timeGridPath.reset();
        const bool towardsLeft = option<Scroll> (scrollDirection) == Scroll::newestRight;
        const float perSecond = secondsPerView > 0.0f ? w / secondsPerView : 0.0f;
        // With 1.5 s across 300 units a second is 200 units, so one line is drawn, at x = 200, or
        // at 100 when the newest edge is on the right. The perSecond test also stops the loop from
        // running forever at zero spacing.
        for (int k = 1; perSecond > 0.0f && static_cast<float> (k) * perSecond < w; ++k)
        {
            const float x = towardsLeft ? w - static_cast<float> (k) * perSecond : static_cast<float> (k) * perSecond;
            timeGridPath.moveTo (x, 0.0f).lineTo (x, h);
        }

        // Level lines at 3 dB times a power of two, at least 20 units apart.
        levelGridPath.reset();
        gridLabelPositions.clear();
        if (paddedRange.isValid())
        {
            const auto padded = paddedRange.value();
            const float unitsPerDb = h / std::fabs (padded.hi - padded.lo);
            int step = 3;
            // For 36 dB over 100 units, 3 dB is 8.3 units and 6 dB is 16.7, so the step ends at 12
            // dB with 33.3 units. Eight doublings cap it at 768 dB.
            for (unsigned k = 0; k < 8 && static_cast<float> (step) * unitsPerDb < 20.0f; ++k)
                step = 3 * intPow (2, k + 1);
            const float top = std::max (padded.lo, padded.hi);
            // Starts one step below 0, so 0 dB itself gets no line. Steps above the top of a range
            // that lies wholly below 0 are skipped, which keeps the lines on multiples of the
            // step.
            for (float db = 0.0f - static_cast<float> (step); db > std::min (padded.lo, padded.hi);
                 db -= static_cast<float> (step))
            {
                if (db > top) continue;
                const float y = yOf (db);
                levelGridPath.moveTo (0.0f, y).lineTo (w, y);
                gridLabelPositions.emplace_back (y, db);
            }
        }
        decorationsValid = true;
    }

    const auto ink = [this] (float alpha) {
        gfx::Paint p (specColour (alpha));
        p.setAntiAlias (true);
        return p;
    };
    // Fading changes only the alphas, so the cached paths survive a fade. The first level covers
    // the shadow and frame, the second the grids and their labels.
    const float frameAlpha = fadeLevels[0], gridAlpha = fadeLevels[1];
    if (shadow && frameAlpha > 0.0f)
    {
        const gfx::Color band[2] = { gfx::colorARGB (0x30, 0, 0, 0), gfx::colors::transparent };
        gfx::Paint p;
        p.setShader (gfx::Shader::makeLinearGradient ({ 0.0f, 0.0f }, { 0.0f, std::min (12.0f, h) }, band, nullptr, 2,
                                                      gfx::TileMode::clamp));
        p.setAlphaf (frameAlpha);
        canvas->drawPath (shadowPath, p);
    }
    if (frame && frameAlpha > 0.0f)
    {
        auto p = ink (0.35f * frameAlpha);
        p.setStyle (gfx::Paint::Style::stroke);
        p.setStrokeWidth (1.0f);
        canvas->drawPath (framePath, p);
    }
    if (gridAlpha <= 0.0f) return;
    if (time)
    {
        auto p = ink (0.15f * gridAlpha);
        p.setStyle (gfx::Paint::Style::stroke);
        p.setStrokeWidth (0.5f);
        canvas->drawPath (timeGridPath, p);
    }
    if (level)
    {
        auto p = ink (0.2f * gridAlpha);
        p.setStyle (gfx::Paint::Style::stroke);
        p.setStrokeWidth (0.5f);
        canvas->drawPath (levelGridPath, p);
        if (option<bool> (gridLabels))
        {
            const juce::QWKTextStyle style (QWKCustomEmbed, argbOf (specColour (0.6f * gridAlpha)), 0, 0xff111111, 0,
                                            9.0f);
            gfx::Paint text (gfx::Color4f::fromColor (style.colour));
            text.setAntiAlias (true);
            // Labels show the reduction as a positive whole number, so the line at -12 dB reads
            // 12, with its baseline 2 units above the line.
            for (const auto& [y, db] : gridLabelPositions)
                canvas->drawString (std::to_string (static_cast<int> (-db)), 3.0f, y - 2.0f, style.font, text);
        }
    }
}
