#pragma once

// The overlay of the gain-reduction history: a column of dB labels along
// the graph's right edge and a 25-unit strip at the right end of the top
// band that steps the graph's range (GR Meter Range) with a click.
// Hovering over the strip fades the upper labels from the faint text colour
// to the graph colour. Drawn last (z order 1000), over the graph, with the
// graph's own layout entry; the band is the height of the entry after it.
//
// Threads: mouse handling on the message thread, drawing and advance on the
// render thread; the sketch host serialises the two. The hover flag and the
// fade clock's flags are atomics all the same, being written on one thread
// and read on the other.

#include "core/utils/MRVChecked.h"
#include "gui/framework/QWKTextStyle.h"
#include "gui/sketch/FadeClock.h"
#include "gui/sketch/MRVSketch.h"
#include "gui/sketch/SketchTexts.h"
#include "gui/views/SketchControlLink.h"

#include <atomic>
#include <string>
#include <vector>

class MRV0066GRHistoryControls : public MRVSketch, public SketchTexts
{
public:
    // One label of the scale: its text, the y its cap height is centred on
    // and whether it takes the hover colour.
    struct Label
    {
        std::string text;
        float centreY = 0.0f;
        bool followsHover = false;
    };

    // The labels' weight and the alpha of their "text" colour. They lie on
    // the history's dark panel in both schemes; hairlines (weight 100) at
    // half alpha read at 1.2:1 to 1.6:1 in the dark scheme and under 3:1 in
    // the light one, at every size; at 80 % their strokes are under a
    // pixel wide.
    static constexpr float labelWeight = 500.0f;
    static constexpr float labelAlpha = 0.8f;

    // Without an entry for the id: std::out_of_range "map::at:  key not found".
    MRV0066GRHistoryControls (const SketchProduct& product, int sketchId);
    ~MRV0066GRHistoryControls() override;

    void advance (float dt) override;
    // The strip: w - 25 <= x <= w and 0 <= y <= h1, h1 the height of the
    // band (the next entry); never when the band has no height.
    bool hitTest (float x, float y) override;
    // Enter and exit fade the labels; a press steps the range control.
    bool handleMouseEvent (SketchMouseEventKind kind, const juce::MouseEvent& event,
                           std::vector<ParameterAction>& actions) override;
    // Keeps the range control; it never takes keyboard focus.
    void addSketchComponents (std::vector<std::shared_ptr<juce::QWKComponent>> components) override;

    // dB per division of the scale (2, 3 or 5); a change redraws the labels.
    void setDbPerDivision (float decibels);

    // The labels for the current division (none while it is invalid): "dB"
    // at the top, then every second division of the sixteen.
    std::vector<Label> labels() const;
    // Where a label is drawn: its text box (from the baseline up by the cap
    // height), its right edge 8.5 units inside the view's right edge.
    gfx::Rect labelBox (const Label& label) const;
    // Its colour: the "text" colour at labelAlpha, mixed towards the graph
    // colour by the hover fade for the labels that follow it.
    gfx::Color4f labelColour (const Label& label) const;
    // Every label, where it is drawn.
    std::vector<SketchText> drawnTexts() const override;

    // How a press reaches the range control (set by the product sketch).
    std::shared_ptr<SketchControlLink> controlLink;

    std::atomic<bool> mHover { false };
    juce::QWKTextStyle mLabelStyle;
    MRVChecked<float> mDbPerDivision;
    FadeClock mHoverFade;
    float mHoverAmount = 0.0f;

private:
    void drawLabels (gfx::Canvas* canvas);
    float bandHeight() const;
};
