/*
 * Builds rectangles with elliptical corners and answers questions about their shape. The factories
 * all lead to makeRectRadii, which sorts the bounds, stores the radii and then runs normalise, so
 * isOval and contains can work from radii already fitted to the sides. outset takes that path
 * again with changed radii, while offset only moves the bounds of a copy and keeps its radii.
 */
#include "platform/gfx/RRect.h"

#include <algorithm>
#include <cmath>

namespace gfx
{

RRect RRect::makeRect (const Rect& r) { return makeRectXY (r, 0, 0); }

RRect RRect::makeRectXY (const Rect& r, float rx, float ry)
{
    return makeRectRadii (r, { Point { rx, ry }, Point { rx, ry }, Point { rx, ry }, Point { rx, ry } });
}

RRect RRect::makeOval (const Rect& r)
{
    // Sorted before halving: a width of -10 would give a radius of -5, which normalise turns into
    // a square corner.
    const Rect s = r.sorted();
    return makeRectXY (s, s.width() * 0.5f, s.height() * 0.5f);
}

RRect RRect::makeRectRadii (const Rect& r, const std::array<Point, 4>& radii)
{
    RRect rr;
    // Bounds that are not finite become a default Rect, whatever the radii are.
    rr.bounds = r.isFinite() ? r.sorted() : Rect {};
    rr.cornerRadii = radii;
    rr.normalise();
    return rr;
}

void RRect::normalise()
{
    for (auto& c : cornerRadii)
    {
        // One unusable radius clears both, so (5, 0) becomes a square corner. contains relies on
        // this when it tests only x before dividing by both.
        if (! (std::isfinite (c.x) && std::isfinite (c.y)) || c.x <= 0 || c.y <= 0) c = {};
    }

    const double w = bounds.width(), h = bounds.height();
    if (! (w > 0 && h > 0))
    {
        cornerRadii = {};
        return;
    }

    // One factor for all corners keeps the corners' proportions.
    double scale = 1.0;
    // With radii 80 and 40 along a side of 100 the factor is 100 / 120, giving about 66.7 and
    // 33.3. The smallest factor of the four sides wins.
    auto limit = [&scale] (double sum, double side) {
        if (sum > side) scale = std::min (scale, side / sum);
    };
    limit (static_cast<double> (cornerRadii[topLeft].x) + cornerRadii[topRight].x, w);
    limit (static_cast<double> (cornerRadii[bottomLeft].x) + cornerRadii[bottomRight].x, w);
    limit (static_cast<double> (cornerRadii[topLeft].y) + cornerRadii[bottomLeft].y, h);
    limit (static_cast<double> (cornerRadii[topRight].y) + cornerRadii[bottomRight].y, h);

    if (scale < 1.0)
        for (auto& c : cornerRadii)
            c = { static_cast<float> (c.x * scale), static_cast<float> (c.y * scale) };
}

bool RRect::isRect() const
{
    return std::all_of (cornerRadii.begin(), cornerRadii.end(), [] (Point p) { return p.x == 0 && p.y == 0; });
}

bool RRect::isOval() const
{
    if (isEmpty()) return false;
    const float hw = bounds.width() * 0.5f, hh = bounds.height() * 0.5f;
    // Both half sides must be reached: a 100 by 40 shape with radii of 20 is a pill, not an oval.
    return std::all_of (cornerRadii.begin(), cornerRadii.end(), [hw, hh] (Point p) { return p.x >= hw && p.y >= hh; });
}

RRect RRect::outset (float dx, float dy) const
{
    std::array<Point, 4> radii = cornerRadii;
    // If shrinking takes just one radius of a corner to zero, normalise then squares the whole
    // corner.
    for (auto& c : radii)
        if (c.x > 0 && c.y > 0) c = { std::max (0.0f, c.x + dx), std::max (0.0f, c.y + dy) };
    return makeRectRadii (bounds.outset (dx, dy), radii);
}

RRect RRect::offset (float dx, float dy) const
{
    RRect r = *this;
    r.bounds = bounds.offset (dx, dy);
    return r;
}

bool RRect::contains (float x, float y) const
{
    if (isEmpty() || x < bounds.left || x > bounds.right || y < bounds.top || y > bounds.bottom) return false;

    // Inside the corner box of a rounded corner, test against its ellipse.
    auto outsideCorner = [x, y] (Point centre, Point r) {
        // Scales the corner to a unit circle. With radius 10 and the corner at the origin, (2, 2)
        // gives 0.64 + 0.64 = 1.28, outside, and (3, 3) gives 0.98, inside.
        const float nx = (x - centre.x) / r.x, ny = (y - centre.y) / r.y;
        return nx * nx + ny * ny > 1.0f;
    };
    const auto& b = bounds;
    const auto& c = cornerRadii;
    if (c[topLeft].x > 0 && x < b.left + c[topLeft].x && y < b.top + c[topLeft].y)
        return ! outsideCorner ({ b.left + c[topLeft].x, b.top + c[topLeft].y }, c[topLeft]);
    if (c[topRight].x > 0 && x > b.right - c[topRight].x && y < b.top + c[topRight].y)
        return ! outsideCorner ({ b.right - c[topRight].x, b.top + c[topRight].y }, c[topRight]);
    if (c[bottomRight].x > 0 && x > b.right - c[bottomRight].x && y > b.bottom - c[bottomRight].y)
        return ! outsideCorner ({ b.right - c[bottomRight].x, b.bottom - c[bottomRight].y }, c[bottomRight]);
    if (c[bottomLeft].x > 0 && x < b.left + c[bottomLeft].x && y > b.bottom - c[bottomLeft].y)
        return ! outsideCorner ({ b.left + c[bottomLeft].x, b.bottom - c[bottomLeft].y }, c[bottomLeft]);
    return true;
}

} // namespace gfx
