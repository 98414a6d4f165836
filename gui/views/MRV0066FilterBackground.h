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

#include <cstdint>
#include <string>
#include <vector>

// Draws text centred in the box (font role 4 at the size): horizontally by
// its advance, vertically with the cap height centred.
void drawCentredLabel (gfx::Canvas* canvas, const char* utf8, std::uint32_t argb, float fontSize, float left, float top,
                       float right, float bottom);

// Both products use it: the soft-clip plug-in as MRV0067FilterBackground
// (gui/views/MRV0067Views.h).
class MRV0066FilterBackground : public MRVSketch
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
