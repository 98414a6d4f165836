// The filter display's grid: the dB rows of the three scales, the label
// texts, the grid colours and the highlight tint, the highlight fade
// landing on its target, pixel probes of the decade lines with their gap at
// 0 dB, and the dB labels drawn whole inside the right edge.

#include "tests/gui/sketch/MeterTestDrawing.h"
#include "tests/gui/views/ViewTestProduct.h"

#include "gui/views/MRV0066FilterBackground.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using view_test::product;

namespace
{

constexpr int filterId = 9;
// 20 Hz and 20 kHz 39 units inside the 273-unit axis.
const MRVRange<float> axis { 20.0f * std::pow (1000.0f, -0.2f), 20.0f * std::pow (1000.0f, 1.2f) };

std::set<float> labelled (float s)
{
    std::set<float> r;
    for (const auto& row : MRV0066FilterBackground::dbRows (s, 240.0f))
        if (row.labelled) r.insert (row.decibels);
    return r;
}

std::set<float> shortTicks (float s)
{
    std::set<float> r;
    for (const auto& row : MRV0066FilterBackground::dbRows (s, 240.0f))
        if (! row.labelled && ! row.dashed) r.insert (row.decibels);
    return r;
}

} // namespace

TEST (MRV0066FilterBackground, DbScaleOfEachDisplayScale)
{
    EXPECT_EQ (labelled (30.0f), (std::set<float> { 12.0f, 24.0f }));
    EXPECT_EQ (shortTicks (30.0f), (std::set<float> { 6.0f, 18.0f }));
    EXPECT_EQ (labelled (15.0f), (std::set<float> { 6.0f, 12.0f }));
    EXPECT_EQ (shortTicks (15.0f), (std::set<float> { 3.0f, 9.0f }));
    EXPECT_EQ (labelled (7.5f), (std::set<float> { 3.0f, 6.0f }));
    EXPECT_EQ (shortTicks (7.5f), (std::set<float> { 1.5f, 4.5f }));
    EXPECT_TRUE (MRV0066FilterBackground::dbRows (0.0f, 240.0f).empty());

    // S = 30: dashed lines at the top edge and at 0 dB; label rows half a
    // unit above the integer row.
    const auto rows = MRV0066FilterBackground::dbRows (30.0f, 240.0f);
    ASSERT_EQ (rows.size(), 6u);
    EXPECT_TRUE (rows[0].dashed);
    EXPECT_EQ (rows[0].lineY, 120.0f);
    EXPECT_TRUE (rows[5].dashed);
    EXPECT_EQ (rows[5].lineY, 0.0f);
    EXPECT_EQ (rows[2].yUpper, 72.0f - 0.5f); // +12 dB: 240 - 240 x 42 / 60
    EXPECT_EQ (rows[2].yLower, 168.0f - 0.5f);
    // S = 7.5 with its 1.5 dB step: rows round half away from zero.
    for (const auto& row : MRV0066FilterBackground::dbRows (7.5f, 240.0f))
        EXPECT_EQ (row.yUpper + 0.5f, std::round (240.0L - 240.0L * (7.5L + row.decibels) / 15.0L)) << row.decibels;

    EXPECT_EQ (MRV0066FilterBackground::numberText (12.0f), "12");
    EXPECT_EQ (MRV0066FilterBackground::numberText (1.5f), "1.5");
    EXPECT_EQ (MRV0066FilterBackground::numberText (-4.5f), "-4.5");
}

TEST (MRV0066FilterBackground, GridAndHighlightColours)
{
    MRV0066FilterBackground background (product(), filterId, axis);
    // The entry colour 114, 133, 161 under white of alpha 57 (light) or 31 (dark).
    EXPECT_EQ (background.highlightColour(), gfx::colorARGB (255, 145, 160, 182));
    EXPECT_EQ (background.labelColour(), gfx::colorARGB (255, 191, 191, 191));
    EXPECT_EQ (background.decadeColour(), gfx::colorARGB (255, 230, 230, 230));
    background.setDarkMode (true);
    EXPECT_EQ (background.highlightColour(), gfx::colorARGB (255, 131, 148, 172));
    EXPECT_EQ (background.dbLineColour(), gfx::colorARGB (255, 56, 56, 56));
    EXPECT_EQ (MRV0066FilterBackground::overlayWhite (gfx::colors::black, 0x33), gfx::colorARGB (255, 51, 51, 51));
}

TEST (MRV0066FilterBackground, HighlightFadeReachesItsTargetAndKeepsTheGridRedrawing)
{
    MRV0066FilterBackground background (product(), filterId, axis);
    meter_test::Picture picture (background);
    background.setHalfRangeDb (30.0f);
    picture.draw (true); // the first draw clears the jump flag

    background.setHighlighted (true);
    float previous = background.mHighlightLevel;
    int frames = 0;
    while (background.mHighlightLevel < 1.0f && frames < 100)
    {
        background.advance (1.0f / 60.0f);
        EXPECT_NE (background.layers[0].state, SketchLayerState::clean) << frames;
        picture.draw();
        EXPECT_GE (background.mHighlightLevel, previous);
        previous = background.mHighlightLevel;
        ++frames;
    }
    EXPECT_EQ (background.mHighlightLevel, 1.0f);
    EXPECT_GE (frames, 29);
    EXPECT_LE (frames, 32);

    // Back out: eases down from where it is.
    background.setHighlighted (false);
    background.advance (1.0f / 60.0f);
    picture.draw();
    EXPECT_GT (background.mHighlightLevel, 0.5f);
    EXPECT_LT (background.mHighlightLevel, 1.0f);
}

TEST (MRV0066FilterBackground, DecadeLinesLeaveAGapAtZeroDecibels)
{
    MRV0066FilterBackground background (product(), filterId, axis);
    meter_test::Picture picture (background, 2.0f);
    picture.draw (true);
    const float w = 273.0f;
    for (const float hz : { 100.0f, 1000.0f, 10000.0f })
    {
        const float x =
            std::round ((std::log (hz) - std::log (axis.lo)) / (std::log (axis.hi) - std::log (axis.lo)) * w);
        EXPECT_GT (picture.maxAlphaAround (x, 60.0f), 200u) << hz;
        EXPECT_GT (picture.maxAlphaAround (x, 200.0f), 200u) << hz;
        EXPECT_EQ (picture.alphaAt (x, 120.0f), 0u) << hz; // the gap (no dB grid yet)
    }
    // 20 Hz and 20 kHz get labels only.
    EXPECT_EQ (picture.maxAlphaAround (39.0f, 60.0f), 0u);
    EXPECT_EQ (picture.maxAlphaAround (w - 39.0f, 60.0f), 0u);
    EXPECT_GT (picture.maxAlphaAround (39.0f, 7.0f, 6), 0u);
}

// The dB labels of every scale are drawn whole inside the display: each
// ends 3 units or more inside the right edge (the display draws nothing
// past its edge, and a box of fixed width centred the three-figure labels
// over it), its ink reaching the end of its box and nothing drawn in the
// last 2.5 units of its rows.
TEST (MRV0066FilterBackground, DbLabelsEndInsideTheRightEdgeAtEveryScale)
{
    const float w = 273.0f;
    for (const float s : { 30.0f, 15.0f, 7.5f })
    {
        SCOPED_TRACE (s);
        MRV0066FilterBackground background (product(), filterId, axis);
        background.setHalfRangeDb (s);
        meter_test::Picture picture (background, 2.0f);
        picture.draw (true);
        int labels = 0;
        for (const auto& t : background.drawnTexts())
        {
            if (t.text.empty() || (t.text[0] != '+' && t.text[0] != '-')) continue;
            SCOPED_TRACE (t.text);
            ++labels;
            EXPECT_LE (t.box.right, w - 3.0f + 1e-3f);
            // The last column (half a unit wide at this scale) with ink in
            // the label's rows.
            float inkEnd = 0.0f;
            for (float x = 0.25f; x < w; x += 0.5f)
                for (float y = t.box.top + 0.25f; y < t.box.bottom; y += 0.5f)
                    if (picture.alphaAt (x, y) > 0u) inkEnd = x + 0.25f;
            EXPECT_GE (inkEnd, t.box.right - 1.0f);
            EXPECT_LE (inkEnd, w - 2.5f);
        }
        EXPECT_EQ (labels, 4);
    }
}
