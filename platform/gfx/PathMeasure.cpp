/*
 * Flattens a path once, at construction, and then answers queries by distance along one contour at
 * a time. Each contour keeps a table of running lengths parallel to its points, which the lookups
 * search by bisection. The cursor only moves forwards; after the last contour, length() gives 0
 * and the lookups return false.
 */
#include "platform/gfx/PathMeasure.h"

#include <algorithm>
#include <cmath>

namespace gfx
{

PathMeasure::PathMeasure (const Path& path, bool forceClosed, float tolerance)
{
    for (auto& poly : curves::flatten (path, tolerance))
    {
        Contour c;
        c.closed = poly.closed || forceClosed;
        c.points = std::move (poly.points);
        // Repeating the start point makes the closing edge count: (0,0), (3,0), (3,4) has
        // distances 0, 3, 7, and closing it adds 12.
        if (c.closed && ! (c.points.front() == c.points.back())) c.points.push_back (c.points.front());

        c.distances.reserve (c.points.size());
        double total = 0.0;
        c.distances.push_back (0.0f);
        for (std::size_t i = 1; i < c.points.size(); ++i)
        {
            total += std::hypot (static_cast<double> (c.points[i].x) - c.points[i - 1].x,
                                 static_cast<double> (c.points[i].y) - c.points[i - 1].y);
            c.distances.push_back (static_cast<float> (total));
        }
        // Dropping contours without length also guarantees at least two points in those kept,
        // which posTan needs for its search range.
        if (total > 0.0) contours.push_back (std::move (c));
    }
}

float PathMeasure::length() const { return current < contours.size() ? contours[current].distances.back() : 0.0f; }

bool PathMeasure::isClosed() const { return current < contours.size() && contours[current].closed; }

bool PathMeasure::nextContour()
{
    if (current >= contours.size()) return false;
    ++current;
    return current < contours.size();
}

bool PathMeasure::posTan (float distance, Point* position, Point* tangent) const
{
    if (current >= contours.size()) return false;
    const Contour& c = contours[current];
    const float d = std::clamp (distance, 0.0f, c.distances.back());

    // The segment holding d; zero-length segments are skipped by the search.
    auto it = std::upper_bound (c.distances.begin() + 1, c.distances.end() - 1, d);
    // The narrowed range keeps i between 1 and the last index. With distances 0, 3, 7, a d of 3
    // gives i = 2, so a corner takes the direction of the piece leaving it.
    std::size_t i = static_cast<std::size_t> (it - c.distances.begin());
    while (i > 1 && c.distances[i] == c.distances[i - 1])
        --i;
    const float segStart = c.distances[i - 1], segLength = c.distances[i] - segStart;
    const Point a = c.points[i - 1], b = c.points[i];
    const float t = segLength > 0 ? (d - segStart) / segLength : 0.0f;
    if (position) *position = a + (b - a) * t;
    if (tangent)
    {
        const Point v = b - a;
        const float len = v.length();
        *tangent = len > 0 ? v * (1.0f / len) : Point { 1, 0 };
    }
    return true;
}

bool PathMeasure::segment (float start, float stop, Path& dst, bool startWithMove) const
{
    if (current >= contours.size()) return false;
    const Contour& c = contours[current];
    const float total = c.distances.back();
    start = std::clamp (start, 0.0f, total);
    stop = std::clamp (stop, 0.0f, total);
    // Ranges that are empty or reversed after clamping leave dst untouched.
    if (! (start < stop)) return false;

    Point p;
    posTan (start, &p, nullptr);
    Point last;
    if (startWithMove || ! dst.lastPoint (last))
        dst.moveTo (p);
    else if (! (last == p))
        dst.lineTo (p);

    // Only vertices strictly between start and stop are copied, since posTan supplies both ends.
    auto first = std::upper_bound (c.distances.begin(), c.distances.end(), start);
    for (auto it = first; it != c.distances.end() && *it < stop; ++it)
        dst.lineTo (c.points[static_cast<std::size_t> (it - c.distances.begin())]);

    posTan (stop, &p, nullptr);
    dst.lineTo (p);
    return true;
}

} // namespace gfx
