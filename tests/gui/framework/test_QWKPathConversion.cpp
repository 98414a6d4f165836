#include "gui/framework/QWKPathConversion.h"

#include "platform/gfx/PathMeasure.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

// A JUCE rounded rectangle (lines and cubic corners) keeps its verbs, its
// outline length and what it contains.
TEST (ToSkPath, KeepsSegmentsAndFillRule)
{
    juce::Path j;
    j.addRoundedRectangle (10.0f, 20.0f, 36.0f, 36.0f, 18.0f); // a circle of radius 18 through cubics
    j.startNewSubPath (0, 0);
    j.quadraticTo (5, 10, 10, 0);
    j.setUsingNonZeroWinding (false);

    const gfx::Path p = toSkPath (j);
    EXPECT_EQ (p.fillType(), gfx::FillType::evenOdd);

    int cubics = 0, quads = 0, closes = 0;
    for (const auto v : p.verbs())
    {
        cubics += v == gfx::PathVerb::cubic;
        quads += v == gfx::PathVerb::quad;
        closes += v == gfx::PathVerb::close;
    }
    EXPECT_GE (cubics, 4);
    EXPECT_EQ (quads, 1);
    EXPECT_EQ (closes, 1);

    EXPECT_NEAR (gfx::PathMeasure (p).length(), 2 * 3.14159265 * 18, 0.2);
    for (const auto& probe : { juce::Point<float> (28, 38), juce::Point<float> (11, 21), juce::Point<float> (45, 38) })
        EXPECT_EQ (p.contains (probe.x, probe.y), j.contains (probe)) << probe.toString();
}

} // namespace
