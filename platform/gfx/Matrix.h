#pragma once

// Affine transform of the plane:
//
//     | sx  kx  tx |   x' = sx * x + kx * y + tx
//     | ky  sy  ty |   y' = ky * x + sy * y + ty
//     | 0   0   1  |
//
// Composition follows the usual reading: a.preConcat (b) maps a point through
// b first, then a, as the canvas does when its matrix is concatenated.

#include "platform/gfx/Geometry.h"

#include <array>

namespace gfx
{

class Matrix
{
public:
    float sx = 1.0f, kx = 0.0f, tx = 0.0f;
    float ky = 0.0f, sy = 1.0f, ty = 0.0f;

    static constexpr Matrix identity() { return {}; }
    static constexpr Matrix makeAll (float sx, float kx, float tx, float ky, float sy, float ty)
    {
        Matrix m;
        m.sx = sx, m.kx = kx, m.tx = tx, m.ky = ky, m.sy = sy, m.ty = ty;
        return m;
    }
    static constexpr Matrix translate (float dx, float dy) { return makeAll (1, 0, dx, 0, 1, dy); }
    static constexpr Matrix scale (float fx, float fy) { return makeAll (fx, 0, 0, 0, fy, 0); }
    // Scale about a fixed point.
    static constexpr Matrix scale (float fx, float fy, float px, float py)
    {
        return makeAll (fx, 0, px - fx * px, 0, fy, py - fy * py);
    }
    // Rotation by degrees (positive turns +x towards +y), about a point.
    static Matrix rotateDegrees (float degrees, float px = 0.0f, float py = 0.0f);
    static Matrix rotateRadians (float radians, float px = 0.0f, float py = 0.0f);
    // Maps the rectangle src onto dst, stretching each axis (identity for
    // an empty src).
    static constexpr Matrix makeRectToRect (const Rect& src, const Rect& dst)
    {
        if (! (src.width() > 0 && src.height() > 0)) return {};
        const float fx = dst.width() / src.width(), fy = dst.height() / src.height();
        return makeAll (fx, 0, dst.left - src.left * fx, 0, fy, dst.top - src.top * fy);
    }
    // The row-major 3 x 3 form; the bottom row must be 0, 0, 1 (perspective
    // is not supported and is ignored).
    static constexpr Matrix fromRowMajor9 (const std::array<float, 9>& m)
    {
        return makeAll (m[0], m[1], m[2], m[3], m[4], m[5]);
    }
    constexpr std::array<float, 9> rowMajor9() const { return { sx, kx, tx, ky, sy, ty, 0.0f, 0.0f, 1.0f }; }

    // this * other: other is applied first.
    constexpr Matrix preConcat (const Matrix& o) const
    {
        return makeAll (sx * o.sx + kx * o.ky, sx * o.kx + kx * o.sy, sx * o.tx + kx * o.ty + tx, ky * o.sx + sy * o.ky,
                        ky * o.kx + sy * o.sy, ky * o.tx + sy * o.ty + ty);
    }
    // other * this: other is applied after this.
    constexpr Matrix postConcat (const Matrix& o) const { return o.preConcat (*this); }

    constexpr Point map (Point p) const { return { sx * p.x + kx * p.y + tx, ky * p.x + sy * p.y + ty }; }
    constexpr Point mapVector (Point v) const { return { sx * v.x + kx * v.y, ky * v.x + sy * v.y }; }
    // The bounds of the four mapped corners.
    Rect mapRect (const Rect& r) const;

    constexpr float determinant() const { return sx * sy - kx * ky; }
    bool isFinite() const;
    // Finite with a determinant that is not (nearly) zero.
    bool isInvertible() const;
    // The inverse; the identity when the matrix is not invertible.
    Matrix inverted() const;

    constexpr bool isIdentity() const { return *this == Matrix {}; }
    constexpr bool isTranslate() const { return sx == 1 && kx == 0 && ky == 0 && sy == 1; }
    constexpr bool isScaleTranslate() const { return kx == 0 && ky == 0; }

    // How the matrix scales a length: the geometric mean of the lengths of the
    // mapped unit vectors (exact for similarity transforms). Blur radii given
    // in local units are mapped with it.
    float mapRadius (float r) const;
    // The larger stretch factor of the two axes (a bound for tolerances).
    float maxScale() const;

    friend constexpr bool operator== (const Matrix& a, const Matrix& b)
    {
        return a.sx == b.sx && a.kx == b.kx && a.tx == b.tx && a.ky == b.ky && a.sy == b.sy && a.ty == b.ty;
    }
};

} // namespace gfx
