#pragma once

// A rectangle with elliptical corners. Corner order: top-left, top-right,
// bottom-right, bottom-left; each corner has an x and a y radius. Radii are
// never negative, and when the radii along one side add up to more than that
// side they are all scaled down by the same factor, so the shape is always
// well formed.

#include "platform/gfx/Geometry.h"

#include <array>

namespace gfx
{

class RRect
{
public:
    enum Corner
    {
        topLeft = 0,
        topRight = 1,
        bottomRight = 2,
        bottomLeft = 3
    };

    RRect() = default;

    static RRect makeRect (const Rect& r);
    static RRect makeRectXY (const Rect& r, float rx, float ry);
    static RRect makeOval (const Rect& r);
    static RRect makeRectRadii (const Rect& r, const std::array<Point, 4>& radii);

    const Rect& rect() const { return bounds; }
    Point radii (Corner c) const { return cornerRadii[c]; }
    const std::array<Point, 4>& allRadii() const { return cornerRadii; }

    bool isEmpty() const { return bounds.isEmpty(); }
    // Every radius zero.
    bool isRect() const;
    // The radii fill the whole rectangle (an ellipse).
    bool isOval() const;

    // Grows the rectangle by (dx, dy) on every side and every non-zero radius
    // by the same amounts, so the outline stays parallel to the original; a
    // corner without rounding stays square. Negative amounts shrink (radii
    // stop at zero).
    RRect outset (float dx, float dy) const;
    RRect inset (float dx, float dy) const { return outset (-dx, -dy); }
    RRect offset (float dx, float dy) const;

    // Whether the point lies inside the rounded shape (edges included).
    bool contains (float x, float y) const;

private:
    void normalise();

    Rect bounds {};
    std::array<Point, 4> cornerRadii {};
};

} // namespace gfx
