#pragma once

// Shaders: colour that varies over the plane. Gradients here; images are
// drawn with Canvas::drawImage*. Immutable and shared.

#include "platform/gfx/Color.h"
#include "platform/gfx/Geometry.h"
#include "platform/gfx/Matrix.h"

#include <memory>
#include <vector>

namespace gfx
{

// What a shader gives outside its defined range.
enum class TileMode
{
    clamp, // the end colours continue
    repeat,
    mirror,
    decal // transparent
};

class Shader
{
public:
    enum class Kind
    {
        linear,
        radial
    };

    struct Stop
    {
        float position; // 0..1
        Color color;
    };

    // A gradient from p0 to p1. positions may be null (evenly spaced colours);
    // otherwise they are clamped to 0..1 and made non-decreasing, so two equal
    // positions give a hard step. Fewer than two colours, or non-finite
    // points, give null.
    static std::shared_ptr<const Shader> makeLinearGradient (Point p0, Point p1, const Color* colors,
                                                             const float* positions, int count, TileMode mode,
                                                             const Matrix& localMatrix = {});
    // A gradient along the radius of a circle.
    static std::shared_ptr<const Shader> makeRadialGradient (Point centre, float radius, const Color* colors,
                                                             const float* positions, int count, TileMode mode,
                                                             const Matrix& localMatrix = {});

    Kind kind() const { return shaderKind; }
    Point start() const { return p0; }   // linear: start; radial: centre
    Point end() const { return p1; }     // linear only
    float radius() const { return rad; } // radial only
    TileMode tileMode() const { return tile; }
    const std::vector<Stop>& stops() const { return stopList; }
    const Matrix& localMatrix() const { return local; }
    // Every stop fully opaque (lets the renderer skip blending work).
    bool isOpaque() const;

    // The shader's colour at a point, computed the way the renderer does
    // (interpolation of unpremultiplied colours); used by tests and by
    // callers that need one sample.
    Color colorAt (Point p) const;

private:
    Shader() = default;

    Kind shaderKind = Kind::linear;
    Point p0 {}, p1 {};
    float rad = 0.0f;
    TileMode tile = TileMode::clamp;
    std::vector<Stop> stopList;
    Matrix local {};
};

} // namespace gfx
