#pragma once

// The scrolling gain-reduction graph: a line recording the gain reduction
// (dB) of the last few seconds, flowing across the view at a constant
// wall-clock speed.
//
// It receives one SharedMeterTypes::DataPoint<float> per DSP block. The
// shown value glides to each new reading along a cubic (CubicGlide): fast
// (1/12 s) when the reduction deepens, slower (the time the graph needs to
// scroll 12 units) when it recovers; when the readings stop for 0.25 s it
// glides back to the idle value. Every frame the points move by the real
// time elapsed, a new point enters at the newest edge and points that left
// the view are dropped.
//
// It is configured through a map of typed options (keys below). Reading an
// option that is missing throws std::out_of_range "map::at:  key not
// found"; one of another type std::runtime_error "MRVChecked: value not
// valid".
//
// Thread: the render thread only (update, advance, prepare, drawing).

#include "core/utils/MRVChecked.h"
#include "core/vector/MRVTypes.h"
#include "dsp/meters/MeterData.h"
#include "platform/gfx/Path.h"
#include "platform/gfx/Shader.h"
#include "gui/sketch/CubicGlide.h"
#include "gui/sketch/FadeClock.h"
#include "gui/sketch/MRVSketch.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <variant>
#include <vector>

// base to the power exp by repeated squaring (exp 0 gives 1). Wraps like
// unsigned arithmetic on overflow.
constexpr int intPow (int base, unsigned exp)
{
    if (exp == 0) return 1;
    if (exp == 1) return base;
    const int half = intPow (base, exp / 2);
    auto r = static_cast<unsigned> (half) * static_cast<unsigned> (half);
    if ((exp & 1u) != 0) r *= static_cast<unsigned> (base);
    return static_cast<int> (r);
}

class MRVGRHistory : public MRVSketch
{
public:
    // Option keys.
    enum Key : int
    {
        autoRange = 0,        // bool: the lower end follows the deepest reduction shown
        shadowBand = 1,       // bool: decoration, a shadow under the top edge
        frameLines = 2,       // bool: decoration, top and bottom lines
        timeGrid = 3,         // bool: decoration, a line per second
        levelGrid = 4,        // bool: decoration, level lines
        gridLabels = 5,       // bool: decoration, the level lines' labels
        fadeOutFrame = 6,     // bool: fades the shadow band and frame lines out (500 ms)
        fadeOutGrids = 7,     // bool: fades the grids out (500 ms)
        glideRule = 8,        // GlideRule
        fill = 9,             // Fill
        scrollDirection = 10, // Scroll
        topInset = 11,        // TopInset
        idleValue = 12,       // float dB: shown when data stops, and after a reset
        fillLevel = 13,       // float dB: the fill's edge for Fill::toLevel
        lineWidth = 14,       // float layout units; no line when not positive
        secondsPerWidth = 15, // float: seconds one view width shows
        autoRangeLimits = 16, // range dB: limits of the auto-ranged lower end
        displayRange = 17,    // range dB: lo at the bottom, hi at the top
        margins = 18,         // range layout units: lo top margin, hi bottom margin
        overColour = 19       // Colour: values above 0 dB (0: none)
    };

    enum class GlideRule : std::int32_t
    {
        fastWhenAbove = 0,
        fastWhenBelow = 1
    };
    enum class Fill : std::int32_t
    {
        none = 0,
        toTop = 1,
        toBottom = 2,
        toLevel = 3
    };
    enum class Scroll : std::int32_t
    {
        newestLeft = 0, // points move right
        newestRight = 1 // points move left
    };
    enum class TopInset : std::int32_t
    {
        none = 0,
        halfLineWidth = 1 // the line stays inside the top edge
    };
    struct Colour
    {
        std::uint32_t argb = 0;
    };

    // Tags 0 to 7 in this order.
    using OptionValue = std::variant<bool, float, GlideRule, Fill, Scroll, TopInset, MRVRange<float>, Colour>;
    using OptionMap = std::map<int, OptionValue>;

    // The 20 options and their defaults.
    static OptionMap defaultOptions();
    // Same tag and same contents.
    static bool sameOption (const OptionValue& a, const OptionValue& b);

    struct Point
    {
        float x = 0.0f;
        float value = 0.0f;
    };

    // Fast glide (a deepening reduction) and the time one idle glide takes.
    static constexpr float fastGlideSeconds = 0.083333336f;
    static constexpr float idleGlideSeconds = 0.25f;
    static constexpr double dataTimeoutSeconds = 0.25;
    // dB: how close the automatic range's floor comes before it lands.
    static constexpr float autoRangeLanding = 1.0e-3f;

    // Without an entry for the sketch id: std::out_of_range "map::at:  key
    // not found". range: the vertical range until option 17 replaces it
    // (which the defaults do at once).
    MRVGRHistory (const SketchProduct& product, int sketchId, bool resetsMetersOnClick, MRVRange<float> range);
    ~MRVGRHistory() override;

    // The first call replaces the whole map; later calls merge the given
    // keys, which must all exist (std::out_of_range "map::at:  key not
    // found", and nothing changes). Unchanged values are skipped; when
    // nothing changed nothing happens.
    void prepare (const OptionMap& given);

    // The meter callback: a SharedMeterTypes::DataPoint<float> (std::bad_cast
    // otherwise). Infinite and NaN readings are ignored.
    void update (const MeterData& data);

    void advance (float dt) override;
    void resetMeter() override;
    void darkModeChanged() override;

    template <typename T>
    const T& option (int key) const
    {
        const auto it = options.find (key);
        if (it == options.end()) throw std::out_of_range ("map::at:  key not found");
        const T* v = std::get_if<T> (&it->second);
        if (v == nullptr) throw std::runtime_error ("MRVChecked: value not valid");
        return *v;
    }

    // y of a dB value; std::runtime_error "MRVChecked: value not valid"
    // before the vertical mapping was made.
    float yOf (float value) const;

    // Monotonic seconds (0 stands for never); replaceable for tests.
    std::function<double()> clock;

    OptionMap options;
    bool prepared = false;
    MRVRange<float> range;
    // {value at the bottom edge, value at the top edge}.
    MRVChecked<MRVRange<float>> paddedRange;
    MRVChecked<MRVRange<float>> gradientRange;
    MRVRange<float> limits { -48.0f, -24.0f };
    float halfLineWidth = 0.0f;
    const float viewWidth;
    const float viewHeight;
    float shownValue = 0.0f;
    float lastValue = 0.0f;
    double lastValueTime = 0.0;
    double lastFrameTime = 0.0;
    std::array<gfx::Point, 2> fillAnchors {};
    float secondsPerView = 0.0f;
    // Newest first.
    std::vector<Point> history;
    // x0, y0, x1, y1, ... of this frame.
    std::vector<float> displayPoints;
    std::shared_ptr<const gfx::Shader> fillGradient;
    std::shared_ptr<const gfx::Shader> lineGradient;
    // Installed by the owner: takes the place of the line colour.
    std::shared_ptr<const gfx::Shader> lineShaderOverride;
    bool gradientDirty = true;
    std::array<FadeClock, 2> fades;
    std::array<bool, 2> fadedOut { false, false };
    std::array<float, 2> fadeLevels { 1.0f, 1.0f };
    CubicGlide glide;
    // Less than a sixth of a pixel of the narrowest range at 200 %.
    static constexpr float unseenDb = 0.02f;

private:
    // Nothing the view shows would change by advancing: the value holds
    // still, every point has it (the line is flat across the whole view, so
    // scrolling it moves no pixel), and the range and the fades have
    // settled. advance() then leaves the view as it is and marks nothing
    // for redrawing, so an idle editor draws no frames.
    bool isAtRest() const;
    void stepFades();
    void recomputeMapping();
    void recomputeFillAnchors();
    void clearDecorations();
    void drawData (gfx::Canvas* canvas);
    void drawDecorations (gfx::Canvas* canvas);
    gfx::Color4f specColour (float alpha) const;

    // The display range the mapping was made for.
    MRVRange<float> mappedRange { 0.0f, 0.0f };
    float lastBottomValue = 0.0f;
    gfx::Path linePath, fillPath;
    // Decorations, made when first drawn after a change.
    gfx::Path shadowPath, framePath, timeGridPath, levelGridPath;
    std::vector<std::pair<float, float>> gridLabelPositions; // (y, dB)
    bool decorationsValid = false;
};
