#pragma once

// The needle meter: one needle (or one per output channel) swinging over an
// 85-degree arc with scale marks and labels, a unit caption under the arc
// and a small peak lamp.
//
// It receives blocks of audio (SharedMeterTypes::MRVAudioBufferMeter<float>)
// into a ring that holds a little more than two frames' worth, and each
// frame integrates one frame's worth of samples as a running mean square
// that reaches 99 % of a step in 300 ms of samples, whatever the frame rate.
// Four scale modes:
//
//   0 "vu"  classic VU scale, the reference level at the "0" mark
//   1 "%"   percent of full scale (1, 5, 10 %)
//   2 "gr"  gain reduction, RMS of the gain
//   3 "gr"  gain reduction falling at once and recovering with the 300 ms
//           ballistics
//
// The owner sets a mode before the meter is shown, and the reference level
// and captions as its parameters change.
//
// Thread: the render thread only. Every buffer is sized here; a frame moves
// samples through the ring and runs vector calls, allocating nothing (the
// caption is shaped again only when its text or style changes).

#include "core/vector/MRVArray.h"
#include "core/vector/MRVTypes.h"
#include "dsp/buffers/MRVAudioBuffer.h"
#include "dsp/buffers/MRVCircularBuffer.h"
#include "dsp/meters/MeterData.h"
#include "gui/framework/QWKTextRun.h"
#include "gui/framework/QWKTextStyle.h"
#include "gui/sketch/MRVSketch.h"
#include "gui/sketch/QWSketchAudioParams.h"
#include "gui/sketch/SketchTexts.h"

#include <limits>
#include <memory>
#include <string>
#include <vector>

class MRVVUMeter : public MRVSketch, public SketchTexts
{
public:
    // How the needle integrates and which range of the scale it uses.
    enum Ballistics : int
    {
        levelRms = 0,   // modes 0 and 1: the level range
        gainRms = 1,    // mode 2: the gain range
        gainFallsAtOnce // mode 3: the gain range
    };

    struct Label
    {
        float value = 0.0f;
        std::string text;
    };

    // A scale, in dB (the definition) or in needle units (the display).
    struct Scale
    {
        std::vector<float> majorMarks;
        std::vector<float> minorMarks;
        std::vector<Label> labels;
        MRVRange<float> levelRange { -std::numeric_limits<float>::infinity(), 0.0f };
        MRVRange<float> gainRange { -std::numeric_limits<float>::infinity(), 0.0f };
    };

    // Half the arc: 42.5 degrees either side of the vertical.
    static constexpr float sinHalfArc = 0.67559016f;
    // 99 % of a step in three frames, and 99 % of the way down in sixty.
    static constexpr float lampAttack = 0.21544339f;
    static constexpr float lampRelease = 0.92611873f;

    // Without an entry for the sketch id: std::out_of_range "map::at:  key
    // not found". One needle per output channel when perChannel is set,
    // else one needle for all channels.
    MRVVUMeter (const SketchProduct& product, int sketchId, const QWSketchAudioParams& configuration, bool perChannel);
    ~MRVVUMeter() override;

    // The ring length for a configuration: the smallest multiple of the
    // maximum block size that holds 1/30 s of samples.
    static unsigned ringFrames (int maximumBlockSize, double sampleRate);

    // Modes 0 to 3 (see above); any other value changes nothing. Each
    // change clears the meter.
    void setMode (int mode);
    // dB added to every value of the scale; clears the meter when it changes.
    void setReferenceLevel (float decibels);
    // The caption (unit) and label styles.
    void setCaptions (int typefaceId, float captionSize, float labelSize,
                      const juce::QWKVariationCoordinates& captionVariations,
                      const juce::QWKVariationCoordinates& labelVariations);

    // The meter callback: a SharedMeterTypes::MRVAudioBufferMeter<float>
    // (std::bad_cast otherwise).
    void update (const MeterData& data);

    void advance (float dt) override;
    void resetMeter() override;
    void darkModeChanged() override;

    // The angle (radians, measured from the +x axis towards -y) and the point
    // at radius r of a scale position p (0 left end, 1 right end).
    float angle (float p) const;
    gfx::Point pointAt (float p, float r) const;
    // The scale position of a display value in the current kind's range.
    float scalePosition (float displayValue) const;

    // Where the scale label display.labels[i] is drawn: its text box (from
    // the baseline up by the cap height) upright above the pivot, turned
    // about the pivot by `degrees` (clockwise on screen). Sketch units.
    struct LabelPlacement
    {
        gfx::Rect box;
        float degrees = 0.0f;
    };
    LabelPlacement labelPlacement (std::size_t i) const;
    // Where the unit caption is drawn: its text box (from the baseline up by
    // the cap height), centred by its advance, the baseline on the lamp
    // strip's top. Sketch units.
    gfx::Rect captionBox() const;
    // The scale labels, turned about the pivot, and the caption.
    std::vector<SketchText> drawnTexts() const override;

    const QWSketchAudioParams audioConfiguration;
    // Geometry in sketch units.
    const float width, height;
    const float pivotX;
    const float needleRadius;
    const float pivotRadius;
    const float pivotY;
    // Set by update and advance, cleared by resetMeter.
    bool hasData = true;
    std::string unitText;
    gfx::Color4f primaryNeedle { 1.0f, 1.0f, 1.0f, 1.0f };
    gfx::Color4f secondaryNeedle { 0.0f, 0.0f, 0.0f, 1.0f };
    // Transparent until the first scheme is applied.
    gfx::Color4f captionColour { 0.0f, 0.0f, 0.0f, 0.0f };
    const unsigned historyFrames;
    const bool perChannel;
    const unsigned needleCount;
    int ballistics = levelRms;
    // Linear sample peak that lights the lamp, and whether a needle at the
    // top of the scale is ignored.
    float lampThreshold = 1.0f;
    int lampIgnoresNeedle = 0;
    std::vector<float> needlePositions;
    // Smoothed mean squares, linear.
    std::vector<float> needleStates;
    Scale definition;
    Scale display;
    float referenceLevel = -18.0f;
    // Where the lamp sits in its strip: 0, 1, 2 = start, middle, end.
    int lampAnchorX = 2, lampAnchorY = 1;
    float needlePower = 1.0f;
    juce::QWKTextStyle labelStyle;
    juce::QWKTextStyle captionStyle;
    float lampLevel = 0.0f;
    // What drawNeedles drew last.
    std::vector<float> drawnNeedles;
    float drawnLamp = -1.0f;
    static constexpr float lampOff = 1.0f / 512.0f;

    // The samples waiting to be integrated (one channel per needle).
    std::unique_ptr<MRVCircularBuffer<float>> ring;

private:
    void setNeedlePower (float power);
    // The caption's text or a style changed: shaped and drawn again.
    void captionChanged();
    void recomputeDisplayScale();
    void drawScale (gfx::Canvas* canvas);
    void drawNeedles (gfx::Canvas* canvas);

    MRVAudioBuffer<float> rawFrames;
    MRVAudioBuffer<float> squaredFrames;
    MRVArray<float> mixBuffer;
    std::vector<float*> writePointers;
    QWKTextRun captionRun;
    bool captionShaped = false;
};
