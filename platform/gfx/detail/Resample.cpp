/*
 * Computes each destination pixel by mapping its centre back into the source and summing 4 x 4
 * source pixels, weighted by a separable cubic. The weights come from cubicWeight() once per axis;
 * rows are summed first, then combined vertically. Channels are accumulated as doubles and rounded
 * only at the end.
 */
#include "platform/gfx/detail/Resample.h"

#include <algorithm>
#include <cmath>

namespace gfx::detail
{

// Even in x, with one polynomial inside distance 1, another up to 2, and zero beyond. Both give b
// / 6 at distance 1, so the curve has no step there.
double cubicWeight (double x, double b, double c)
{
    x = std::fabs (x);
    if (x < 1.0)
        return ((12.0 - 9.0 * b - 6.0 * c) * x * x * x + (-18.0 + 12.0 * b + 6.0 * c) * x * x + (6.0 - 2.0 * b)) / 6.0;
    if (x < 2.0)
        return ((-b - 6.0 * c) * x * x * x + (6.0 * b + 30.0 * c) * x * x + (-12.0 * b - 48.0 * c) * x
                + (8.0 * b + 24.0 * c))
               / 6.0;
    return 0.0;
}

void resampleCubic (const std::uint32_t* src, int srcWidth, int srcHeight, int srcRowPixels, const Matrix& dstToSrc,
                    double b, double c, std::uint32_t* dst, int width, int height, int dstRowPixels, int originX,
                    int originY)
{
    if (src == nullptr || dst == nullptr || srcWidth <= 0 || srcHeight <= 0) return;

    for (int y = 0; y < height; ++y)
    {
        std::uint32_t* out = dst + static_cast<std::ptrdiff_t> (y) * dstRowPixels;
        for (int x = 0; x < width; ++x)
        {
            const Point s =
                dstToSrc.map ({ static_cast<float> (originX + x) + 0.5f, static_cast<float> (originY + y) + 0.5f });
            // Subtracting the half pixel puts sample i at the whole number i, so the floor and
            // fraction below address samples directly.
            const double u = static_cast<double> (s.x) - 0.5, v = static_cast<double> (s.y) - 0.5;
            if (! std::isfinite (u) || ! std::isfinite (v))
            {
                out[x] = 0;
                continue;
            }
            const double fu = std::floor (u), fv = std::floor (v);
            const double tu = u - fu, tv = v - fv;
            // Bounded before the cast, since converting an out-of-range double to int is
            // undefined. The margin of 4 loses nothing: that far out, all four taps already land
            // on the edge pixel.
            const int iu = static_cast<int> (std::clamp (fu, -4.0, static_cast<double> (srcWidth) + 4.0));
            const int iv = static_cast<int> (std::clamp (fv, -4.0, static_cast<double> (srcHeight) + 4.0));

            double wx[4], wy[4];
            for (int k = 0; k < 4; ++k)
            {
                // Taps sit at -1, 0, 1 and 2 from the floor. For tu = 0.25 their distances are
                // 1.25, 0.25, -0.75 and -1.75.
                wx[k] = cubicWeight (tu - (k - 1), b, c);
                wy[k] = cubicWeight (tv - (k - 1), b, c);
            }

            double acc[4] = { 0, 0, 0, 0 };
            for (int j = 0; j < 4; ++j)
            {
                const int sy = std::clamp (iv - 1 + j, 0, srcHeight - 1);
                const std::uint32_t* row = src + static_cast<std::ptrdiff_t> (sy) * srcRowPixels;
                double rowAcc[4] = { 0, 0, 0, 0 };
                for (int i = 0; i < 4; ++i)
                {
                    const std::uint32_t px = row[std::clamp (iu - 1 + i, 0, srcWidth - 1)];
                    rowAcc[0] += wx[i] * static_cast<double> (px >> 24);
                    rowAcc[1] += wx[i] * static_cast<double> ((px >> 16) & 0xFF);
                    rowAcc[2] += wx[i] * static_cast<double> ((px >> 8) & 0xFF);
                    rowAcc[3] += wx[i] * static_cast<double> (px & 0xFF);
                }
                for (int k = 0; k < 4; ++k)
                    acc[k] += wy[j] * rowAcc[k];
            }

            // Negative weights can push sums outside the range. Alpha is settled first because it
            // is the upper limit for the premultiplied colours.
            const long a = std::clamp (std::lround (acc[0]), 0L, 255L);
            const long r = std::clamp (std::lround (acc[1]), 0L, a);
            const long g = std::clamp (std::lround (acc[2]), 0L, a);
            const long bl = std::clamp (std::lround (acc[3]), 0L, a);
            out[x] = static_cast<std::uint32_t> ((a << 24) | (r << 16) | (g << 8) | bl);
        }
    }
}

} // namespace gfx::detail
