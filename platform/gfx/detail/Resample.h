#pragma once

// Bicubic resampling of native premultiplied pixels under an affine map,
// for images drawn with cubic sampling.

#include "platform/gfx/Matrix.h"

#include <cstdint>

namespace gfx::detail
{

// The cubic kernel with parameters B and C (Mitchell-Netravali family) at
// distance x from the sample.
double cubicWeight (double x, double b, double c);

// For every pixel of dst (width x height, rowPixels per row) whose centre,
// in the coordinates of dstToSrc's input, is (originX + x + 0.5,
// originY + y + 0.5): maps it into source pixel coordinates (pixel centres
// at i + 0.5) and samples the 4 x 4 neighbourhood with the cubic kernel,
// repeating the edge pixels beyond the source. Results are clamped to valid
// premultiplied values.
void resampleCubic (const std::uint32_t* src, int srcWidth, int srcHeight, int srcRowPixels, const Matrix& dstToSrc,
                    double b, double c, std::uint32_t* dst, int width, int height, int dstRowPixels, int originX,
                    int originY);

} // namespace gfx::detail
