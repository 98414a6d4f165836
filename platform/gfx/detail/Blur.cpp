#include "gfx/detail/Blur.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace gfx::detail
{

std::array<BoxPass, 3> gaussianPasses (double sigma)
{
    std::array<BoxPass, 3> passes {};
    if (! (sigma > 0.0) || ! std::isfinite (sigma)) return passes;

    // A box of radius k with end taps a has variance
    //   (k (k + 1) (2k + 1) / 3 + 2 a (k + 1)^2) / (2k + 1 + 2a),
    // which runs from k (k + 1) / 3 at a = 0 to (k + 1) (k + 2) / 3 at a = 1.
    const double v = sigma * sigma / 3.0;
    int k = static_cast<int> (std::floor ((std::sqrt (1.0 + 12.0 * v) - 1.0) * 0.5));
    while (k > 0 && k * (k + 1) / 3.0 > v)
        --k;
    while ((k + 1) * (k + 2) / 3.0 <= v)
        ++k;
    const double kk = k;
    const double a = (2.0 * kk + 1.0) * (v - kk * (kk + 1.0) / 3.0) / (2.0 * ((kk + 1.0) * (kk + 1.0) - v));
    const BoxPass p { k, a, 1.0 / (2.0 * kk + 1.0 + 2.0 * a) };
    passes.fill (p);
    return passes;
}

int blurReach (double sigma)
{
    if (! (sigma > 0.0) || ! std::isfinite (sigma)) return 0;
    return 3 * (gaussianPasses (sigma)[0].radius + 1);
}

namespace
{

// One box pass along a line of n samples, `channels` interleaved, with
// the given stride between samples (in floats). `padded` is scratch of
// (n + 2 (k + 1)) * channels floats; `sums` of `channels` doubles.
void boxLine (float* line, int n, int channels, int stride, const BoxPass& p, bool clamp, std::vector<float>& padded,
              std::vector<double>& sums)
{
    const int k = p.radius, pad = k + 1;
    const int total = n + 2 * pad;
    padded.resize (static_cast<std::size_t> (total * channels));
    for (int j = 0; j < total; ++j)
    {
        int src = j - pad;
        const bool inside = src >= 0 && src < n;
        if (! inside && clamp) src = std::clamp (src, 0, n - 1);
        for (int c = 0; c < channels; ++c)
            padded[static_cast<std::size_t> (j * channels + c)] =
                (inside || clamp) ? line[static_cast<std::ptrdiff_t> (src) * stride + c] : 0.0f;
    }

    sums.assign (static_cast<std::size_t> (channels), 0.0);
    // Window for output 0 covers padded indices pad - k .. pad + k.
    for (int j = pad - k; j <= pad + k; ++j)
        for (int c = 0; c < channels; ++c)
            sums[static_cast<std::size_t> (c)] += padded[static_cast<std::size_t> (j * channels + c)];

    for (int i = 0; i < n; ++i)
    {
        const int centre = i + pad;
        for (int c = 0; c < channels; ++c)
        {
            const auto cc = static_cast<std::size_t> (c);
            const double ends = static_cast<double> (padded[static_cast<std::size_t> ((centre - k - 1) * channels + c)])
                                + padded[static_cast<std::size_t> ((centre + k + 1) * channels + c)];
            line[static_cast<std::ptrdiff_t> (i) * stride + c] =
                static_cast<float> ((sums[cc] + p.tail * ends) * p.norm);
            if (i + 1 < n)
                sums[cc] += static_cast<double> (padded[static_cast<std::size_t> ((centre + k + 1) * channels + c)])
                            - padded[static_cast<std::size_t> ((centre - k) * channels + c)];
        }
    }
}

// Vertical passes run over whole rows at a time so that memory is read in
// order; `column` keeps one running sum per sample of a row.
void boxColumns (float* data, int width, int height, int channels, const BoxPass& p, bool clamp,
                 std::vector<float>& out, std::vector<double>& column)
{
    const int k = p.radius;
    const int rowFloats = width * channels;
    out.resize (static_cast<std::size_t> (rowFloats) * static_cast<std::size_t> (height));
    column.assign (static_cast<std::size_t> (rowFloats), 0.0);

    auto row = [&] (int y) -> const float* {
        if (y < 0 || y >= height)
        {
            if (! clamp) return nullptr;
            y = std::clamp (y, 0, height - 1);
        }
        return data + static_cast<std::ptrdiff_t> (y) * rowFloats;
    };
    auto add = [&] (const float* r, double s) {
        if (r == nullptr) return;
        for (int i = 0; i < rowFloats; ++i)
            column[static_cast<std::size_t> (i)] += s * r[i];
    };

    for (int y = -k; y <= k; ++y)
        add (row (y), 1.0);

    for (int y = 0; y < height; ++y)
    {
        const float* above = row (y - k - 1);
        const float* below = row (y + k + 1);
        float* dst = out.data() + static_cast<std::ptrdiff_t> (y) * rowFloats;
        for (int i = 0; i < rowFloats; ++i)
        {
            const double ends = (above ? above[i] : 0.0f) + static_cast<double> (below ? below[i] : 0.0f);
            dst[i] = static_cast<float> ((column[static_cast<std::size_t> (i)] + p.tail * ends) * p.norm);
        }
        add (below, 1.0);
        add (row (y - k), -1.0);
    }
    std::copy (out.begin(), out.end(), data);
}

} // namespace

void blurPlane (float* data, int width, int height, int channels, double sigmaX, double sigmaY, bool clampEdges)
{
    if (data == nullptr || width <= 0 || height <= 0) return;
    std::vector<float> padded;
    std::vector<double> sums;

    if (sigmaX > 0.0)
        for (const BoxPass& p : gaussianPasses (sigmaX))
            for (int y = 0; y < height; ++y)
                boxLine (data + static_cast<std::ptrdiff_t> (y) * width * channels, width, channels, channels, p,
                         clampEdges, padded, sums);

    if (sigmaY > 0.0)
    {
        std::vector<float> out;
        std::vector<double> column;
        for (const BoxPass& p : gaussianPasses (sigmaY))
            boxColumns (data, width, height, channels, p, clampEdges, out, column);
    }
}

void blurAlpha8 (std::uint8_t* data, int width, int height, int rowBytes, double sigmaX, double sigmaY)
{
    if (data == nullptr || width <= 0 || height <= 0) return;
    std::vector<float> plane (static_cast<std::size_t> (width) * static_cast<std::size_t> (height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            plane[static_cast<std::size_t> (y * width + x)] = data[static_cast<std::ptrdiff_t> (y) * rowBytes + x];

    blurPlane (plane.data(), width, height, 1, sigmaX, sigmaY, false);

    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const float v = plane[static_cast<std::size_t> (y * width + x)];
            data[static_cast<std::ptrdiff_t> (y) * rowBytes + x] =
                static_cast<std::uint8_t> (std::clamp (std::lround (v), 0L, 255L));
        }
}

void blurPremultiplied (std::uint32_t* data, int width, int height, int rowPixels, double sigmaX, double sigmaY,
                        bool clampEdges)
{
    if (data == nullptr || width <= 0 || height <= 0) return;
    const std::size_t n = static_cast<std::size_t> (width) * static_cast<std::size_t> (height);
    std::vector<float> plane (n * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const std::uint32_t px = data[static_cast<std::ptrdiff_t> (y) * rowPixels + x];
            float* f =
                &plane[(static_cast<std::size_t> (y) * static_cast<std::size_t> (width) + static_cast<std::size_t> (x))
                       * 4];
            f[0] = static_cast<float> (px >> 24);
            f[1] = static_cast<float> ((px >> 16) & 0xFF);
            f[2] = static_cast<float> ((px >> 8) & 0xFF);
            f[3] = static_cast<float> (px & 0xFF);
        }

    blurPlane (plane.data(), width, height, 4, sigmaX, sigmaY, clampEdges);

    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const float* f =
                &plane[(static_cast<std::size_t> (y) * static_cast<std::size_t> (width) + static_cast<std::size_t> (x))
                       * 4];
            const long a = std::clamp (std::lround (f[0]), 0L, 255L);
            // Premultiplied colour never exceeds its alpha.
            const long r = std::clamp (std::lround (f[1]), 0L, a);
            const long g = std::clamp (std::lround (f[2]), 0L, a);
            const long b = std::clamp (std::lround (f[3]), 0L, a);
            data[static_cast<std::ptrdiff_t> (y) * rowPixels + x] =
                static_cast<std::uint32_t> ((a << 24) | (r << 16) | (g << 8) | b);
        }
}

} // namespace gfx::detail
