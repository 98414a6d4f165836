#pragma once

// Geometry made of contours of lines and curves.
//
// Verbs are numbered as the drawing description stores them: 0 move,
// 1 line, 2 quadratic, 3 conic (a rational quadratic with one weight; circle
// and ellipse arcs are made of conics), 4 cubic, 5 close. A path is a value:
// copies share their storage until one of them is changed, so copying a
// parsed drawing item does not copy its points, and a path built on one
// thread may be drawn on another once it is no longer changed.

#include "platform/gfx/Geometry.h"
#include "platform/gfx/Matrix.h"
#include "platform/gfx/RRect.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace gfx
{

enum class PathVerb : std::uint8_t
{
    move = 0,
    line = 1,
    quad = 2,
    conic = 3,
    cubic = 4,
    close = 5
};

enum class FillType
{
    winding,
    evenOdd
};

enum class PathDirection
{
    clockwise, // in y-down coordinates: right, then down
    counterClockwise
};

// One piece of a path as visit() hands it over. pts[0] is the current point
// (the contour start for a close); a move has only pts[0], a line pts[0..1],
// quads and conics pts[0..2], a cubic pts[0..3]. A close's pts[1] is the
// contour's start point.
struct PathSegment
{
    PathVerb verb;
    const Point* pts;
    float weight; // conics only, else 1
};

class Path
{
public:
    Path() = default;

    // Builds a path from parallel arrays, all or nothing. The input is
    // rejected, giving an empty path, when: a verb is above 5; the first
    // verb is not a move; the verbs do not use exactly `pointCount` points;
    // the number of conic verbs differs from `weightCount`; or a count is
    // negative or a needed array is missing. A line, curve or close after a
    // close starts a new contour at the previous contour's start.
    static Path make (const Point* points, int pointCount, const std::uint8_t* verbs, int verbCount,
                      const float* conicWeights, int weightCount, FillType fillType);

    FillType fillType() const { return fill; }
    void setFillType (FillType f) { fill = f; }

    Path& moveTo (Point p);
    Path& moveTo (float x, float y) { return moveTo (Point { x, y }); }
    Path& lineTo (Point p);
    Path& lineTo (float x, float y) { return lineTo (Point { x, y }); }
    Path& quadTo (Point p1, Point p2);
    Path& conicTo (Point p1, Point p2, float weight);
    Path& cubicTo (Point p1, Point p2, Point p3);
    Path& close();

    // Closed contours, each starting a new contour.
    Path& addRect (const Rect& r, PathDirection dir = PathDirection::clockwise);
    Path& addOval (const Rect& r, PathDirection dir = PathDirection::clockwise);
    Path& addCircle (float cx, float cy, float radius, PathDirection dir = PathDirection::clockwise);
    Path& addRRect (const RRect& rr, PathDirection dir = PathDirection::clockwise);
    // A polygon through the points; closed when asked.
    Path& addPoly (const Point* pts, int count, bool close);
    // An elliptic arc of the oval, angles in degrees (0 = +x, 90 = +y), as a
    // new contour. A sweep of 360 degrees or more adds the whole oval.
    Path& addArc (const Rect& oval, float startDegrees, float sweepDegrees);
    // The same arc continuing the current contour: a line joins the current
    // point to the arc's start unless forceMoveTo is set or there is no
    // current contour.
    Path& arcTo (const Rect& oval, float startDegrees, float sweepDegrees, bool forceMoveTo);
    // Appends every contour of the other path, mapped by the matrix.
    Path& addPath (const Path& other, const Matrix& m = {});

    // Maps every point (conic weights are unchanged by affine maps).
    Path& transform (const Matrix& m);
    Path transformed (const Matrix& m) const;
    Path& offset (float dx, float dy) { return transform (Matrix::translate (dx, dy)); }

    void reset();

    // No verbs at all.
    bool isEmpty() const { return data == nullptr || data->verbs.empty(); }
    bool isFinite() const;
    int countVerbs() const { return data ? static_cast<int> (data->verbs.size()) : 0; }
    int countPoints() const { return data ? static_cast<int> (data->points.size()) : 0; }
    const std::vector<Point>& points() const;
    const std::vector<PathVerb>& verbs() const;
    const std::vector<float>& conicWeights() const;
    // The last point, when there is one.
    bool lastPoint (Point& out) const;

    // Bounds of all points, control points included (empty path: zero rect).
    Rect bounds() const;

    // Whether the point is inside under the fill type. Curves are flattened
    // to 1/16 of a unit; points exactly on an edge may go either way.
    bool contains (float x, float y) const;

    // The same path with every conic replaced by quadratics that stay within
    // `tolerance` of it (rendering back ends without conics use this).
    Path withoutConics (float tolerance) const;

    // Walks the path piece by piece (see PathSegment). Moves are reported,
    // closes are reported with the contour's start, and a contour that was
    // left open is not closed.
    template <typename Fn>
    void visit (Fn&& fn) const
    {
        if (! data) return;
        const auto& pts = data->points;
        const auto& vs = data->verbs;
        std::size_t pi = 0, wi = 0;
        Point current {}, start {};
        Point buf[4];
        for (const PathVerb v : vs)
        {
            switch (v)
            {
                case PathVerb::move:
                    current = start = pts[pi++];
                    buf[0] = current;
                    fn (PathSegment { v, buf, 1.0f });
                    break;
                case PathVerb::line:
                    buf[0] = current, buf[1] = pts[pi++];
                    current = buf[1];
                    fn (PathSegment { v, buf, 1.0f });
                    break;
                case PathVerb::quad:
                case PathVerb::conic:
                    buf[0] = current, buf[1] = pts[pi], buf[2] = pts[pi + 1];
                    pi += 2;
                    current = buf[2];
                    fn (PathSegment { v, buf, v == PathVerb::conic ? data->weights[wi++] : 1.0f });
                    break;
                case PathVerb::cubic:
                    buf[0] = current, buf[1] = pts[pi], buf[2] = pts[pi + 1], buf[3] = pts[pi + 2];
                    pi += 3;
                    current = buf[3];
                    fn (PathSegment { v, buf, 1.0f });
                    break;
                case PathVerb::close:
                    buf[0] = current, buf[1] = start;
                    current = start;
                    fn (PathSegment { v, buf, 1.0f });
                    break;
            }
        }
    }

    friend bool operator== (const Path& a, const Path& b);

private:
    struct Data
    {
        std::vector<Point> points;
        std::vector<PathVerb> verbs;
        std::vector<float> weights;
        // Index into points of the current contour's start; -1 when the next
        // drawing verb must open a contour first (empty path, after close).
        int contourStart = -1;
    };

    Data& edit();
    void injectMoveIfNeeded();
    void appendArc (const Rect& oval, float startDegrees, float sweepDegrees, bool forceMoveTo);

    std::shared_ptr<Data> data;
    FillType fill = FillType::winding;
};

// Flattening and conic helpers, shared by the measure, the effects and the
// renderer.
namespace curves
{

Point evalQuad (const Point p[3], float t);
Point evalConic (const Point p[3], float w, float t);
Point evalCubic (const Point p[4], float t);

// Appends to `out` the control points (p1, p2 of each piece; the start is
// p[0]) of quadratics approximating the conic within `tolerance`.
void conicToQuads (const Point p[3], float weight, float tolerance, std::vector<Point>& out);

// Appends the points after p[0] of a polyline within `tolerance` of the
// curve (the end point included).
void flattenQuad (const Point p[3], float tolerance, std::vector<Point>& out);
void flattenConic (const Point p[3], float weight, float tolerance, std::vector<Point>& out);
void flattenCubic (const Point p[4], float tolerance, std::vector<Point>& out);

struct Polyline
{
    std::vector<Point> points;
    bool closed = false;
};

// Every contour as a polyline within `tolerance`; lone moves are dropped.
std::vector<Polyline> flatten (const Path& path, float tolerance);

} // namespace curves

} // namespace gfx
