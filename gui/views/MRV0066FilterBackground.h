#pragma once

// The lowest view of the sidechain (or emphasis) filter display: the
// frequency grid of the logarithmic axis that all the filter views share,
// with its labels, and a dB scale that follows the display's scale. While
// the mouse is over the filter controls' scale strip, the right-hand ticks
// and the dB labels fade towards a light tint of the display colour: a
// click there steps the scale.
//
// Thread: the render thread (the product sketch's writes, advance, drawing).

#include "core/vector/MRVTypes.h"
#include "platform/gfx/Canvas.h"
#include "gui/sketch/FadeClock.h"
#include "gui/sketch/MRVSketch.h"
#include "gui/sketch/SketchTexts.h"

#include <cstdint>
#include <string>
#include <vector>

// Draws text centred in the box (font role 4 at the size): horizontally by
// its advance, vertically with the cap height centred.
void drawCentredLabel (gfx::Canvas* canvas, const char* utf8, std::uint32_t argb, float fontSize, float left, float top,
                       float right, float bottom);
// Where drawCentredLabel draws the text: its advance wide, from the
// baseline up by the cap height.
gfx::Rect centredLabelBox (const char* utf8, float fontSize, float left, float top, float right, float bottom);

// Both products use it: the soft-clip plug-in as MRV0067FilterBackground
// (gui/views/MRV0067Views.h).
class MRV0066FilterBackground : public MRVSketch, public SketchTexts
{
public:
    // One row pair of the dB scale: +d at yUpper, -d at yLower.
    struct DbRow
    {
        float decibels = 0.0f;
        float yUpper = 0.0f, yLower = 0.0f;
        // The 0 dB line and the top edge: a dashed line across at lineY.
        bool dashed = false;
        float lineY = 0.0f;
        // Every second step: a long tick and a label; else short ticks.
        bool labelled = false;
    };

    // A label of the grid, centred in its box at its size: a frequency
    // along the top, or a dB value beside the right edge.
    struct GridLabel
    {
        std::string text;
        float fontSize = 0.0f;
        float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
        bool decibels = false;
    };

    // Without an entry for the id: std::out_of_range "map::at:  key not found".
    MRV0066FilterBackground (const SketchProduct& product, int sketchId, MRVRange<float> frequencyRange);
    ~MRV0066FilterBackground() override;

    void advance (float dt) override;

    // The product sketch's writes; a change redraws the grid.
    void setHalfRangeDb (float decibels);
    void setHighlighted (bool highlighted);

    // 6 dB steps from a half range of 20 dB, 3 from 15, else 1.5.
    static float dbStep (float halfRangeDb);
    // The rows of the dB scale for the half range S over the height h (none
    // for S <= 0).
    static std::vector<DbRow> dbRows (float halfRangeDb, float height);
    // A number as the labels print it (%g).
    static std::string numberText (float v);
    // The labels the grid shows now, and the colour of one: the dB scale's
    // fade with the highlight.
    std::vector<GridLabel> gridLabels() const;
    gfx::Color gridLabelColour (const GridLabel& label) const;
    // Those labels, where they are drawn.
    std::vector<SketchText> drawnTexts() const override;
    // An opaque colour overlaid with white of alpha 0..255.
    static gfx::Color overlayWhite (gfx::Color opaque, unsigned alpha);

    // The grid colours of the current scheme: decade lines, dB lines,
    // labels, highlight target.
    gfx::Color decadeColour() const;
    gfx::Color dbLineColour() const;
    gfx::Color labelColour() const;
    gfx::Color highlightColour() const;

    MRVRange<float> mFrequencyRange;
    float mHalfRangeDb = 0.0f;
    bool mHighlighted = false;
    float mHighlightLevel = 0.0f;
    FadeClock mHighlightFade;

private:
    void drawGrid (gfx::Canvas* canvas);
};
