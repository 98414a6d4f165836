/*
 * Rewrites paths by walking each contour and emitting new geometry into a fresh path, so the
 * source is left alone. Dashing and roughening measure distance along contours through
 * PathMeasure, while corner rounding works on the vertices of flattened polylines. The factories
 * at the end check the arguments, and the effect classes rely on those checks instead of repeating
 * them. Once built, an effect changes none of its fields in apply(), so one instance can serve
 * many calls.
 */
#include "platform/gfx/PathEffect.h"

#include "platform/gfx/PathMeasure.h"

#include <cmath>
#include <numeric>

namespace gfx
{

namespace
{

class DashEffect final : public PathEffect
{
public:
    DashEffect (std::vector<float> iv, float ph) : intervals (std::move (iv))
    {
        total = std::accumulate (intervals.begin(), intervals.end(), 0.0);
        // Phase into 0 .. total.
        double p = std::fmod (static_cast<double> (ph), total);
        // fmod keeps the sign of the phase, so a negative one is moved up by a whole cycle. With
        // intervals 10, 5 and phase -3 this gives 12, which the walk in apply() turns into 2 units
        // inside the gap, leaving 3 before the first dash.
        if (p < 0) p += total;
        phase = p;
    }

    Path apply (const Path& src) const override
    {
        Path out;
        PathMeasure measure (src, false);
        do
        {
            const double length = measure.length();
            // In a do-while, continue jumps to the condition, so nextContour() still runs. A path
            // with nothing to measure reports length 0 and ends here too.
            if (length <= 0) continue;

            // Find where the pattern stands at the contour's start.
            std::size_t index = 0;
            double into = phase;
            // Terminates within one cycle: into < total and some interval is positive.
            while (into >= intervals[index])
            {
                into -= intervals[index];
                index = (index + 1) % intervals.size();
            }

            double d = 0.0;
            // Guard against patterns far finer than the contour is long.
            std::size_t steps = 0;
            // Counts intervals per contour, about a million. Once it is reached, the rest of that
            // contour gets no dashes.
            const std::size_t maxSteps = 1u << 20;
            while (d < length && steps++ < maxSteps)
            {
                const double piece = intervals[index] - into;
                const double end = std::min (length, d + piece);
                // Even indices are the "on" lengths; the even count keeps that true when the index
                // wraps. A zero "on" length emits nothing. Every dash starts with a move, so one
                // that runs over a closed contour's start is not joined up.
                if (index % 2 == 0 && end > d)
                    measure.segment (static_cast<float> (d), static_cast<float> (end), out, true);
                d += piece;
                into = 0.0;
                index = (index + 1) % intervals.size();
            }
        } while (measure.nextContour());
        return out;
    }

private:
    std::vector<float> intervals;
    double total = 0.0;
    double phase = 0.0;
};

class DiscreteEffect final : public PathEffect
{
public:
    DiscreteEffect (float length, float dev, std::uint32_t s) : segmentLength (length), deviation (dev), seed (s) {}

    Path apply (const Path& src) const override
    {
        Path out;
        // A small xorshift generator; the seed is spread so that seed 0 works.
        std::uint32_t state = seed * 2654435761u + 0x9E3779B9u;
        // The state is local to apply(), which makes repeated calls give identical results. It
        // runs on from contour to contour, so a changed number of joints in one contour shifts the
        // offsets of those after it.
        auto next = [&state] {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            return static_cast<float> (state) / 2147483648.0f - 1.0f; // -1 .. 1
        };

        PathMeasure measure (src, false);
        do
        {
            const float length = measure.length();
            if (length <= 0) continue;
            if (length < 2.0f * segmentLength)
            {
                measure.segment (0, length, out, true);
                if (measure.isClosed()) out.close();
                continue;
            }

            const bool closed = measure.isClosed();
            // Rounding to whole pieces spreads the joints evenly: length 25 with segmentLength 10
            // gives 3 pieces of about 8.33.
            const int pieces = std::max (2, static_cast<int> (std::lround (length / segmentLength)));
            const float step = length / static_cast<float> (pieces);
            // A closed contour's last joint would fall on its first and get a different offset, so
            // it is left out and close() draws that piece. An open contour needs its end point as
            // well, and both its ends are displaced like the other joints.
            const int joints = closed ? pieces : pieces + 1;
            for (int i = 0; i < joints; ++i)
            {
                Point p, t;
                measure.posTan (step * static_cast<float> (i), &p, &t);
                // The unit tangent turned by a quarter: (1, 0) becomes (0, 1).
                const Point normal { -t.y, t.x };
                const Point q = p + normal * (deviation * next());
                if (i == 0)
                    out.moveTo (q);
                else
                    out.lineTo (q);
            }
            if (closed) out.close();
        } while (measure.nextContour());
        return out;
    }

private:
    float segmentLength;
    float deviation;
    std::uint32_t seed;
};

class CornerEffect final : public PathEffect
{
public:
    explicit CornerEffect (float r) : radius (r) {}

    Path apply (const Path& src) const override
    {
        Path out;
        for (const auto& poly : curves::flatten (src, 0.05f))
        {
            std::vector<Point> p;
            p.reserve (poly.points.size());
            // Repeated points are dropped because cutBack divides by the length of the piece,
            // which must not be zero.
            for (const Point q : poly.points)
                if (p.empty() || ! (p.back() == q)) p.push_back (q);
            if (poly.closed && p.size() > 1 && p.front() == p.back()) p.pop_back();
            if (p.size() < 2) continue;

            const std::size_t n = p.size();
            auto cutBack = [this] (Point from, Point corner) {
                // The point on the piece from -> corner where the rounding starts.
                const Point v = corner - from;
                const float len = v.length();
                // Limiting the cut to half the piece keeps the roundings at its two ends from
                // overlapping. On a piece 12 long, radius 10 cuts back 6 and radius 4 cuts back 4.
                const float t = std::min (radius, len * 0.5f);
                return corner - v * (t / len);
            };

            // Here the first and last points stay in place and only those between them are
            // rounded; with two points this is a plain line.
            if (! poly.closed || n < 3)
            {
                out.moveTo (p[0]);
                for (std::size_t i = 1; i + 1 < n; ++i)
                {
                    out.lineTo (cutBack (p[i - 1], p[i]));
                    out.quadTo (p[i], cutBack (p[i + 1], p[i]));
                }
                out.lineTo (p[n - 1]);
                if (poly.closed) out.close();
                continue;
            }

            // Closed: every vertex is a corner; start halfway along the first piece.
            const Point start = (p[0] + p[1]) * 0.5f;
            out.moveTo (start);
            // Visits corners p[1] to p[n - 1] and then p[0], ending on the first piece again,
            // where the line back to start completes it.
            for (std::size_t k = 1; k <= n; ++k)
            {
                const Point prev = p[(k - 1) % n], corner = p[k % n], next = p[(k + 1) % n];
                out.lineTo (cutBack (prev, corner));
                out.quadTo (corner, cutBack (next, corner));
            }
            out.lineTo (start);
            out.close();
        }
        return out;
    }

private:
    float radius;
};

} // namespace

std::shared_ptr<const PathEffect> PathEffect::makeDash (const float* intervals, int count, float phase)
{
    if (intervals == nullptr || count < 2 || (count % 2) != 0 || ! std::isfinite (phase)) return nullptr;
    double sum = 0.0;
    for (int i = 0; i < count; ++i)
    {
        // Written as a negated comparison so that NaN is rejected along with negative lengths.
        if (! (intervals[i] >= 0.0f) || ! std::isfinite (intervals[i])) return nullptr;
        sum += intervals[i];
    }
    if (! (sum > 0.0) || ! std::isfinite (sum)) return nullptr;
    return std::make_shared<DashEffect> (std::vector<float> (intervals, intervals + count), phase);
}

std::shared_ptr<const PathEffect> PathEffect::makeDiscrete (float segmentLength, float deviation, std::uint32_t seed)
{
    // The deviation may be zero or negative; a negative one only mirrors the offsets.
    if (! (segmentLength > 0.0f) || ! std::isfinite (segmentLength) || ! std::isfinite (deviation)) return nullptr;
    return std::make_shared<DiscreteEffect> (segmentLength, deviation, seed);
}

std::shared_ptr<const PathEffect> PathEffect::makeCorner (float radius)
{
    if (! (radius > 0.0f) || ! std::isfinite (radius)) return nullptr;
    return std::make_shared<CornerEffect> (radius);
}

} // namespace gfx
