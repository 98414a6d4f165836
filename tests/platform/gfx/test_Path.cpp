/*
 * Checks that paths take in, reshape and report geometry correctly. Raw arrays go through
 * Path::make, which yields an empty path when verbs, points and weights do not fit together.
 * Curves are compared with the exact conic formula and with lengths known from geometry, both
 * within a tolerance. The remaining tests walk contours with PathMeasure, compare the two fill
 * rules at chosen points, and show that changing a copy leaves its source alone.
 */
#include "platform/gfx/Path.h"
#include "platform/gfx/PathMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

using namespace gfx;

namespace
{

TEST (PathMake, AcceptsAndRejectsInput)
{
    // Nine points are as many as the longest case reads; a case with a higher count would read
    // past the end.
    const std::vector<Point> pts { { 0, 0 },   { 10, 0 }, { 10, 5 }, { 10, 10 }, { 20, 10 },
                                   { 20, 20 }, { 0, 20 }, { 0, 30 }, { 5, 30 } };
    struct Case
    {
        const char* what;
        std::vector<std::uint8_t> verbs;
        int points;
        std::vector<float> weights;
        bool empty;
        int verbCount; // verbs of the result when accepted
    };
    // Points and weights must be used up exactly: too few and too many are both refused. A path
    // has to begin with a move, but a line after a close is accepted: move, line, close, line is
    // stored as five verbs because a move is put in before the last line.
    const Case cases[] = {
        // move, line, quad, conic, cubic, close: 1 + 1 + 2 + 2 + 3 = 9 points, one weight
        { "every verb", { 0, 1, 2, 3, 4, 5 }, 9, { 0.5f }, false, 6 },
        { "no verbs, no points", {}, 0, {}, true, 0 },
        { "one point too few", { 0, 1, 2, 3, 4, 5 }, 8, { 0.5f }, true, 0 },
        { "open contour, no close", { 0, 1, 2, 3, 4 }, 9, { 0.5f }, false, 5 },
        { "points left over", { 0, 1 }, 3, {}, true, 0 },
        { "conic without weight", { 0, 3 }, 3, {}, true, 0 },
        { "weight without conic", { 0, 2 }, 3, { 0.5f }, true, 0 },
        { "verb above 5", { 0, 1, 6 }, 2, {}, true, 0 },
        { "verb 255", { 0, 255 }, 1, {}, true, 0 },
        { "first verb is a line", { 1, 1 }, 2, {}, true, 0 },
        { "first verb is a close", { 5, 0 }, 1, {}, true, 0 },
        { "line after close reopens", { 0, 1, 5, 1 }, 3, {}, false, 5 }, // an injected move
    };

    for (const auto& c : cases)
    {
        const Path p = Path::make (pts.data(), c.points, c.verbs.data(), static_cast<int> (c.verbs.size()),
                                   c.weights.data(), static_cast<int> (c.weights.size()), FillType::winding);
        EXPECT_EQ (p.isEmpty(), c.empty) << c.what;
        if (! c.empty)
        {
            EXPECT_EQ (p.countVerbs(), c.verbCount) << c.what;
        }
    }

    // Negative counts and missing arrays.
    const std::uint8_t verbs[] = { 0, 1 };
    EXPECT_TRUE (Path::make (pts.data(), -1, verbs, 2, nullptr, 0, FillType::winding).isEmpty());
    // A missing array is refused when its count says there is something to read. The null weights
    // are fine, as their count is 0; the next line shows the same call accepted with real points.
    EXPECT_TRUE (Path::make (nullptr, 2, verbs, 2, nullptr, 0, FillType::winding).isEmpty());
    EXPECT_FALSE (Path::make (pts.data(), 2, verbs, 2, nullptr, 0, FillType::winding).isEmpty());
}

TEST (PathMake, KeepsPointsWeightsAndFillType)
{
    const Point pts[] = { { 1, 2 }, { 3, 4 }, { 5, 6 } };
    // The move takes one point, the conic two and the close none, which uses up the three points
    // and the single weight.
    const std::uint8_t verbs[] = { 0, 3, 5 };
    const float w[] = { 0.25f };
    // Paths fill by winding unless told otherwise, so evenOdd shows that the argument is really
    // kept.
    const Path p = Path::make (pts, 3, verbs, 3, w, 1, FillType::evenOdd);
    ASSERT_EQ (p.countPoints(), 3);
    EXPECT_EQ (p.points()[2], (Point { 5, 6 }));
    ASSERT_EQ (p.conicWeights().size(), 1u);
    EXPECT_EQ (p.conicWeights()[0], 0.25f);
    EXPECT_EQ (p.fillType(), FillType::evenOdd);
}

// Distance from q to the polyline through samples of the exact conic.
long double distanceToConic (Point q, const Point c[3], long double w)
{
    constexpr int n = 4000;
    long double best = 1e30L;
    auto at = [&] (long double t) {
        // The weight multiplies the middle term, and dividing by the sum d brings the point back
        // to scale. With w = 1 the sum is 1 and the curve is a plain quadratic.
        const long double u = 1 - t, b0 = u * u, b1 = 2 * u * t * w, b2 = t * t, d = b0 + b1 + b2;
        return std::pair<long double, long double> { (b0 * c[0].x + b1 * c[1].x + b2 * c[2].x) / d,
                                                     (b0 * c[0].y + b1 * c[1].y + b2 * c[2].y) / d };
    };
    auto prev = at (0);
    for (int i = 1; i <= n; ++i)
    {
        const auto cur = at (static_cast<long double> (i) / n);
        const long double ex = cur.first - prev.first, ey = cur.second - prev.second;
        const long double len2 = ex * ex + ey * ey;
        // Projects q onto the segment between two samples. Two samples at the same place have
        // length 0, and t = 0 then avoids dividing by it.
        long double t = len2 > 0 ? ((q.x - prev.first) * ex + (q.y - prev.second) * ey) / len2 : 0;
        // Keeps the nearest point within the segment; otherwise the distance would be to the
        // endless line through it and come out too small.
        t = std::clamp (t, 0.0L, 1.0L);
        best = std::min (best, std::hypot (q.x - (prev.first + t * ex), q.y - (prev.second + t * ey)));
        prev = cur;
    }
    return best;
}

// Conics reach the renderer as quadratics; they must stay within the
// tolerance of the true curve. Weights below and above 1, small and large.
TEST (PathConics, QuadraticsStayWithinTolerance)
{
    struct Case
    {
        Point p[3];
        float weight;
        float tolerance;
    };
    // The third case is an exact quarter circle of radius 100: a right-angled corner with weight
    // sqrt (2) / 2.
    const Case cases[] = {
        { { { 0, 0 }, { 20, 0 }, { 20, 20 } }, 0.5f, 0.25f }, // a focus-ring corner
        { { { 0, 0 }, { 400, 0 }, { 400, 400 } }, 0.5f, 0.1f },
        { { { 0, 0 }, { 100, 0 }, { 100, 100 } }, std::numbers::sqrt2_v<float> / 2, 0.05f },
        { { { 0, 0 }, { 50, 80 }, { 100, 0 } }, 3.0f, 0.1f },
        { { { -30, 5 }, { 10, 60 }, { 70, -20 } }, 0.05f, 0.1f },
    };

    for (const auto& c : cases)
    {
        const Path p = Path().moveTo (c.p[0]).conicTo (c.p[1], c.p[2], c.weight).withoutConics (c.tolerance);
        long double worst = 0;
        p.visit ([&] (const PathSegment& s) {
            if (s.verb != PathVerb::quad) return;
            // Both ends of the quadratic are sampled as well as 63 points between them, so joints
            // are checked too.
            for (int i = 0; i <= 64; ++i)
                worst = std::max (
                    worst, distanceToConic (curves::evalQuad (s.pts, static_cast<float> (i) / 64), c.p, c.weight));
        });
        EXPECT_LE (worst, c.tolerance) << "weight " << c.weight;
        // A result without quadratics would leave worst at 0 and pass, so at least a move and one
        // more verb are required.
        EXPECT_GE (p.countVerbs(), 2);
    }
}

TEST (PathShapes, CircleAndRoundedRectMeasureAsTheirGeometry)
{
    struct Case
    {
        const char* what;
        Path path;
        long double length;
    };
    const long double pi = std::numbers::pi_v<long double>;
    // The rounded rectangle has straight sides of 30 and 10, twice each, and four corners that add
    // up to one circle of radius 5: 80 + 31.4 = 111.4. The polyline is 5 + 6 = 11.
    const Case cases[] = {
        { "rectangle", Path().addRect (Rect::fromXYWH (3, 4, 10, 20)), 60.0L },
        { "circle", Path().addCircle (50, 50, 10), 2 * pi * 10 },
        { "rounded rectangle", Path().addRRect (RRect::makeRectXY (Rect::fromXYWH (0, 0, 40, 20), 5, 5)),
          2 * (30 + 10) + 2 * pi * 5 },
        { "quarter arc", Path().addArc (Rect::fromXYWH (0, 0, 20, 20), 0, 90), pi * 10 / 2 },
        { "open polyline", Path().moveTo (0, 0).lineTo (3, 4).lineTo (3, 10), 11.0L },
    };
    for (const auto& c : cases)
    {
        PathMeasure m (c.path);
        EXPECT_NEAR (m.length(), static_cast<double> (c.length), 0.01) << c.what;
    }
}

TEST (PathMeasure, FirstContourOnlyAndNotForcedClosed)
{
    Path p;
    p.moveTo (0, 0).lineTo (10, 0).lineTo (10, 10); // open: 20, closed: 20 + sqrt(200)
    p.moveTo (50, 50).lineTo (60, 50);

    PathMeasure open (p, false);
    // Length and closedness concern the current contour only. nextContour moves on to the 10 long
    // second one, then returns false when none is left.
    EXPECT_FLOAT_EQ (open.length(), 20.0f);
    EXPECT_FALSE (open.isClosed());
    ASSERT_TRUE (open.nextContour());
    EXPECT_FLOAT_EQ (open.length(), 10.0f);
    EXPECT_FALSE (open.nextContour());

    PathMeasure forced (p, true);
    // Forcing adds the edge from (10, 10) back to (0, 0), 14.14 long, though the path itself has
    // no close.
    EXPECT_NEAR (forced.length(), 20.0 + std::sqrt (200.0), 1e-4);

    Point pos, tan;
    PathMeasure again (p);
    // Distance 15 is the whole first edge of 10 and then 5 up the second, hence (10, 5) with the
    // unit tangent (0, 1).
    ASSERT_TRUE (again.posTan (15, &pos, &tan));
    EXPECT_EQ (pos, (Point { 10, 5 }));
    EXPECT_EQ (tan, (Point { 0, 1 }));
}

TEST (PathContains, FollowsTheFillRule)
{
    Path twoSquares;
    twoSquares.addRect (Rect::fromXYWH (0, 0, 10, 10));
    twoSquares.addRect (Rect::fromXYWH (2, 2, 6, 6)); // same direction: winding count 2 inside
    EXPECT_TRUE (twoSquares.contains (5, 5));
    // The points stay the same and only the rule changes. (5, 5) lies in both squares, and an even
    // count is outside; (1, 5) lies in the outer one alone and stays inside.
    twoSquares.setFillType (FillType::evenOdd);
    EXPECT_FALSE (twoSquares.contains (5, 5));
    EXPECT_TRUE (twoSquares.contains (1, 5));
    EXPECT_FALSE (twoSquares.contains (11, 5));

    Path circle;
    // The two points on the diagonal both lie within the circle's bounding box, so a test against
    // the bounds alone would fail the second.
    circle.addCircle (0, 0, 10);
    EXPECT_TRUE (circle.contains (7, 7));        // r = 9.9
    EXPECT_FALSE (circle.contains (7.2f, 7.2f)); // r = 10.18
}

TEST (PathCopies, ShareUntilChanged)
{
    Path a;
    a.moveTo (0, 0).lineTo (5, 5);
    Path b = a;
    // Adding to the copy must give it its own points: a stays at two while b has three.
    b.lineTo (9, 9);
    EXPECT_EQ (a.countPoints(), 2);
    EXPECT_EQ (b.countPoints(), 3);
    b.transform (Matrix::translate (1, 0));
    // A transform that reached a as well would have moved this point to (6, 5).
    EXPECT_EQ (a.points()[1], (Point { 5, 5 }));
}

} // namespace
