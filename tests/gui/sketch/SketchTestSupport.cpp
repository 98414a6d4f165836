/*
 * Supplies the fixed product the sketch tests run on and the helpers that record what reaches
 * them. Layout table, product and conversion log are function-local statics that last for the
 * whole run, so log entries from one test remain for the next until a caller clears them. The host
 * holds scripted sketches over that product, and these note each event, advance and draw before
 * they answer or throw.
 */
#include "tests/gui/sketch/SketchTestSupport.h"

#include <bit>

namespace sketch_test
{

namespace
{

SketchElementSpec entry (int id, SketchRect bounds, bool metering = false)
{
    SketchElementSpec s;
    s.id = id;
    s.name = "Sketch " + std::to_string (id);
    s.identifier = "Sketch" + std::to_string (id);
    s.bounds = bounds;
    s.metering = metering;
    return s;
}

// Maps 0..1 to the plain range: for the bipolar parameter 0.75 gives -10 + 20 * 0.75 = 5, for the
// others the value itself.
float toPlain (unsigned i, float v)
{
    conversionLog().push_back ("n2p " + std::to_string (i));
    return i == bipolar ? -10.0f + 20.0f * v : v;
}

// Inverse of toPlain: a bipolar 5 gives 15 / 20 = 0.75.
float toNormalised (unsigned i, float p)
{
    conversionLog().push_back ("p2n " + std::to_string (i));
    return i == bipolar ? (p + 10.0f) / 20.0f : p;
}

// Rounds to the step keeping the sign, so a small negative value becomes -0.
float snap (unsigned i, float p)
{
    // Logged like the two conversions, so a test can check their order. For the bipolar parameter
    // 3.14 becomes 31.4, then 31, then 3.1, while -0.04 rounds to -0; the limits are applied after
    // rounding.
    conversionLog().push_back ("snap " + std::to_string (i));
    const float steps = i == bipolar ? 10.0f : 100.0f;
    const float lo = i == bipolar ? -10.0f : 0.0f, hi = i == bipolar ? 10.0f : 1.0f;
    return std::fmin (std::fmax (std::round (p * steps) / steps, lo), hi);
}

// Converts and rounds in one step without calling toPlain or snap, so it adds nothing to the log.
// It does not clamp: a bipolar 0.503 gives 0.06 and rounds to 0.1.
float toPlainSnapped (unsigned i, float v)
{
    const float steps = i == bipolar ? 10.0f : 100.0f;
    const float p = i == bipolar ? -10.0f + 20.0f * v : v;
    return std::round (p * steps) / steps;
}

} // namespace

std::vector<std::string>& conversionLog()
{
    static std::vector<std::string> log;
    return log;
}

const SketchElementSpecs& testSpecs()
{
    static const SketchElementSpecs specs = [] {
        SketchElementSpecs m;
        m[mainMetering] = entry (mainMetering, { 10, 20, 40, 30 }, true);
        m[mainPlain] = entry (mainPlain, { 60, 20, 40, 30 });
        m[mainPlain].parameterList = { plainListedFirst, plainListedSecond };
        // Has the same bounds as mainMetering, so the two entries cover each other completely and
        // differ in their parameter and metering flag.
        auto p = entry (withParameter, { 10, 20, 40, 30 });
        p.hasParameter = true;
        p.parameterIndex = 3;
        m[withParameter] = p;
        auto pane = entry (paneSketch, { 130, 10, 30, 20 });
        pane.inAdvancedPane = true;
        pane.kind = SketchElementSpec::paneKind;
        m[paneSketch] = pane;
        m[sidebarSketch] = entry (sidebarSketch, { 102, 10, 16, 16 });
        m[emptySketch] = entry (emptySketch, { 20, 60, 0, 10 });
        auto still = entry (paneStill, { 125, 50, 20, 20 });
        still.inAdvancedPane = true;
        m[paneStill] = still;
        m[overlapping] = entry (overlapping, { 40, 20, 30, 30 });
        return m;
    }();
    return specs;
}

const SketchProduct& testProduct()
{
    static const SketchProduct product = [] {
        SketchProduct p;
        p.parameterCount = parameterCount;
        p.resetMetersIndex = resetMeters;
        p.canvasWidth = 180;
        p.canvasHeight = 80;
        p.sidebarStrip = { 100, 0, 20, 80 };
        p.advancedPane = { 120, 0, 60, 80 };
        p.elementSpecs = &testSpecs();
        p.normalisedToPlain = toPlain;
        p.normalisedToPlainSnapped = toPlainSnapped;
        p.plainToNormalised = toNormalised;
        p.snapToPrecision = snap;
        return p;
    }();
    return product;
}

// The index must be below parameterCount, since it addresses openCount directly. The source is
// recorded, but the count does not tell sources apart.
void RecordingParameters::beginGestureFrom (unsigned index, int source)
{
    calls.push_back ({ "begin", index, 0.0f, source });
    ++openCount[index];
}

void RecordingParameters::endGestureFrom (unsigned index, int source)
{
    calls.push_back ({ "end", index, 0.0f, source });
    // An end without a begin is still recorded above, but the count never drops below zero.
    if (openCount[index] > 0) --openCount[index];
}

void RecordingParameters::setValueNotifyingHost (unsigned index, float normalised)
{
    calls.push_back ({ "set", index, normalised, -1 });
}

// The size is read now and captured by value, so the layer's function does not depend on the
// sketch's spec when it runs later.
void ScriptedSketch::fillLayer (unsigned index, gfx::Color colour)
{
    const float w = spec->bounds.width, h = spec->bounds.height;
    defineSkiaDrawLayer (index, [colour, w, h] (gfx::Canvas* canvas) {
        if (canvas != nullptr) canvas->drawRect (gfx::Rect::fromWH (w, h), gfx::Paint (colour));
    });
}

bool ScriptedSketch::handleMouseEvent (SketchMouseEventKind kind, const juce::MouseEvent& event,
                                       std::vector<ParameterAction>& actions)
{
    // Recorded before the answer is chosen, so events that are refused appear too. When onMouse is
    // set, it replaces the base's handling entirely.
    events.push_back ({ kind, event.position, event.mouseDownPosition });
    if (onMouse) return onMouse (kind, actions);
    return MRVSketch::handleMouseEvent (kind, event, actions);
}

void ScriptedSketch::advance (float dt)
{
    (void) dt;
    // Counted before the throw, so a failing call shows up in the count.
    ++advances;
    if (throwOnAdvance) throw std::runtime_error ("advance failed");
}

void ScriptedSketch::draw (gfx::Canvas* target, bool all)
{
    // Counted first as well; a scripted failure leaves before the base has drawn anything.
    ++draws;
    if (throwOnDraw) throw std::runtime_error ("draw failed");
    MRVSketch::draw (target, all);
}

// Adds one sketch per id, in the given order. sketch (i) casts to ScriptedSketch without a check,
// so no other type may be put in the list.
TestHost::TestHost (std::vector<int> ids, bool gpuIn) : QWKSketchAbstract (testProduct(), { 180, 80, gpuIn })
{
    for (const int id : ids)
        sketches.push_back (std::make_shared<ScriptedSketch> (id));
}

juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> position, juce::Point<float> down,
                          juce::ModifierKeys mods)
{
    // The component is both target and originator, with one click. The final false marks the event
    // as not dragged, even when position and down differ.
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, juce::Time(),
                             down, juce::Time(), 1, false);
}

std::uint64_t pairWord (float newest, float earlier)
{
    // The newest value's bits go in the low half and the earlier one's in the high half: (1.0,
    // 0.5) gives 0x3F0000003F800000. The widening must come before the shift, because shifting a
    // 32-bit value by 32 is undefined.
    return (static_cast<std::uint64_t> (std::bit_cast<std::uint32_t> (earlier)) << 32)
           | std::bit_cast<std::uint32_t> (newest);
}

} // namespace sketch_test
