/*
 * Supplies the matrix operations that need the maths library: rotation, mapped bounds, inversion
 * and measures of scale. General rotations and inverses are worked out in double and narrowed to
 * float at the end, which keeps the translation terms accurate. isFinite() guards isInvertible(),
 * which in turn guards inverted().
 */
#include "platform/gfx/Matrix.h"

#include <algorithm>
#include <cmath>

namespace gfx
{

Matrix Matrix::rotateRadians (float radians, float px, float py)
{
    const double c = std::cos (static_cast<double> (radians));
    const double s = std::sin (static_cast<double> (radians));
    const auto cf = static_cast<float> (c), sf = static_cast<float> (s);
    // p' = R (p - c) + c
    return makeAll (cf, -sf, static_cast<float> (px - c * px + s * py), sf, cf,
                    static_cast<float> (py - s * px - c * py));
}

Matrix Matrix::rotateDegrees (float degrees, float px, float py)
{
    // Quarter turns are exact, so a rotated rectangle stays pixel-aligned.
    const double d = std::fmod (static_cast<double> (degrees), 360.0);
    const double q = d / 90.0;
    if (q == std::floor (q))
    {
        static constexpr float cosTable[4] = { 1, 0, -1, 0 };
        static constexpr float sinTable[4] = { 0, 1, 0, -1 };
        // fmod keeps the sign of the angle, so the index is shifted into 0 to 3: -90 degrees gives
        // q = -1, index 3, cosine 0 and sine -1.
        const int i = (static_cast<int> (q) % 4 + 4) % 4;
        const float c = cosTable[i], s = sinTable[i];
        return makeAll (c, -s, px - c * px + s * py, s, c, py - s * px - c * py);
    }
    return rotateRadians (static_cast<float> (d * 3.14159265358979323846 / 180.0), px, py);
}

Rect Matrix::mapRect (const Rect& r) const
{
    const Point a = map ({ r.left, r.top }), b = map ({ r.right, r.top });
    const Point c = map ({ r.right, r.bottom }), d = map ({ r.left, r.bottom });
    return { std::min ({ a.x, b.x, c.x, d.x }), std::min ({ a.y, b.y, c.y, d.y }), std::max ({ a.x, b.x, c.x, d.x }),
             std::max ({ a.y, b.y, c.y, d.y }) };
}

bool Matrix::isFinite() const
{
    return std::isfinite (sx) && std::isfinite (kx) && std::isfinite (tx) && std::isfinite (ky) && std::isfinite (sy)
           && std::isfinite (ty);
}

bool Matrix::isInvertible() const
{
    if (! isFinite()) return false;
    // Double products keep the small difference of two nearly equal terms. A uniform scale of 1e-7
    // has determinant 1e-14 and counts as singular.
    const double det = static_cast<double> (sx) * sy - static_cast<double> (kx) * ky;
    return std::isfinite (det) && std::fabs (det) > 1e-12;
}

Matrix Matrix::inverted() const
{
    if (! isInvertible()) return {};
    const double det = static_cast<double> (sx) * sy - static_cast<double> (kx) * ky;
    const double i = 1.0 / det;
    // For a scale of 2 with tx = 10, a is 0.5 and the new tx is -5.
    const double a = sy * i, b = -kx * i, c = -ky * i, d = sx * i;
    return makeAll (static_cast<float> (a), static_cast<float> (b), static_cast<float> (-(a * tx + b * ty)),
                    static_cast<float> (c), static_cast<float> (d), static_cast<float> (-(c * tx + d * ty)));
}

float Matrix::mapRadius (float r) const
{
    // Scale (4, 1) with r = 2 gives lengths 8 and 2, hence a result of 4.
    const float lx = mapVector ({ r, 0 }).length();
    const float ly = mapVector ({ 0, r }).length();
    return std::sqrt (lx * ly);
}

float Matrix::maxScale() const
{
    // Largest singular value of the linear part.
    const double e = (sx + sy) * 0.5, f = (sx - sy) * 0.5, g = (ky + kx) * 0.5, h = (ky - kx) * 0.5;
    // Scale (3, 1) gives e = 2, f = 1 and g = h = 0, hence 3.
    return static_cast<float> (std::hypot (e, h) + std::hypot (f, g));
}

} // namespace gfx
