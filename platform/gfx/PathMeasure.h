#pragma once

// Lengths of a path's contours and positions along them. Curves are measured
// on a polyline within a small tolerance (1/100 of a unit by default), so
// lengths are exact for straight contours and agree with the curves to
// well below a pixel otherwise.

#include "platform/gfx/Path.h"

#include <vector>

namespace gfx
{

class PathMeasure
{
public:
    // forceClosed: measure every contour as if it were closed. Starts at the
    // first contour (with at least one segment).
    explicit PathMeasure (const Path& path, bool forceClosed = false, float tolerance = 0.01f);

    // The current contour's length, 0 when there is none.
    float length() const;
    // Whether the current contour is closed (or forced closed).
    bool isClosed() const;
    // Moves to the next contour; false when there is none.
    bool nextContour();

    // Position and unit tangent at a distance along the current contour
    // (clamped to 0..length). False when there is no contour.
    bool posTan (float distance, Point* position, Point* tangent) const;

    // Appends the piece between two distances (clamped; nothing when
    // start >= stop) to dst as lines, starting with a move when asked,
    // otherwise continuing dst's current contour.
    bool segment (float start, float stop, Path& dst, bool startWithMove) const;

private:
    struct Contour
    {
        std::vector<Point> points;
        std::vector<float> distances; // cumulative, distances[0] = 0
        bool closed = false;
    };

    std::vector<Contour> contours;
    std::size_t current = 0;
};

} // namespace gfx
