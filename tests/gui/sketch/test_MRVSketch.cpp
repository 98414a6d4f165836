// The sketch base on memory surfaces: layout lookup, hit test, the
// reset-meters click, which layers repaint and which are composited, the
// dimmed group, layer surfaces and the shadow line.

#include "tests/gui/sketch/SketchTestSupport.h"

#include "platform/gfx/Surface.h"
#include "gui/controls/QWKSketchControl.h"
#include "params/ParameterConversions.h"
#include "products/0066/params/MRV0066Parameters.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace sketch_test;

namespace
{

// Raster targets start out transparent, which the tests rely on when they expect pixel value 0
// where nothing was composited.
std::shared_ptr<gfx::Surface> makeTarget (int w, int h)
{
    return gfx::Surface::makeRaster (gfx::ImageInfo::makeNative (w, h));
}

// A layer that counts its paints and fills the sketch with a colour.
struct CountingLayer
{
    int paints = 0;
    int nullPaints = 0;
};

// The lambda holds the counter by reference, so the counter must stay alive for as long as the
// sketch may still be drawn. Width and height are copied now, from the bounds in the layout entry.
void defineCounting (MRVSketch& s, unsigned index, CountingLayer& counter, gfx::Color colour)
{
    const float w = s.spec->bounds.width, h = s.spec->bounds.height;
    s.defineSkiaDrawLayer (index, [&counter, colour, w, h] (gfx::Canvas* canvas) {
        // A draw without a target still calls this function, with a null canvas. Those calls are
        // counted apart, so a test can tell them from real paints.
        if (canvas == nullptr)
        {
            ++counter.nullPaints;
            return;
        }
        ++counter.paints;
        // The fill covers the whole sketch, so a single pixel probe is enough to tell which layer
        // ended up on top.
        canvas->drawRect (gfx::Rect::fromWH (w, h), gfx::Paint (colour));
    });
}

struct Component : public juce::Component
{};

} // namespace

TEST (SketchBase, LayoutEntryIsLookedUpAndTheSidebarStripRecognised)
{
    // Written out as try and catch because the message is checked as well as the type. FAIL()
    // returns from the test, so the line after a wrongly accepted id never runs.
    try
    {
        ScriptedSketch missing (42);
        FAIL() << "an id without a layout entry was accepted";
    }
    catch (const std::out_of_range& e)
    {
        // The comparison is exact, including the two spaces after the colon.
        EXPECT_STREQ (e.what(), "map::at:  key not found");
    }
    EXPECT_TRUE (ScriptedSketch (sidebarSketch).inSidebar);
    EXPECT_FALSE (ScriptedSketch (mainPlain).inSidebar);
    EXPECT_FALSE (ScriptedSketch (paneSketch).inSidebar);
}

TEST (SketchBase, HitTestIsTheClosedRectangleAndNothingForAnEmptyView)
{
    struct Case
    {
        int id;
        float x, y;
        bool hit;
    };
    // mainMetering is 40 x 30; emptySketch has width 0.
    const Case cases[] = { { mainMetering, 0, 0, true },        { mainMetering, 40, 30, true },
                           { mainMetering, 20, 15, true },      { mainMetering, 40.01f, 10, false },
                           { mainMetering, -0.01f, 10, false }, { mainMetering, 10, 30.01f, false },
                           { emptySketch, 0, 0, false },        { emptySketch, 0, 5, false } };
    for (const auto& c : cases)
    {
        // Each case gets its own sketch, since the id picks the layout entry and with it the
        // rectangle under test.
        ScriptedSketch s (c.id);
        EXPECT_EQ (s.hitTest (c.x, c.y), c.hit) << c.id << " at " << c.x << ", " << c.y;
    }
}

TEST (SketchBase, ClickResetsTheMetersWithAPressAndAReleaseOnly)
{
    using K = SketchMouseEventKind;
    const auto right = juce::ModifierKeys::rightButtonModifier;
    const auto left = juce::ModifierKeys::leftButtonModifier;
    const auto ctrl = juce::ModifierKeys::ctrlModifier;
    const auto shift = juce::ModifierKeys::shiftModifier;
    const auto alt = juce::ModifierKeys::altModifier;
    struct Step
    {
        K kind;
        // The return value expected from the handler, which is separate from whether an action was
        // emitted.
        bool handled;
    };
    struct Case
    {
        const char* name;
        bool resets;
        // An int, because the cases join several modifier flags with a bitwise or before
        // ModifierKeys is built from them.
        int mods;
        std::vector<Step> steps;
        std::vector<ParameterAction> actions;
    };
    // One complete reset is the value 1 followed by the value 0 for the same parameter; a press
    // without its matching 0 would leave the parameter on.
    const ParameterAction on { static_cast<int> (resetMeters), 1.0f }, off { static_cast<int> (resetMeters), 0.0f };
    // In "press, leave" the press emits 1 and the exit already emits 0, so the later release finds
    // nothing pressed, returns false and adds no action. An exit or release without a press does
    // nothing either. Right click and control click are refused on their own, but shift with the
    // right button, or alt with control click, is accepted as a press.
    const Case cases[] = {
        { "click", true, left, { { K::down, true }, { K::up, true } }, { on, off } },
        { "press, leave", true, left, { { K::down, true }, { K::exit, true }, { K::up, false } }, { on, off } },
        { "release alone", true, left, { { K::up, false }, { K::exit, false } }, {} },
        { "moves and drags", true, left, { { K::enter, false }, { K::move, false }, { K::drag, false } }, {} },
        { "right click", true, right, { { K::down, false }, { K::up, false } }, {} },
        { "control click", true, left | ctrl, { { K::down, false }, { K::up, false } }, {} },
        { "shift right click", true, right | shift, { { K::down, true }, { K::up, true } }, { on, off } },
        { "alt control click", true, left | ctrl | alt, { { K::down, true }, { K::up, true } }, { on, off } },
        { "view without reset", false, left, { { K::down, false }, { K::up, false } }, {} },
    };

    Component c;
    for (const auto& k : cases)
    {
        // A new sketch per case keeps a leftover pressed state from reaching the next one.
        ScriptedSketch s (mainPlain, { .resetsMetersOnClick = k.resets });
        std::vector<ParameterAction> actions;
        // The qualified call runs the base class handler even if ScriptedSketch overrides it. The
        // actions gather over all steps of a case and are compared once, after the last step.
        for (const auto& step : k.steps)
            EXPECT_EQ (
                s.MRVSketch::handleMouseEvent (step.kind, mouseAt (c, { 5, 5 }, juce::ModifierKeys (k.mods)), actions),
                step.handled)
                << k.name << ", event " << static_cast<int> (step.kind);
        EXPECT_EQ (actions, k.actions) << k.name;
        // Whatever the sequence, no case may end with the press still held.
        EXPECT_FALSE (s.pressed) << k.name;
    }
}

TEST (SketchBase, LayersRepaintByStateMeteringAndFullRedraw)
{
    // mainMetering: its layers are metering layers.
    ScriptedSketch s (mainMetering);
    CountingLayer a, b;
    defineCounting (s, 0, a, 0xFFFF0000);
    defineCounting (s, 3, b, 0xFF0000FF); // layers 1 and 2 are empty
    // Defining index 3 grows the list to four, so the skipped indices exist as entries with no
    // draw function and a clean state.
    ASSERT_EQ (s.layers.size(), 4u);
    EXPECT_FALSE (s.layers[1].draw);
    EXPECT_EQ (s.layers[2].state, SketchLayerState::clean);
    EXPECT_TRUE (s.layers[0].metering);

    // Same size as the sketch and no scale, so one sketch unit is one pixel in the probes below.
    auto target = makeTarget (40, 30);
    s.draw (target->canvas(), false);
    EXPECT_EQ (a.paints, 1);
    EXPECT_EQ (s.layers[0].state, SketchLayerState::clean);

    // A language or scheme change asks for a full redraw: layers without a
    // draw function are passed over, the others repaint.
    s.setLanguage (3);
    EXPECT_TRUE (s.fullRedrawRequested);
    EXPECT_NO_THROW (s.draw (target->canvas(), false));
    EXPECT_EQ (a.paints, 2);
    // One paint from the first frame, because defining a layer forces it, and one from the full
    // redraw.
    EXPECT_EQ (b.paints, 2);
    // Both layers are opaque and fill the sketch, so blue shows that layer 3 is composited after
    // layer 0.
    EXPECT_EQ (target->pixel (20, 15), 0xFF0000FFu);

    // Metering off: metering layers are neither painted nor composited,
    // full redraw or not.
    s.metering = false;
    // Even the strongest state must not get a metering layer painted while metering is off.
    s.layers[0].state = SketchLayerState::forced;
    // The old target still holds blue from the earlier frames; only an untouched one can show that
    // nothing was composited.
    auto fresh = makeTarget (40, 30);
    s.draw (fresh->canvas(), true);
    EXPECT_EQ (a.paints, 2);
    EXPECT_EQ (fresh->pixel (20, 15), 0u);

    // A null target runs the draw functions for their side effects.
    s.metering = true;
    // Cleared by hand so that a pending full redraw cannot be the reason layer 3 runs; its dirty
    // state should be.
    s.fullRedrawRequested = false;
    s.layers[3].state = SketchLayerState::dirty;
    s.draw (nullptr, false);
    EXPECT_EQ (b.nullPaints, 1);
    // The layer counts as up to date after a draw without a target too, so its side effects are
    // not repeated because of an old dirty mark.
    EXPECT_EQ (s.layers[3].state, SketchLayerState::clean);
}

TEST (SketchBase, PartialRedrawRepaintsDirtyLayersOnlyInTheFullFrame)
{
    ScriptedSketch s (mainPlain, { .partialRedraw = true });
    CountingLayer counter;
    defineCounting (s, 0, counter, 0xFF00FF00);
    auto target = makeTarget (40, 30);
    s.draw (target->canvas(), false); // forced by its definition
    EXPECT_EQ (counter.paints, 1);

    struct Case
    {
        SketchLayerState state;
        // Passed as the second argument of draw, where true marks the full frame.
        bool all;
        int paints;
    };
    // Dirty waits for the full frame, forced paints at once, and clean is left alone even in the
    // full frame.
    const Case cases[] = { { SketchLayerState::dirty, false, 0 },
                           { SketchLayerState::dirty, true, 1 },
                           { SketchLayerState::forced, false, 1 },
                           { SketchLayerState::clean, true, 0 } };
    for (const auto& c : cases)
    {
        // Set by hand for every row, so no case depends on the state the previous draw left
        // behind.
        s.layers[0].state = c.state;
        const int before = counter.paints;
        s.draw (target->canvas(), c.all);
        EXPECT_EQ (counter.paints - before, c.paints) << static_cast<int> (c.state) << " " << c.all;
    }
    // The counterpart with default options: the first draw paints because of the definition, the
    // second because dirty is enough here without the full frame, which makes two.
    ScriptedSketch whole (mainPlain);
    CountingLayer other;
    defineCounting (whole, 0, other, 0xFF00FF00);
    whole.draw (target->canvas(), false);
    whole.layers[0].state = SketchLayerState::dirty;
    whole.draw (target->canvas(), false);
    EXPECT_EQ (other.paints, 2) << "a sketch without partial redraw repaints dirty layers every frame";
}

TEST (SketchBase, DimmedSketchFadesAllLayersAsOneGroup)
{
    ScriptedSketch s (mainPlain);
    s.fillLayer (0, 0xFFFF0000);
    s.fillLayer (1, 0xFF0000FF);
    s.setDimmed (true);
    EXPECT_TRUE (s.dimmed);
    EXPECT_TRUE (s.recompositeRequested);
    auto target = makeTarget (40, 30);
    s.draw (target->canvas(), false);
    // One group at alpha 102: the blue layer covers the red one inside the
    // group, so no red shows through. Layer by layer, red would.
    const auto p = target->pixel (20, 15);
    // Inside the group opaque blue replaces red, and 255 x 0.4 gives 102 for both blue and alpha,
    // as the pixel is premultiplied. Fading each layer by itself would leave about 102 x 0.6 = 61
    // of red and an alpha near 163.
    EXPECT_EQ (gfx::colorR (p), 0u);
    EXPECT_EQ (gfx::colorG (p), 0u);
    EXPECT_NEAR (static_cast<int> (gfx::colorB (p)), 102, 1);
    EXPECT_NEAR (static_cast<int> (gfx::colorA (p)), 102, 1);
    // A count of 1 shows that draw left no save open on the caller's canvas.
    EXPECT_EQ (target->canvas()->saveCount(), 1);
}

TEST (SketchBase, DimReasonsCombine)
{
    ScriptedSketch s (mainPlain);
    struct Step
    {
        int which; // 1: setDimmed, 2: disabled by a parameter
        bool value;
        bool dimmed;
        bool recomposite;
    };
    // The sketch is dimmed while at least one reason holds, and a recomposite is requested only
    // when that combined result changes. In the fourth step setDimmed is withdrawn but the
    // parameter still holds, so nothing changes; only the fifth step lifts the dimming.
    const Step steps[] = { { 1, true, true, true },
                           { 1, true, true, false },
                           { 2, true, true, false },
                           { 1, false, true, false },
                           { 2, false, false, true } };
    for (const auto& step : steps)
    {
        // Cleared before every step so the flag reports this step alone.
        s.recompositeRequested = false;
        if (step.which == 1)
            s.setDimmed (step.value);
        else
            s.setDisabledByParameter (step.value);
        EXPECT_EQ (s.dimmed, step.dimmed);
        EXPECT_EQ (s.recompositeRequested, step.recomposite);
    }
}

TEST (SketchBase, HiddenLayersArePaintedButNotComposited)
{
    ScriptedSketch s (mainPlain);
    CountingLayer counter;
    defineCounting (s, 0, counter, 0xFFFF0000);
    s.setLayersHidden (true);
    EXPECT_TRUE (s.fullRedrawRequested);
    auto target = makeTarget (40, 30);
    s.draw (target->canvas(), false);
    // Hiding only skips compositing: the draw function still runs, and the target stays
    // transparent.
    EXPECT_EQ (counter.paints, 1);
    EXPECT_EQ (target->pixel (10, 10), 0u);
}

TEST (SketchBase, LayerSurfacesFollowTheTargetAndSurviveTheListGrowing)
{
    ScriptedSketch s (mainPlain);
    s.fillLayer (0, 0xFFFF0000);
    auto target = makeTarget (80, 60);
    target->canvas()->scale (2.0f, 2.0f);
    s.draw (target->canvas(), false);
    ASSERT_NE (s.layers[0].surface, nullptr);
    EXPECT_EQ (s.layers[0].surface->width(), 80);
    EXPECT_EQ (s.layers[0].surface->height(), 60);
    // The layer's canvas carries the target's scale, so draw functions keep working in sketch
    // units while the cache has device resolution.
    EXPECT_EQ (s.layers[0].surface->canvas()->localToDevice().sx, 2.0f);
    EXPECT_EQ (target->pixel (79, 59), 0xFFFF0000u) << "40 x 30 units at scale 2";

    // The list grows (the layers move): the cache of layer 0 still draws
    // into memory it owns.
    const auto* pixelsBefore = s.layers[0].rasterPixels.data();
    s.defineSkiaDrawLayer (6, {});
    // An unchanged address means the pixel buffer moved along with its layer. A copied buffer
    // would have a new address, and a surface drawing into the old one would be left pointing at
    // freed memory.
    EXPECT_EQ (s.layers[0].rasterPixels.data(), pixelsBefore);
    s.layers[0].state = SketchLayerState::forced;
    auto second = makeTarget (80, 60);
    s.draw (second->canvas(), false);
    EXPECT_EQ (second->pixel (40, 30), 0xFFFF0000u);

    // A copy keeps the settings but not the cache.
    const MRVSketch::SkiaDrawLayer copy = s.layers[0];
    EXPECT_EQ (copy.surface, nullptr);
    EXPECT_TRUE (copy.rasterPixels.empty());
    // Layer 0 has just been drawn, so this state comes from the copying: without a cache, the copy
    // has to be painted before it can be shown.
    EXPECT_EQ (copy.state, SketchLayerState::forced);
    EXPECT_TRUE (copy.draw);

    // Released surfaces keep their pixel memory for the next ones.
    s.releaseSurfaces();
    // Releasing through the sketch drops the surface but keeps its buffer for reuse;
    // releaseSurface on the layer itself frees the buffer too.
    EXPECT_EQ (s.layers[0].surface, nullptr);
    EXPECT_FALSE (s.layers[0].rasterPixels.empty());
    s.layers[0].releaseSurface();
    EXPECT_TRUE (s.layers[0].rasterPixels.empty());
}

TEST (SketchBase, SketchControlsAreTheListedOnes)
{
    ScriptedSketch s (mainPlain);
    Component host;
    const auto& t = MRV0066::parameterTable();
    std::vector<std::unique_ptr<juce::QWKAudioParameter>> params;
    // Each parameter's index equals its position in the table, which lets the control helper below
    // use one number for both.
    for (unsigned i = 0; i < t.size(); ++i)
        params.push_back (std::make_unique<juce::QWKAudioParameter> (t, (int) i, plainDefault (t, i)));
    const auto control = [&] (unsigned index) {
        return std::make_shared<juce::QWKSketchControl> (*params[index], index, &host);
    };
    // Two listed controls, mixed with an unlisted one and a component that is no sketch control;
    // the last two must be filtered out.
    std::vector<std::shared_ptr<juce::QWKComponent>> components { control (plainListedFirst), control (plainUnlisted),
                                                                  std::make_shared<juce::QWKComponent>(),
                                                                  control (plainListedSecond) };
    s.addSketchComponents (components);
    ASSERT_EQ (s.sketchControls.size(), 2u);
    EXPECT_EQ (s.sketchControls[0]->getParameterIndex(), plainListedFirst);
    EXPECT_EQ (s.sketchControls[1]->getParameterIndex(), plainListedSecond);
}

TEST (SketchBase, BlurredOutlineSpreadsInDevicePixelsWhateverTheScale)
{
    // The rectangle's left edge at device x = 40 (scale 2), far from the
    // other edges: the alpha across the edge is a 0.75-unit line (1.5 device
    // pixels) of alpha 0x26 blurred by a Gaussian of sigma 0.57735 x 3 + 0.5
    // device pixels. Its integral is width x alpha; its variance sigma^2
    // plus the line's own w^2 / 12.
    auto target = makeTarget (200, 200);
    target->canvas()->scale (2.0f, 2.0f);
    drawBlurredRectOutline (target->canvas(), 20.0f, 20.0f, 80.0f, 80.0f);

    long double sum = 0, moment = 0;
    // Twenty pixels to each side of the edge is about nine sigma, so the window takes in the whole
    // blurred line.
    for (int x = 20; x < 60; ++x)
    {
        const long double a = gfx::colorA (target->pixel (x, 100));
        sum += a;
        // Weighted by pixel centres, hence the half; without it the mean would come out half a
        // pixel too low.
        moment += a * (x + 0.5L);
    }
    const long double mean = moment / sum;
    long double variance = 0;
    for (int x = 20; x < 60; ++x)
        variance += gfx::colorA (target->pixel (x, 100)) * std::pow (x + 0.5L - mean, 2.0L) / sum;

    // With these values the expected sum is 1.5 x 38 = 57, sigma is about 2.23, and the variance
    // is about 4.98 + 0.19 = 5.17. The blur is not multiplied by the canvas scale of 2, while the
    // line width is.
    const long double width = 1.5L, alpha = 0x26, sigma = 0.57735L * 3.0L + 0.5L;
    EXPECT_NEAR (sum, width * alpha, 0.1L * width * alpha);
    EXPECT_NEAR (mean, 40.0L, 0.25L);
    EXPECT_NEAR (variance, sigma * sigma + width * width / 12.0L, 0.2L * sigma * sigma);
    EXPECT_EQ (gfx::colorA (target->pixel (100, 100)), 0u) << "inside stays clear";
}
