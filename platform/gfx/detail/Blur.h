#pragma once

// Gaussian blur of pixel planes, used by the mask filter and the image
// filters.
//
// The Gaussian is approximated by three running-sum box filters per axis.
// Each box has an integer radius k plus a fractional tap of weight a at
// k + 1 on both sides; a is chosen so that the three boxes together have
// exactly the variance sigma^2. The result therefore keeps the total
// (coverage is conserved), spreads with exactly the Gaussian's second
// moment, costs the same for any sigma, and reaches 3 (k + 1) pixels.

#include <array>
#include <cstdint>

namespace gfx::detail
{

struct BoxPass
{
    int radius = 0;    // k
    double tail = 0.0; // a, weight of the taps at +-(k + 1)
    double norm = 1.0; // 1 / (2k + 1 + 2a)
};

// The three passes for a sigma (all zero for sigma <= 0).
std::array<BoxPass, 3> gaussianPasses (double sigma);

// Half-width of the blur's reach in pixels (0 for sigma <= 0).
int blurReach (double sigma);

// The byte planes below are converted to floats and back only between the
// first and the last row that hold a byte other than 0, widened by the
// column passes' margin (see blurColumns in Blur.cpp): the full computation
// leaves every other row at 0, where it already is. A thin line across a
// large picture then costs its own rows, not the picture's.

// Blurs an 8-bit alpha plane in place; outside the plane counts as 0.
void blurAlpha8 (std::uint8_t* data, int width, int height, int rowBytes, double sigmaX, double sigmaY);

// Blurs premultiplied 0xAARRGGBB pixels in place. With clampEdges the edge
// pixels continue beyond the plane, otherwise outside counts as transparent.
void blurPremultiplied (std::uint32_t* data, int width, int height, int rowPixels, double sigmaX, double sigmaY,
                        bool clampEdges);

// For tests that compare the shortcuts of the drawing layer against the
// full computation: while one of these lives, the calling thread's blurs
// convert and blur every row and its canvases neither reuse nor keep
// blurred masks (Canvas.cpp). Nests.
class FullComputationScope
{
public:
    FullComputationScope();
    ~FullComputationScope();
    FullComputationScope (const FullComputationScope&) = delete;
    FullComputationScope& operator= (const FullComputationScope&) = delete;

    // A scope is alive on the calling thread.
    static bool active();
};

// Separable blur of a float plane with `channels` interleaved channels.
void blurPlane (float* data, int width, int height, int channels, double sigmaX, double sigmaY, bool clampEdges);

} // namespace gfx::detail
