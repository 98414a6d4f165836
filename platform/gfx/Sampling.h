#pragma once

// How an image is sampled when it is drawn scaled, rotated or shifted by a
// fraction of a pixel.

namespace gfx
{

struct SamplingOptions
{
    enum class Filter
    {
        nearest, // the nearest pixel (the default)
        linear,  // bilinear, no mipmaps
        cubic    // bicubic with the kernel parameters B and C
    };

    Filter filter = Filter::nearest;
    float cubicB = 1.0f / 3.0f;
    float cubicC = 1.0f / 3.0f;

    static constexpr SamplingOptions nearest() { return {}; }
    static constexpr SamplingOptions linear() { return { Filter::linear, 0.0f, 0.0f }; }
    // The Mitchell-Netravali filter, B = C = 1/3.
    static constexpr SamplingOptions mitchell() { return { Filter::cubic, 1.0f / 3.0f, 1.0f / 3.0f }; }
    static constexpr SamplingOptions cubic (float b, float c) { return { Filter::cubic, b, c }; }
};

} // namespace gfx
