#pragma once

// Path effects: rewrite a path's geometry before it is filled or stroked.
// Effects are immutable and shared (std::shared_ptr<const PathEffect>); a
// factory returns null for arguments that describe no effect, and a null
// effect leaves the geometry as it is.

#include "platform/gfx/Path.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace gfx
{

class PathEffect
{
public:
    virtual ~PathEffect() = default;

    // Dashes: intervals alternate on and off lengths (an even count of at
    // least two, none negative, a positive finite sum); the phase shifts the
    // pattern's start along each contour and may be negative or exceed the
    // pattern's length. Each "on" piece becomes its own open contour.
    static std::shared_ptr<const PathEffect> makeDash (const float* intervals, int count, float phase);
    static std::shared_ptr<const PathEffect> makeDash (const std::vector<float>& intervals, float phase)
    {
        return makeDash (intervals.data(), static_cast<int> (intervals.size()), phase);
    }

    // A hand-drawn look: every contour is cut into pieces of about
    // segmentLength whose joints are moved across the contour by up to
    // `deviation`, pseudo-randomly but the same on every call for a seed.
    // Contours shorter than two pieces are left straight.
    static std::shared_ptr<const PathEffect> makeDiscrete (float segmentLength, float deviation,
                                                           std::uint32_t seed = 0);

    // Rounds the corners between straight pieces with quadratic arcs that
    // start up to `radius` before each corner (never more than half of
    // either neighbouring piece), so a polyline becomes a smooth curve.
    static std::shared_ptr<const PathEffect> makeCorner (float radius);

    // The rewritten geometry of src.
    virtual Path apply (const Path& src) const = 0;
};

} // namespace gfx
