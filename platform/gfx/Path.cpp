/*
 * Builds, edits and measures vector paths, and turns their curves into quadratics or polylines. A
 * path is a list of verbs plus parallel lists of points and conic weights, held in a Data block
 * that copies of the path share until one of them is changed through edit(). contourStart in that
 * block is the index of the open contour's first point, or negative when a new contour must be
 * started before drawing goes on. The shape builders go through moveTo(), lineTo(), conicTo() and
 * close(), so these rules are kept in one place. On the reading side, visit() feeds segments to
 * addPath(), withoutConics() and curves::flatten(), and contains() works on the flattened result.
 */
#include "platform/gfx/Path.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace gfx
{

namespace
{

// Stand in for the lists of a path without data, so that the accessors can return references.
const std::vector<Point> noPoints;
const std::vector<PathVerb> noVerbs;
const std::vector<float> noWeights;

// The cosine of 45 degrees, about 0.7071. With this weight and its control point at the corner of
// the bounding box, a conic is an exact quarter of an ellipse.
constexpr float quarterWeight = std::numbers::sqrt2_v<float> * 0.5f;

// Points a verb adds to the list. The start of a segment is not counted, because it is the point
// already stored before it.
int pointsOf (PathVerb v)
{
    switch (v)
    {
        case PathVerb::move:
        case PathVerb::line: return 1;
        case PathVerb::quad:
        case PathVerb::conic: return 2;
        case PathVerb::cubic: return 3;
        case PathVerb::close: return 0;
    }
    return 0;
}

} // namespace

// Every change to the lists must come through here first. It creates the block on first use and
// clones it when another Path holds it too, so that an edit never shows in a copy. References
// taken from the block before the call may be left pointing at the old one.
Path::Data& Path::edit()
{
    if (! data)
        data = std::make_shared<Data>();
    else if (data.use_count() > 1)
        data = std::make_shared<Data> (*data);
    return *data;
}

// Lets go of this path's hold on the block; copies keep theirs, and the fill type stays as it was.
void Path::reset() { data.reset(); }

// Gives a drawing verb a contour to belong to, so that the first stored verb is a move. A path
// with no verbs starts at (0, 0).
void Path::injectMoveIfNeeded()
{
    Data& d = edit();
    if (d.contourStart >= 0) return;

    // After a close the next contour starts where the closed one started.
    Point p {};
    if (! d.verbs.empty())
    {
        // Walks the verbs in step with the points to find where the last move put its point. For
        // move, line, close, move, line that is index 2.
        int start = -1, index = 0;
        for (const PathVerb v : d.verbs)
        {
            if (v == PathVerb::move) start = index;
            index += pointsOf (v);
        }
        if (start >= 0) p = d.points[static_cast<std::size_t> (start)];
    }
    d.contourStart = static_cast<int> (d.points.size());
    d.points.push_back (p);
    d.verbs.push_back (PathVerb::move);
}

// Starts a new contour even when one is open; the old one is left unclosed. Moves in a row are all
// stored.
Path& Path::moveTo (Point p)
{
    Data& d = edit();
    d.contourStart = static_cast<int> (d.points.size());
    d.points.push_back (p);
    d.verbs.push_back (PathVerb::move);
    return *this;
}

Path& Path::lineTo (Point p)
{
    injectMoveIfNeeded();
    // injectMoveIfNeeded() has just called edit(), so data exists and is not shared. The other
    // curve verbs rely on this too.
    Data& d = *data;
    d.points.push_back (p);
    d.verbs.push_back (PathVerb::line);
    return *this;
}

Path& Path::quadTo (Point p1, Point p2)
{
    injectMoveIfNeeded();
    Data& d = *data;
    d.points.push_back (p1);
    d.points.push_back (p2);
    d.verbs.push_back (PathVerb::quad);
    return *this;
}

Path& Path::conicTo (Point p1, Point p2, float weight)
{
    // Weight 1 is an ordinary quadratic; a weight that is not positive and
    // finite describes no drawable curve, so the piece becomes two lines
    // through the control point (the limit of a growing weight).
    if (weight == 1.0f) return quadTo (p1, p2);
    // Written as a negated test so that a NaN weight also ends up here.
    if (! (weight > 0.0f) || ! std::isfinite (weight)) return lineTo (p1).lineTo (p2);

    injectMoveIfNeeded();
    Data& d = *data;
    d.points.push_back (p1);
    d.points.push_back (p2);
    d.verbs.push_back (PathVerb::conic);
    // One weight per conic verb, in verb order; nothing else ties a weight to its curve.
    d.weights.push_back (weight);
    return *this;
}

Path& Path::cubicTo (Point p1, Point p2, Point p3)
{
    injectMoveIfNeeded();
    Data& d = *data;
    d.points.push_back (p1);
    d.points.push_back (p2);
    d.points.push_back (p3);
    d.verbs.push_back (PathVerb::cubic);
    return *this;
}

// Adds a verb but no point. Without an open contour it does nothing, so a second close() in a row
// leaves the path unchanged.
Path& Path::close()
{
    if (! data || data->contourStart < 0) return *this;
    Data& d = edit();
    d.verbs.push_back (PathVerb::close);
    d.contourStart = -1;
    return *this;
}

// Builds a path from raw arrays in two passes: the first checks verbs and counts, the second
// replays them through the ordinary builders. Bad input gives a path without segments. The result
// need not match the arrays one for one: move, line, close, line takes 3 points but stores 4,
// because the last line gets an injected move.
Path Path::make (const Point* points, int pointCount, const std::uint8_t* verbs, int verbCount,
                 const float* conicWeights, int weightCount, FillType fillType)
{
    Path out;
    out.fill = fillType;

    if (pointCount < 0 || verbCount < 0 || weightCount < 0) return out;
    if (verbCount == 0) return pointCount == 0 && weightCount == 0 ? out : Path {};
    if (verbs == nullptr || (pointCount > 0 && points == nullptr) || (weightCount > 0 && conicWeights == nullptr))
        return out;

    int needPoints = 0, needWeights = 0;
    for (int i = 0; i < verbCount; ++i)
    {
        // Must come before the cast. It takes close as the highest verb value, so a verb placed
        // after close in the enum would be refused.
        if (verbs[i] > static_cast<std::uint8_t> (PathVerb::close)) return out;
        const auto v = static_cast<PathVerb> (verbs[i]);
        if (i == 0 && v != PathVerb::move) return out;
        needPoints += pointsOf (v);
        if (v == PathVerb::conic) ++needWeights;
    }
    // Exact totals are what allow the second pass to index the arrays without further checks.
    if (needPoints != pointCount || needWeights != weightCount) return out;

    int pi = 0, wi = 0;
    for (int i = 0; i < verbCount; ++i)
    {
        switch (static_cast<PathVerb> (verbs[i]))
        {
            case PathVerb::move: out.moveTo (points[pi++]); break;
            case PathVerb::line: out.lineTo (points[pi++]); break;
            case PathVerb::quad:
                out.quadTo (points[pi], points[pi + 1]);
                pi += 2;
                break;
            case PathVerb::conic:
                out.conicTo (points[pi], points[pi + 1], conicWeights[wi++]);
                pi += 2;
                break;
            case PathVerb::cubic:
                out.cubicTo (points[pi], points[pi + 1], points[pi + 2]);
                pi += 3;
                break;
            case PathVerb::close: out.close(); break;
        }
    }
    return out;
}

// Starts at the top-left corner in both directions. Three lines are stored, and close() supplies
// the fourth edge.
Path& Path::addRect (const Rect& r, PathDirection dir)
{
    const Rect s = r.sorted();
    moveTo (s.left, s.top);
    if (dir == PathDirection::clockwise)
        lineTo (s.right, s.top).lineTo (s.right, s.bottom).lineTo (s.left, s.bottom);
    else
        lineTo (s.left, s.bottom).lineTo (s.right, s.bottom).lineTo (s.right, s.top);
    return close();
}

// Four quarter conics, each with a corner of the rectangle as control point. For (0, 0, 4, 2)
// clockwise the first runs from (4, 1) by way of (4, 2) to (2, 2).
Path& Path::addOval (const Rect& r, PathDirection dir)
{
    const Rect s = r.sorted();
    const float cx = s.centreX(), cy = s.centreY();
    // Starts at the right-hand end of the horizontal axis.
    moveTo (s.right, cy);
    if (dir == PathDirection::clockwise)
    {
        conicTo ({ s.right, s.bottom }, { cx, s.bottom }, quarterWeight);
        conicTo ({ s.left, s.bottom }, { s.left, cy }, quarterWeight);
        conicTo ({ s.left, s.top }, { cx, s.top }, quarterWeight);
        conicTo ({ s.right, s.top }, { s.right, cy }, quarterWeight);
    }
    else
    {
        conicTo ({ s.right, s.top }, { cx, s.top }, quarterWeight);
        conicTo ({ s.left, s.top }, { s.left, cy }, quarterWeight);
        conicTo ({ s.left, s.bottom }, { cx, s.bottom }, quarterWeight);
        conicTo ({ s.right, s.bottom }, { s.right, cy }, quarterWeight);
    }
    return close();
}

Path& Path::addCircle (float cx, float cy, float radius, PathDirection dir)
{
    // A NaN radius fails this test as well and adds nothing.
    if (! (radius > 0.0f)) return *this;
    return addOval (Rect::fromLTRB (cx - radius, cy - radius, cx + radius, cy + radius), dir);
}

Path& Path::addRRect (const RRect& rr, PathDirection dir)
{
    if (rr.isEmpty()) return *this;
    if (rr.isRect()) return addRect (rr.rect(), dir);
    if (rr.isOval()) return addOval (rr.rect(), dir);

    const Rect& b = rr.rect();
    const Point tl = rr.radii (RRect::topLeft), tr = rr.radii (RRect::topRight);
    const Point br = rr.radii (RRect::bottomRight), bl = rr.radii (RRect::bottomLeft);

    // Corner pieces in clockwise order, each from its first to its last
    // point, starting just right of the top-left corner.
    struct Piece
    {
        Point from, control, to;
        bool round;
    };
    const Piece pieces[4] = {
        { { b.right - tr.x, b.top }, { b.right, b.top }, { b.right, b.top + tr.y }, tr.x > 0 },
        { { b.right, b.bottom - br.y }, { b.right, b.bottom }, { b.right - br.x, b.bottom }, br.x > 0 },
        { { b.left + bl.x, b.bottom }, { b.left, b.bottom }, { b.left, b.bottom - bl.y }, bl.x > 0 },
        { { b.left, b.top + tl.y }, { b.left, b.top }, { b.left + tl.x, b.top }, tl.x > 0 },
    };

    // Joins one corner to the contour so far. The result of lastPoint() can be ignored because
    // moveTo() has run before the first call. With zero radii the three points all fall on the
    // corner, so the line to it is enough.
    auto corner = [this] (Point from, Point control, Point to, bool round) {
        Point cur;
        lastPoint (cur);
        // Skips a line of no length when two radii use up an edge: on a top edge from 0 to 10 with
        // radii 4 and 6, both points are at x = 4.
        if (! (cur == from)) lineTo (from);
        if (round) conicTo (control, to, quarterWeight);
    };

    if (dir == PathDirection::clockwise)
    {
        moveTo (pieces[3].to);
        for (const auto& p : pieces)
            corner (p.from, p.control, p.to, p.round);
    }
    else
    {
        // Same starting point, with the pieces taken backwards and their ends swapped. The last
        // one finishes at pieces[0].from, so here close() draws the top edge.
        moveTo (pieces[3].to);
        for (int i = 3; i >= 0; --i)
            corner (pieces[i].to, pieces[i].control, pieces[i].from, pieces[i].round);
    }
    // The last corner ended where the contour began.
    return close();
}

Path& Path::addPoly (const Point* pts, int count, bool closeIt)
{
    if (pts == nullptr || count <= 0) return *this;
    moveTo (pts[0]);
    for (int i = 1; i < count; ++i)
        lineTo (pts[i]);
    if (closeIt) close();
    return *this;
}

// Shared by addArc() and arcTo(). Angle 0 is the right-hand end of the oval, and positive sweeps
// turn towards +y. An empty oval or an angle that is not finite adds nothing, not even a move.
void Path::appendArc (const Rect& oval, float startDegrees, float sweepDegrees, bool forceMoveTo)
{
    const Rect s = oval.sorted();
    if (s.isEmpty() || ! std::isfinite (startDegrees) || ! std::isfinite (sweepDegrees)) return;

    const double rx = s.width() * 0.5, ry = s.height() * 0.5;
    const double cx = s.left + rx, cy = s.top + ry;
    const double toRad = std::numbers::pi / 180.0;
    auto at = [&] (double deg) {
        return Point { static_cast<float> (cx + rx * std::cos (deg * toRad)),
                       static_cast<float> (cy + ry * std::sin (deg * toRad)) };
    };

    const Point first = at (startDegrees);
    // lastPoint() also answers after a close, with a point of the finished contour, so the test
    // for an open contour has to come first.
    const bool haveContour = data && data->contourStart >= 0;
    if (forceMoveTo || ! haveContour)
        moveTo (first);
    else
    {
        Point cur;
        lastPoint (cur);
        if (! (cur == first)) lineTo (first);
    }

    const double sweep = std::clamp (static_cast<double> (sweepDegrees), -360.0, 360.0);
    // Pieces span at most about 90 degrees, which keeps cos (half) well away from zero. The small
    // subtraction stops rounding from adding a piece at exact multiples. A sweep of 100 gives 2
    // pieces of 50 degrees; a sweep of 0 still gives one.
    const int pieces = std::max (1, static_cast<int> (std::ceil (std::fabs (sweep) / 90.0 - 1e-9)));
    const double step = sweep / pieces;
    for (int i = 0; i < pieces; ++i)
    {
        const double a0 = startDegrees + step * i, a1 = a0 + step;
        const double half = step * 0.5 * toRad;
        const double mid = (a0 + a1) * 0.5 * toRad;
        // The tangents at both ends of a piece meet on its middle angle, 1 / cos (half) times as
        // far out as the curve. For 90 degrees that is 1.4142, with weight 0.7071.
        const double k = 1.0 / std::cos (half);
        const Point control { static_cast<float> (cx + rx * std::cos (mid) * k),
                              static_cast<float> (cy + ry * std::sin (mid) * k) };
        // A zero sweep leaves a line of no length at the start point.
        if (step == 0.0)
            lineTo (at (a1));
        else
            conicTo (control, at (a1), static_cast<float> (std::cos (half)));
    }
}

Path& Path::addArc (const Rect& oval, float startDegrees, float sweepDegrees)
{
    // A full turn becomes a closed oval that starts at the right-hand end, whatever startDegrees
    // is. Smaller sweeps stay open.
    if (sweepDegrees >= 360.0f || sweepDegrees <= -360.0f)
        return addOval (oval, sweepDegrees > 0 ? PathDirection::clockwise : PathDirection::counterClockwise);
    appendArc (oval, startDegrees, sweepDegrees, true);
    return *this;
}

Path& Path::arcTo (const Rect& oval, float startDegrees, float sweepDegrees, bool forceMoveTo)
{
    appendArc (oval, startDegrees, sweepDegrees, forceMoveTo);
    return *this;
}

Path& Path::addPath (const Path& other, const Matrix& m)
{
    if (other.isEmpty()) return *this;
    // The copy shares the block, so the first edit below clones it and visit() goes on reading the
    // old lists while this path grows.
    const Path src = other; // a stable copy when appending a path to itself
    src.visit ([this, &m] (const PathSegment& s) {
        switch (s.verb)
        {
            case PathVerb::move: moveTo (m.map (s.pts[0])); break;
            // pts[0] is the point where the segment starts, already added by the previous verb, so
            // mapping begins at pts[1].
            case PathVerb::line: lineTo (m.map (s.pts[1])); break;
            case PathVerb::quad: quadTo (m.map (s.pts[1]), m.map (s.pts[2])); break;
            // An affine map leaves the weight of a conic unchanged.
            case PathVerb::conic: conicTo (m.map (s.pts[1]), m.map (s.pts[2]), s.weight); break;
            case PathVerb::cubic: cubicTo (m.map (s.pts[1]), m.map (s.pts[2]), m.map (s.pts[3])); break;
            case PathVerb::close: close(); break;
        }
    });
    return *this;
}

// Only points change; verbs and weights stay valid under an affine map. The early return also
// avoids cloning a shared block for nothing.
Path& Path::transform (const Matrix& m)
{
    if (! data || m.isIdentity()) return *this;
    for (auto& p : edit().points)
        p = m.map (p);
    return *this;
}

Path Path::transformed (const Matrix& m) const
{
    Path p = *this;
    p.transform (m);
    return p;
}

// Weights need no check, since conicTo() stores only positive, finite ones.
bool Path::isFinite() const
{
    if (! data) return true;
    return std::all_of (data->points.begin(), data->points.end(), [] (Point p) { return p.isFinite(); });
}

const std::vector<Point>& Path::points() const { return data ? data->points : noPoints; }
const std::vector<PathVerb>& Path::verbs() const { return data ? data->verbs : noVerbs; }
const std::vector<float>& Path::conicWeights() const { return data ? data->weights : noWeights; }

bool Path::lastPoint (Point& out) const
{
    if (! data || data->points.empty()) return false;
    out = data->points.back();
    return true;
}

// The box around all stored points, control points included, so it can be larger than the curve.
// The quadratic (0, 0), (1, 2), (2, 0) rises only to y = 1, but the box reaches 2.
Rect Path::bounds() const
{
    if (! data || data->points.empty()) return {};
    Rect r { data->points[0].x, data->points[0].y, data->points[0].x, data->points[0].y };
    for (const Point p : data->points)
    {
        r.left = std::min (r.left, p.x), r.top = std::min (r.top, p.y);
        r.right = std::max (r.right, p.x), r.bottom = std::max (r.bottom, p.y);
    }
    return r;
}

// Counts crossings of a ray from the point towards +x, on outlines flattened to 1/16 of a unit. In
// a clockwise square from 0 to 10, the point (5, 5) meets only the right-hand edge, which gives a
// winding of 1.
bool Path::contains (float x, float y) const
{
    if (isEmpty() || ! std::isfinite (x) || ! std::isfinite (y)) return false;
    int winding = 0;
    for (const auto& poly : curves::flatten (*this, 1.0f / 16.0f))
    {
        const auto& p = poly.points;
        // Every contour counts as closed for filling.
        for (std::size_t i = 0; i < p.size(); ++i)
        {
            const Point a = p[i], b = p[(i + 1) % p.size()];
            // Treating one end as inclusive counts a vertex at height y once for an outline
            // passing through it. It also skips horizontal edges, so the division below is never
            // by zero.
            if ((a.y <= y) != (b.y <= y))
            {
                const float t = (y - a.y) / (b.y - a.y);
                if (a.x + t * (b.x - a.x) > x) winding += (b.y > a.y) ? 1 : -1;
            }
        }
    }
    // Each crossing changes the sum by 1 up or down, so its lowest bit is the parity of the
    // crossings, as the even-odd rule needs.
    return fill == FillType::winding ? winding != 0 : (winding & 1) != 0;
}

Path Path::withoutConics (float tolerance) const
{
    // With no conics to replace, the result simply shares this path's block.
    if (! data || data->weights.empty()) return *this;
    Path out;
    out.fill = fill;
    std::vector<Point> quads;
    visit ([&] (const PathSegment& s) {
        switch (s.verb)
        {
            case PathVerb::move: out.moveTo (s.pts[0]); break;
            case PathVerb::line: out.lineTo (s.pts[1]); break;
            case PathVerb::quad: out.quadTo (s.pts[1], s.pts[2]); break;
            case PathVerb::conic:
                quads.clear();
                curves::conicToQuads (s.pts, s.weight, tolerance, quads);
                // conicToQuads() delivers pairs of control point and end point; the start is the
                // current point of out.
                for (std::size_t i = 0; i + 1 < quads.size(); i += 2)
                    out.quadTo (quads[i], quads[i + 1]);
                break;
            case PathVerb::cubic: out.cubicTo (s.pts[1], s.pts[2], s.pts[3]); break;
            case PathVerb::close: out.close(); break;
        }
    });
    return out;
}

// Compares what is stored, not the shape: the same rectangle begun at another corner is not equal.
bool operator== (const Path& a, const Path& b)
{
    return a.fill == b.fill && a.points() == b.points() && a.verbs() == b.verbs()
           && a.conicWeights() == b.conicWeights();
}

namespace curves
{

Point evalQuad (const Point p[3], float t)
{
    const float u = 1.0f - t;
    return p[0] * (u * u) + p[1] * (2.0f * u * t) + p[2] * (t * t);
}

// The weighted sum is divided by the total of the weights. For the quarter circle (1, 0), (1, 1),
// (0, 1) at t = 0.5 it gives 0.7071 for both x and y.
Point evalConic (const Point p[3], float w, float t)
{
    const double u = 1.0 - t, b0 = u * u, b1 = 2.0 * u * t * w, b2 = static_cast<double> (t) * t;
    const double d = b0 + b1 + b2;
    return { static_cast<float> ((b0 * p[0].x + b1 * p[1].x + b2 * p[2].x) / d),
             static_cast<float> ((b0 * p[0].y + b1 * p[1].y + b2 * p[2].y) / d) };
}

Point evalCubic (const Point p[4], float t)
{
    const float u = 1.0f - t;
    return p[0] * (u * u * u) + p[1] * (3.0f * u * u * t) + p[2] * (3.0f * u * t * t) + p[3] * (t * t * t);
}

namespace
{

// How far the conic can stray from the quadratic with the same control
// points: |w - 1| |p0 - 2 p1 + p2| / (4 (1 + w)) at the middle parameter,
// doubled because the largest gap can lie a little off the middle.
double conicQuadGap (const Point p[3], double w)
{
    const double dx = p[0].x - 2.0 * p[1].x + p[2].x, dy = p[0].y - 2.0 * p[1].y + p[2].y;
    return 2.0 * std::fabs (w - 1.0) * std::hypot (dx, dy) / (4.0 * (1.0 + w));
}

// Appends control and end points in curve order, left half before right. A quarter circle of
// radius 100 has a gap of about 12.1, then 0.63, then 0.04 after two halvings, so a tolerance of
// 0.1 gives four quadratics.
void splitConic (const Point p[3], double w, int depth, double tolerance, std::vector<Point>& out)
{
    if (depth == 0 || conicQuadGap (p, w) <= tolerance)
    {
        out.push_back (p[1]);
        out.push_back (p[2]);
        return;
    }
    // Halve at t = 1/2 in homogeneous form and renormalise both halves.
    const double s = 1.0 + w;
    const Point a { static_cast<float> ((p[0].x + w * p[1].x) / s), static_cast<float> ((p[0].y + w * p[1].y) / s) };
    const Point b { static_cast<float> ((w * p[1].x + p[2].x) / s), static_cast<float> ((w * p[1].y + p[2].y) / s) };
    const Point m { static_cast<float> ((p[0].x + 2.0 * w * p[1].x + p[2].x) / (2.0 * s)),
                    static_cast<float> ((p[0].y + 2.0 * w * p[1].y + p[2].y) / (2.0 * s)) };
    // The weight of both halves. It moves towards 1 with every split, from 0.7071 to 0.9239, so
    // the pieces approach plain quadratics.
    const double wh = std::sqrt (s * 0.5);
    const Point left[3] = { p[0], a, m };
    const Point right[3] = { m, b, p[2] };
    splitConic (left, wh, depth - 1, tolerance, out);
    splitConic (right, wh, depth - 1, tolerance, out);
}

// Splitting into n equal steps divides the chord error by n squared. An error of 1 with tolerance
// 1/16 therefore takes 4 steps. The cap limits the output and keeps the conversion to int in
// range.
int uniformSteps (double error, double tolerance)
{
    if (! (error > tolerance)) return 1;
    const double n = std::ceil (std::sqrt (error / tolerance));
    return static_cast<int> (std::min (n, 1000.0));
}

} // namespace

void conicToQuads (const Point p[3], float weight, float tolerance, std::vector<Point>& out)
{
    const double tol = tolerance > 0.0f ? tolerance : 0.1;
    // Depth 10 limits one conic to 1024 quadratics, even if the tolerance has not been met by
    // then.
    splitConic (p, weight, 10, tol, out);
}

// Appends the points after p[0], which the caller must already have in the list. The conic and
// cubic versions work the same way.
void flattenQuad (const Point p[3], float tolerance, std::vector<Point>& out)
{
    // A quadratic strays from its chord over a parameter step h by at most
    // |p0 - 2 p1 + p2| h^2 / 4.
    const double dd = std::hypot (p[0].x - 2.0 * p[1].x + p[2].x, p[0].y - 2.0 * p[1].y + p[2].y);
    const int n = uniformSteps (dd / 4.0, tolerance);
    for (int i = 1; i < n; ++i)
        out.push_back (evalQuad (p, static_cast<float> (i) / static_cast<float> (n)));
    // The stored end point is used rather than an evaluated one, so that the next segment joins
    // exactly.
    out.push_back (p[2]);
}

void flattenConic (const Point p[3], float weight, float tolerance, std::vector<Point>& out)
{
    std::vector<Point> quads;
    // Half the tolerance goes to replacing the conic and half to flattening the quadratics, so
    // both errors together stay within it.
    conicToQuads (p, weight, tolerance * 0.5f, quads);
    Point q[3] = { p[0], {}, {} };
    for (std::size_t i = 0; i + 1 < quads.size(); i += 2)
    {
        q[1] = quads[i], q[2] = quads[i + 1];
        flattenQuad (q, tolerance * 0.5f, out);
        q[0] = q[2];
    }
}

void flattenCubic (const Point p[4], float tolerance, std::vector<Point>& out)
{
    // The second derivative is at most 6 max(|p0 - 2 p1 + p2|, |p1 - 2 p2 + p3|),
    // so the chord gap over a step h is at most 3/4 of that max times h^2.
    const double d1 = std::hypot (p[0].x - 2.0 * p[1].x + p[2].x, p[0].y - 2.0 * p[1].y + p[2].y);
    const double d2 = std::hypot (p[1].x - 2.0 * p[2].x + p[3].x, p[1].y - 2.0 * p[2].y + p[3].y);
    // For (0, 0), (0, 4), (4, 4), (4, 0) both distances are about 5.66, an error of 4.24, so
    // tolerance 1/16 takes 9 steps.
    const int n = uniformSteps (0.75 * std::max (d1, d2), tolerance);
    for (int i = 1; i < n; ++i)
        out.push_back (evalCubic (p, static_cast<float> (i) / static_cast<float> (n)));
    out.push_back (p[3]);
}

// Returns one polyline per contour. Contours with a single point, such as a lone move, are left
// out. A closed polyline has its flag set and its start is not added again, so a reader has to
// join the last point to the first.
std::vector<Polyline> flatten (const Path& path, float tolerance)
{
    std::vector<Polyline> result;
    Polyline current;
    auto finish = [&] {
        if (current.points.size() > 1) result.push_back (std::move (current));
        current = {};
    };
    path.visit ([&] (const PathSegment& s) {
        switch (s.verb)
        {
            case PathVerb::move:
                finish();
                current.points.push_back (s.pts[0]);
                break;
            case PathVerb::line: current.points.push_back (s.pts[1]); break;
            case PathVerb::quad: flattenQuad (s.pts, tolerance, current.points); break;
            case PathVerb::conic: flattenConic (s.pts, s.weight, tolerance, current.points); break;
            case PathVerb::cubic: flattenCubic (s.pts, tolerance, current.points); break;
            case PathVerb::close:
                current.closed = true;
                if (current.points.size() > 1) result.push_back (current);
                current = {};
                // Seeds the next polyline with the point the contour closed to. If nothing is
                // drawn from there, finish() drops it as a single point.
                current.points.push_back (s.pts[1]);
                break;
        }
    });
    // The last contour has no move after it to trigger this.
    finish();
    return result;
}

} // namespace curves

} // namespace gfx
