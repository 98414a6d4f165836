#pragma once

// A small product for the sketch tests: eight parameters, a canvas of
// 180 x 80 layout units with a sidebar strip and an advanced pane, layout
// entries for every case the sketch code tells apart, simple conversions,
// recording host parameters and a sketch whose behaviour a test scripts.

#include "gui/sketch/MRVSketch.h"
#include "gui/sketch/QWKSketchAbstract.h"
#include "gui/sketch/QWKSketchHostParameters.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace sketch_test
{

// Sketch ids of the test layout.
enum : int
{
    mainMetering = 0,  // (10, 20, 40, 30), metering
    mainPlain = 1,     // (60, 20, 40, 30)
    withParameter = 2, // over mainMetering, stands for parameter 3
    paneSketch = 3,    // pane kind 4 at (130, 10, 30, 20)
    sidebarSketch = 4, // inside the sidebar strip
    emptySketch = 5,   // width 0
    paneStill = 6,     // in the pane, not kind 4: (125, 50, 20, 20)
    overlapping = 7    // (40, 20, 30, 30), over the right part of mainMetering
};

// The parameters mainPlain lists, and one it does not.
constexpr unsigned plainListedFirst = 4, plainListedSecond = 5, plainUnlisted = 6;

constexpr unsigned parameterCount = 8;
constexpr unsigned resetMeters = 7;
// Parameter 1 runs from -10 to 10 in steps of 0.1; the others are their own
// normalised values in steps of 0.01.
constexpr unsigned bipolar = 1;

const SketchElementSpecs& testSpecs();
const SketchProduct& testProduct();

// Every conversion call, in order ("n2p 1", "snap 1", ...).
std::vector<std::string>& conversionLog();

struct ParameterCall
{
    std::string what; // "begin", "end", "set"
    unsigned index = 0;
    float value = 0.0f;
    int source = -1;

    friend bool operator== (const ParameterCall&, const ParameterCall&) = default;
};

class RecordingParameters : public QWKSketchHostParameters
{
public:
    bool exists (unsigned index) const override { return index < parameterCount && index != missing; }
    void beginGestureFrom (unsigned index, int source) override;
    void endGestureFrom (unsigned index, int source) override;
    void setValueNotifyingHost (unsigned index, float normalised) override;

    std::vector<ParameterCall> calls;
    // Open gestures per parameter (source 0); an end at 0 changes nothing.
    int openCount[parameterCount] {};
    unsigned missing = 1000;
};

// A sketch whose layers, mouse answers and failures a test sets.
class ScriptedSketch : public MRVSketch
{
public:
    ScriptedSketch (int id, Options options = {}) : MRVSketch (testProduct(), id, options) {}

    // One layer filling the sketch with an unpremultiplied colour.
    void fillLayer (unsigned index, gfx::Color colour);

    bool handleMouseEvent (SketchMouseEventKind kind, const juce::MouseEvent& event,
                           std::vector<ParameterAction>& actions) override;
    void resetMeter() override { ++meterResets; }
    void advance (float dt) override;
    void visibilityChanged() override { ++visibilityChanges; }
    void draw (gfx::Canvas* target, bool all) override;
    SketchFocusRingData focusRingData() override { return ring; }

    struct Event
    {
        SketchMouseEventKind kind;
        juce::Point<float> position, downPosition;
    };
    std::vector<Event> events;
    // Answer and actions for a kind of event (by default the base's).
    std::function<bool (SketchMouseEventKind, std::vector<ParameterAction>&)> onMouse;
    int meterResets = 0;
    int advances = 0;
    int visibilityChanges = 0;
    int draws = 0;
    bool throwOnDraw = false;
    bool throwOnAdvance = false;
    SketchFocusRingData ring;
};

// A host over scripted sketches (ids given), for tests that drive it
// directly.
class TestHost : public QWKSketchAbstract
{
public:
    explicit TestHost (std::vector<int> ids = {}, bool gpuIn = false);
    ScriptedSketch& sketch (std::size_t i) { return static_cast<ScriptedSketch&> (*sketches[i]); }
    void frameUpdate (float dt) override
    {
        (void) dt;
        ++frameUpdates;
    }
    int frameUpdates = 0;
};

// A mouse event on component c at position, with the press at down.
juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> position, juce::Point<float> down,
                          juce::ModifierKeys mods = {});
inline juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> position, juce::ModifierKeys mods = {})
{
    return mouseAt (c, position, position, mods);
}

// The parameter pair word as the editor stores it.
std::uint64_t pairWord (float newest, float earlier);

} // namespace sketch_test
