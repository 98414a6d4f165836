/*
 * Checks dashing, shaking and corner rounding by applying each effect to short straight-edged
 * paths whose results can be worked out by hand. Effects come from factories, of which the dash
 * one returns null for settings it refuses, and apply takes a path and returns the changed one.
 * Dashes are judged by the lengths of the contours they leave, the other two by the points and
 * verbs of the result.
 */
#include "platform/gfx/PathEffect.h"
#include "platform/gfx/PathMeasure.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace gfx;

namespace
{

std::vector<float> contourLengths (const Path& p)
{
    std::vector<float> out;
    PathMeasure m (p);
    // The measure starts on the first contour, so the length is read before moving on; contours of
    // no length are dropped.
    do
    {
        if (m.length() > 0) out.push_back (m.length());
    } while (m.nextContour());
    return out;
}

TEST (DashEffect, PiecesFollowIntervalsAndPhase)
{
    const Path line = Path().moveTo (0, 0).lineTo (20, 0);
    struct Case
    {
        float phase;
        std::vector<float> pieces;
    };
    // Pattern on 4, off 2 (period 6) along 20 units.
    const Case cases[] = {
        { 0.0f, { 4, 4, 4, 2 } },  { 1.0f, { 3, 4, 4, 3 } }, { 5.0f, { 4, 4, 4, 1 } }, // starts in a gap with 1 left
        { -1.0f, { 4, 4, 4, 1 } },                                                     // the same as a phase of 5
        { 13.0f, { 3, 4, 4, 3 } },
    };
    // A phase wraps at the period: 13 - 2 * 6 = 1, so the line starts 1 into a dash and keeps 3 of
    // it, then come 4, 4 and the last 3, from 17 to 20.
    for (const auto& c : cases)
    {
        const auto dash = PathEffect::makeDash ({ 4, 2 }, c.phase);
        ASSERT_NE (dash, nullptr);
        const auto got = contourLengths (dash->apply (line));
        ASSERT_EQ (got.size(), c.pieces.size()) << "phase " << c.phase;
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR (got[i], c.pieces[i], 1e-4) << "phase " << c.phase << " piece " << i;
    }

    // A lone interval, a negative one, a period of zero and a phase that is not a number each give
    // null.
    EXPECT_EQ (PathEffect::makeDash ({ 4 }, 0), nullptr);
    EXPECT_EQ (PathEffect::makeDash ({ 4, -1 }, 0), nullptr);
    EXPECT_EQ (PathEffect::makeDash ({ 0, 0 }, 0), nullptr);
    EXPECT_EQ (PathEffect::makeDash ({ 4, 2 }, std::nanf ("")), nullptr);
}

TEST (DiscreteEffect, RepeatableWithinTheDeviation)
{
    const Path line = Path().moveTo (0, 0).lineTo (100, 0);
    const auto a = PathEffect::makeDiscrete (10, 3, 0), b = PathEffect::makeDiscrete (10, 3, 0);
    const auto other = PathEffect::makeDiscrete (10, 3, 7);
    const Path pa = a->apply (line);
    EXPECT_EQ (pa, b->apply (line));
    EXPECT_FALSE (pa == other->apply (line));

    EXPECT_EQ (pa.countPoints(), 11); // ten pieces
    bool moved = false;
    for (const Point p : pa.points())
    {
        // The line lies on y = 0, so y is the sideways shift itself, and 3 is the deviation passed
        // in.
        EXPECT_LE (std::fabs (p.y), 3.0f);
        moved = moved || p.y != 0;
    }
    EXPECT_TRUE (moved);

    const Path shortLine = Path().moveTo (0, 0).lineTo (15, 0);
    EXPECT_EQ (a->apply (shortLine).points().back(), (Point { 15, 0 })); // too short to shake

    const Path square = Path().addRect (Rect::fromWH (50, 50));
    const Path shaken = a->apply (square);
    EXPECT_EQ (shaken.verbs().back(), PathVerb::close);
}

TEST (CornerEffect, RoundsCornersOfAPolyline)
{
    const Path corner = Path().moveTo (0, 0).lineTo (100, 0).lineTo (100, 100);
    const Path rounded = PathEffect::makeCorner (20)->apply (corner);
    ASSERT_EQ (rounded.countVerbs(), 4); // move, line, quad, line
    EXPECT_EQ (rounded.verbs()[2], PathVerb::quad);
    EXPECT_EQ (rounded.points()[1], (Point { 80, 0 }));
    EXPECT_EQ (rounded.points()[2], (Point { 100, 0 })); // the corner is the control point
    EXPECT_EQ (rounded.points()[3], (Point { 100, 20 }));
    EXPECT_LT (PathMeasure (rounded).length(), PathMeasure (corner).length());

    // Short pieces are rounded over at most half their length.
    const Path zigzag = Path().moveTo (0, 0).lineTo (4, 0).lineTo (4, 4);
    // Half of 4 is 2, less than the radius of 20, so the curve starts at x = 2.
    EXPECT_EQ (PathEffect::makeCorner (20)->apply (zigzag).points()[1], (Point { 2, 0 }));
}

} // namespace
