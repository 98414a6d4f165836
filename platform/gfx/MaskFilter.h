#pragma once

// Mask filters change the coverage of what is drawn before it is coloured.
// The one kind: a Gaussian blur of the coverage (the shape spreads softly
// in and out). Immutable and shared.

#include <memory>

namespace gfx
{

// The blur sigma that corresponds to a blur "radius": 0.57735 r + 0.5 for
// r > 0 (1/sqrt(3) of the radius plus half a pixel), else 0.
float blurRadiusToSigma (float radius);

enum class BlurStyle
{
    normal // blurred inside and outside the edge
};

class MaskFilter
{
public:
    // A blur of standard deviation sigma. With respectTransform the sigma is
    // in the drawing's own units and scales with the canvas matrix;
    // otherwise it is in device pixels. A sigma that is not positive and
    // finite gives null: the shape is drawn unblurred.
    static std::shared_ptr<const MaskFilter> makeBlur (BlurStyle style, float sigma, bool respectTransform = true);

    BlurStyle style() const { return blurStyle; }
    float sigma() const { return blurSigma; }
    bool respectsTransform() const { return respectCTM; }

private:
    MaskFilter() = default;
    BlurStyle blurStyle = BlurStyle::normal;
    float blurSigma = 0.0f;
    bool respectCTM = true;
};

} // namespace gfx
