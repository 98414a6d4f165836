#pragma once

// A frequency-response curve on a logarithmic frequency axis: one point per
// display column, a dB range vertically. The view owns the point grid (the
// frequency of every point), turns the caller's dB values into a smoothed
// polyline and draws it in up to three cached layers: a dashed reference
// line, a 6 dB grid and the curve. It computes no response itself: the
// owner reads the point frequencies, hands the curve in dB and may take the
// curve path as the clip of a spectrum view.
//
// Thread: the render thread only. Every buffer is sized here.

#include "core/utils/MRVChecked.h"
#include "core/vector/MRVArray.h"
#include "core/vector/MRVTypes.h"
#include "platform/gfx/Color.h"
#include "platform/gfx/Path.h"
#include "gui/sketch/MRVSketch.h"

#include <cstdint>

class MRVFreqResp : public MRVSketch
{
public:
    // Without an entry for the sketch id: std::out_of_range "map::at:  key
    // not found"; failed allocations: std::bad_alloc. resolution: points per
    // layout unit (its magnitude; a non-positive one also turns smoothing
    // off).
    MRVFreqResp (const SketchProduct& product, int sketchId, MRVRange<float> frequencies, float resolution);
    ~MRVFreqResp() override;

    // mPointCount values in dB, in point order. Marks the curve layer dirty.
    void setMagnitudes (const float* values);

    // y of a dB value in the current range.
    float yOf (float decibels) const;

    bool mShowGrid = false;
    bool mShowReferenceLine = true;
    const std::uint32_t mPointCount;
    gfx::Color4f mLightColour;
    gfx::Color4f mDarkColour;
    gfx::Color4f mGridColour;
    // lo at the bottom edge, hi at the top. After a change the owner marks
    // layers 0 and 1 dirty and hands new magnitudes.
    MRVRange<float> mDbRange { -12.0f, 12.0f };
    float mLineWidth = 2.0f;
    // Level of the reference line and origin of the grid.
    float mReferenceDb = 0.0f;
    MRVArray<float> mPointX;
    MRVArray<float> mFrequencies;
    MRVArray<float> mSmoothingInput;
    MRVArray<float> mPathX;
    MRVArray<float> mPointY;
    // Scratch of the owner's (handle heights, say); the view does not use it.
    MRVArray<float> mSpare;
    std::uint32_t mPathPointCount = 0;
    // Triangular, summing to 1.
    MRVArray<float> mSmoothingKernel;
    std::uint32_t mKernelLength = 0;
    // Smoothing runs when this is above 1.
    std::uint32_t mSmoothingWidth = 1;
    MRVChecked<gfx::Path> mCurvePath;

private:
    void drawReferenceLine (gfx::Canvas* canvas);
    void drawGrid (gfx::Canvas* canvas);
    void drawCurve (gfx::Canvas* canvas);
};
