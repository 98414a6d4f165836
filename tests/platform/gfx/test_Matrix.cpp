/*
 * Maps points through matrices built in different ways and compares them with results worked out
 * by hand, then sends each table result back through the inverse to recover its input.
 */
#include "platform/gfx/Matrix.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace gfx;

namespace
{

void expectPoint (Point got, Point want, const char* what)
{
    EXPECT_NEAR (got.x, want.x, 1e-4) << what;
    EXPECT_NEAR (got.y, want.y, 1e-4) << what;
}

TEST (Matrix, MapsAsComposedAndInverts)
{
    struct Case
    {
        const char* what;
        Matrix m;
        Point in, out;
    };
    // The first case reads right to left: (1, 1) scales to (2, 3), and adding (10, 20) gives (12,
    // 23). Translating first would give (22, 63).
    const Case cases[] = {
        { "translate then scale applies the scale first",
          Matrix::translate (10, 20).preConcat (Matrix::scale (2, 3)),
          { 1, 1 },
          { 12, 23 } },
        { "rotation about a pivot", Matrix::rotateDegrees (90, 20, 20), { 30, 20 }, { 20, 30 } },
        { "rotation by radians", Matrix::rotateRadians (static_cast<float> (M_PI), 0, 0), { 1, 2 }, { -1, -2 } },
        { "scale about a point", Matrix::scale (2, 2, 5, 5), { 6, 5 }, { 7, 5 } },
        { "rectangle onto rectangle",
          Matrix::makeRectToRect (Rect::fromLTRB (6.3382f, 0, 13.6618f, 10), Rect::fromXYWH (4.5f, 10, 8, 6)),
          { 13.6618f, 10 },
          { 12.5f, 16 } },
        { "row-major form", Matrix::fromRowMajor9 ({ 1, 0, 5, 0, 1, 6, 0, 0, 1 }), { 0, 0 }, { 5, 6 } },
    };
    for (const auto& c : cases)
    {
        expectPoint (c.m.map (c.in), c.out, c.what);
        ASSERT_TRUE (c.m.isInvertible()) << c.what;
        expectPoint (c.m.inverted().map (c.out), c.in, c.what);
    }

    EXPECT_EQ (Matrix::rotateDegrees (-270).map ({ 1, 0 }), (Point { 0, 1 })); // exact quarter turns
    EXPECT_FALSE (Matrix::scale (0, 1).isInvertible());
    // A matrix without an inverse hands back the identity, so callers that must know the
    // difference ask isInvertible first.
    EXPECT_TRUE (Matrix::scale (0, 1).inverted().isIdentity());
    // The radius grows by the geometric mean of the two scales: sqrt (2 * 8) = 4.
    EXPECT_FLOAT_EQ (Matrix::scale (2, 8).mapRadius (1), 4.0f);
    EXPECT_FLOAT_EQ (Matrix::rotateDegrees (30).preConcat (Matrix::scale (3, 3)).maxScale(), 3.0f);
}

} // namespace
