#pragma once

// Two views drawn over a parameter's control:
//
//   MRVLevelMeter      a bar (or a 270-degree arc) along the control, showing
//                      the peak level of the audio blocks it receives, with
//                      10 ms attack and 250 ms release ballistics, a clip
//                      lamp and an opacity fade.
//   MRVLevelIndicator  a small triangle on the edge of the control, showing
//                      a measured value on the parameter's own scale (a
//                      suggested setting, say): the values are gathered in
//                      windows of 125 ms, the last 12 windows are reduced
//                      to their maximum, duration-weighted mean or minimum,
//                      and the marker glides there with a 250 ms time
//                      constant.
//
// Both take their geometry from the control of the parameter their layout
// entry names and map levels through the parameter's plain-to-normalised
// conversion, so the bar and the marker line up with the control's scale.
// The product sketch sets the public configuration fields after
// construction.
//
// Thread: the render thread only (meter delivery, advance and drawing).

#include "core/utils/MRVChecked.h"
#include "dsp/meters/MeterData.h"
#include "platform/gfx/Color.h"
#include "gui/sketch/MRVSketch.h"
#include "gui/sketch/QWSketchAudioParams.h"
#include "gui/sketch/SketchColour.h"

#include <array>
#include <functional>
#include <limits>
#include <vector>

class MRVLevelMeter : public MRVSketch
{
public:
    // The meter's colours: neutral (black or white at half alpha), the
    // parameter's own colours darkened or lightened, or the layout entry's
    // colours over a grey (without clip lamp).
    enum class ColorPreset : int
    {
        neutral = 0,
        parameter = 1,
        layoutEntry = 2
    };

    enum Orientation : int
    {
        vertical = 0,
        horizontal = 1,
        arc = 2
    };

    enum EndStyle : int
    {
        squareEnds = 0,
        roundedEnds = 1
    };

    // Without an entry for the sketch id: std::out_of_range "map::at:  key
    // not found". The parameter preset needs the entry's parameter row
    // (std::out_of_range "array::at" otherwise).
    MRVLevelMeter (const SketchProduct& product, int sketchId, ColorPreset preset);
    ~MRVLevelMeter() override;

    // The meter callback: a SharedMeterTypes::MRVAudioBufferMeter<double>
    // (std::bad_cast otherwise). Returns the block's frame count.
    unsigned update (const MeterData& data);

    void advance (float dt) override;
    void resetMeter() override;

    // ------------------------------------------------- configuration
    // Levels are held in this range (the parameter's range; 0 .. 1 without
    // one).
    float rangeMinimum = 0.0f, rangeMaximum = 1.0f;
    bool drawn = false;
    bool clampPosition = true;
    bool clipLamp = true;
    // Attack and release smoothing; off: the level follows at once.
    bool ballistics = true;
    // The level is a position already (no parameter conversion).
    bool rawPosition = false;
    // Block peaks in dB rather than linear.
    bool decibels = true;
    int orientation = vertical;
    // Non-zero: the bar fills from the other end and the attack applies
    // while the level falls.
    int inverted = 0;
    int endStyle = squareEnds;
    float thickness = 8.0f;
    // Shift of the bar: x to the right, y upwards.
    float insetX = 0.0f, insetY = 0.0f;

    // ------------------------------------------------- state
    float targetLevel = 0.0f;
    float level = 0.0f;
    // Clip lamp 0 .. 1.
    float lamp = 0.0f;
    // Displayed position 0 .. 1.
    float position = 0.0f;
    float targetOpacity = 1.0f;
    float opacity = 1.0f;
    // What the layer was last marked for redrawing with: position, lamp and
    // opacity. An advance that leaves them where they were redraws nothing,
    // so a settled meter costs no frames.
    std::array<float, 3> marked { -1.0f, -1.0f, -1.0f };
    // Light: at position 0, at position 1, clip; then the same for dark.
    std::array<gfx::Color4f, 6> colours {};
    // Maps the level to the position instead of the parameter conversion.
    std::function<float (float)> valueMapping;
    float attackMs = 10.0f, releaseMs = 250.0f;

private:
    void drawMeter (gfx::Canvas* canvas);

    MRVChecked<int> linked;
    // The outline of a rounded end (reused from frame to frame).
    std::vector<gfx::Point> capPoints;
};

class MRVLevelIndicator : public MRVSketch
{
public:
    enum Mode : int
    {
        maximum = 0,
        weightedMean = 1,
        minimum = 2
    };

    // Values are gathered for this long before a window closes...
    static constexpr double windowSeconds = 0.125;
    // ...and this many closed windows are reduced.
    static constexpr std::size_t windowCount = 12;

    // Without an entry for the sketch id: std::out_of_range "map::at:  key
    // not found"; without a parameter named by the entry:
    // std::runtime_error "MRVChecked: value not valid".
    MRVLevelIndicator (const SketchProduct& product, int sketchId, const QWSketchAudioParams& configuration,
                       float initialValue);
    ~MRVLevelIndicator() override;

    // The meter callback: a SharedMeterTypes::DataArray<float> (std::bad_cast
    // otherwise) holding the value and the number of frames it covers.
    void update (const MeterData& data);
    // A value measured over `seconds`. An infinite value only hides the
    // marker (presence 0) until the next finite one.
    void setValue (float value, float seconds);

    void advance (float dt) override;
    void resetMeter() override;

    QWSketchAudioParams audioConfiguration;
    float initialValue;
    bool drawn = false;
    // The opacity eases towards its goal (0.25 s) instead of jumping.
    bool fade = false;
    // Marker height; the half base is size / sqrt 2.
    float size = 12.0f;
    gfx::Color4f colour { 0.5019608f, 0.5019608f, 0.5019608f, 1.0f };
    // Horizontal marker: 3 at the top edge, other values the bottom edge.
    // Vertical marker: 0 at the right edge, other values the left edge.
    int side = 1;
    bool vertical = true;
    // Read by the product's frame update only.
    bool compareFlag = true;
    int compareMode = 0;
    int mode = maximum;
    // A quarter of the base opacity.
    bool quarter = false;
    bool shown = true;
    // Results of the last windows, oldest first.
    std::vector<float> windows;
    float accumulator = 0.0f;
    double windowTime = 0.0;
    float reducedValue = 0.0f;
    float targetPosition = 0.0f;
    float position = 0.0f;
    // Position and opacity the layer was last marked for redrawing with (see
    // MRVLevelMeter::marked).
    std::array<float, 2> marked { -1.0f, -1.0f };
    float baseOpacity = 1.0f;
    // Written by the product's frame update only.
    float reference = 0.0f;
    float opacity = 0.0f;
    // 0 after an infinite value, 1 after a finite one.
    float presence = 1.0f;
    // The least change of a reading that can move the marker (half the
    // display step its parameter snaps to); 0: none given. With a step, the
    // meter registry hands readings that move less to the marker without
    // asking for a frame (MeterMessaging::subscribe), so after each reading
    // that moved a step the marker asks for frames itself, for a window
    // more than its windows span: the readings that follow wait in the
    // registry, and the closed windows still hold older ones, so the reduced
    // value would otherwise stop short of them until some other view asked
    // for a frame.
    float readingStep = 0.0f;
    // Frame time left to ask for; two windows more than the span, as frames
    // may run a little faster than the readings arrive.
    float settling = 0.0f;
    static constexpr float settlingSeconds = static_cast<float> (windowSeconds * (windowCount + 2));
    // The reading that last moved a step (NaN: none since the reset).
    float movedReading = std::numeric_limits<float>::quiet_NaN();
    float smoothingMs = 250.0f;

private:
    float startValue() const;
    void drawMarker (gfx::Canvas* canvas);

    MRVChecked<int> linked;
};
