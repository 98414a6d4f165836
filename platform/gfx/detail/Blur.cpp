#include "platform/gfx/detail/Blur.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <emmintrin.h>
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

// Working memory, kept per thread between calls: a frame blurs many
// pictures, and fresh multi-megabyte buffers cost more in page faults and
// zeroing than the blur itself. Contents are unspecified.
struct Scratch
{
    std::unique_ptr<float[]> data;
    std::size_t capacity = 0;

    float* get (std::size_t n)
    {
        if (n > capacity)
        {
            data.reset (new float[n]);
            capacity = n;
        }
        return data.get();
    }
};

enum ScratchSlot
{
    planeSlot,
    pingPongSlot,
    zeroRowSlot,
    rowSlot,
    columnSlot,
    columnSumSlot,
    gatherSlot,
    slotCount
};

float* scratch (ScratchSlot slot, std::size_t n)
{
    thread_local Scratch slots[slotCount];
    return slots[slot].get (n);
}

// Rounds a non-negative value to the nearest integer (halves up); far
// cheaper than lround in the conversion loops.
inline int roundNonNegative (float v) { return static_cast<int> (v + 0.5f); }

// The three box passes along every row. A running sum is a chain of
// dependent additions, so rows are processed eight lanes at a time (eight
// rows of one channel, or two rows of four): the lanes' sums are independent
// and the compiler runs them side by side. Each group of rows is interleaved
// into a buffer with k + 1 samples of margin on both sides.
template <int C>
void blurRows (float* data, int width, int height, const std::array<BoxPass, 3>& passes, bool clamp)
{
    constexpr int lanes = 8;
    constexpr int rowsPerGroup = lanes / C;
    const int pad = passes[0].radius + 1;
    const int paddedWidth = width + 2 * pad;
    float* a = scratch (rowSlot, static_cast<std::size_t> (paddedWidth) * lanes);
    float* b = scratch (columnSlot, static_cast<std::size_t> (paddedWidth) * lanes);
    const std::ptrdiff_t rowFloats = static_cast<std::ptrdiff_t> (width) * C;

    for (int y0 = 0; y0 < height; y0 += rowsPerGroup)
    {
        const int rows = std::min (rowsPerGroup, height - y0);
        for (int x = 0; x < width; ++x)
        {
            float* dst = a + static_cast<std::ptrdiff_t> (pad + x) * lanes;
            for (int r = 0; r < rowsPerGroup; ++r)
                for (int c = 0; c < C; ++c)
                    dst[r * C + c] = r < rows ? data[(y0 + r) * rowFloats + x * C + c] : 0.0f;
        }

        float* in = a;
        float* out = b;
        for (const BoxPass& p : passes)
        {
            const int k = p.radius;
            const float tail = static_cast<float> (p.tail), norm = static_cast<float> (p.norm);
            for (int j = 0; j < pad; ++j)
                for (int l = 0; l < lanes; ++l)
                {
                    in[j * lanes + l] = clamp ? in[pad * lanes + l] : 0.0f;
                    in[(pad + width + j) * lanes + l] = clamp ? in[(pad + width - 1) * lanes + l] : 0.0f;
                }

            // Eight lanes in two SSE registers (the baseline instruction set).
            __m128 sumLo = _mm_setzero_ps(), sumHi = _mm_setzero_ps();
            for (int j = pad - k; j <= pad + k; ++j)
            {
                sumLo = _mm_add_ps (sumLo, _mm_loadu_ps (in + j * lanes));
                sumHi = _mm_add_ps (sumHi, _mm_loadu_ps (in + j * lanes + 4));
            }
            const __m128 vTail = _mm_set1_ps (tail), vNorm = _mm_set1_ps (norm);
            const float* lead = in + (pad + k + 1) * lanes;   // enters the window next
            const float* trail = in + (pad - k) * lanes;      // leaves the window next
            const float* before = in + (pad - k - 1) * lanes; // the near tail tap
            float* o = out + pad * lanes;
            for (int i = 0; i < width; ++i)
            {
                const __m128 leadLo = _mm_loadu_ps (lead), leadHi = _mm_loadu_ps (lead + 4);
                const __m128 ends0 = _mm_add_ps (_mm_loadu_ps (before), leadLo);
                const __m128 ends1 = _mm_add_ps (_mm_loadu_ps (before + 4), leadHi);
                _mm_storeu_ps (o, _mm_mul_ps (_mm_add_ps (sumLo, _mm_mul_ps (vTail, ends0)), vNorm));
                _mm_storeu_ps (o + 4, _mm_mul_ps (_mm_add_ps (sumHi, _mm_mul_ps (vTail, ends1)), vNorm));
                sumLo = _mm_add_ps (sumLo, _mm_sub_ps (leadLo, _mm_loadu_ps (trail)));
                sumHi = _mm_add_ps (sumHi, _mm_sub_ps (leadHi, _mm_loadu_ps (trail + 4)));
                o += lanes, lead += lanes, trail += lanes, before += lanes;
            }
            std::swap (in, out);
        }

        for (int x = 0; x < width; ++x)
        {
            const float* src = in + static_cast<std::ptrdiff_t> (pad + x) * lanes;
            for (int r = 0; r < rows; ++r)
                for (int c = 0; c < C; ++c)
                    data[(y0 + r) * rowFloats + x * C + c] = src[r * C + c];
        }
    }
}

// One vertical box pass from src into dst over whole rows, so memory is
// read in order; `column` keeps the running sum of every sample of a row.
void boxColumns (const float* src, float* dst, int rowFloats, int height, const BoxPass& p, bool clamp,
                 const float* zeros)
{
    const int k = p.radius;
    const float tail = static_cast<float> (p.tail), norm = static_cast<float> (p.norm);
    float* sum = scratch (columnSumSlot, static_cast<std::size_t> (rowFloats));
    std::fill (sum, sum + rowFloats, 0.0f);

    auto row = [&] (int y) -> const float* {
        if (y < 0 || y >= height)
        {
            if (! clamp) return zeros;
            y = std::clamp (y, 0, height - 1);
        }
        return src + static_cast<std::ptrdiff_t> (y) * rowFloats;
    };

    for (int y = -k; y <= k; ++y)
    {
        const float* r = row (y);
        for (int i = 0; i < rowFloats; ++i)
            sum[i] += r[i];
    }

    const __m128 vTail = _mm_set1_ps (tail), vNorm = _mm_set1_ps (norm);
    for (int y = 0; y < height; ++y)
    {
        const float* above = row (y - k - 1);
        const float* below = row (y + k + 1);
        const float* leaving = row (y - k);
        float* out = dst + static_cast<std::ptrdiff_t> (y) * rowFloats;
        int i = 0;
        for (; i + 4 <= rowFloats; i += 4)
        {
            const __m128 sv = _mm_loadu_ps (sum + i), bv = _mm_loadu_ps (below + i);
            const __m128 ends = _mm_add_ps (_mm_loadu_ps (above + i), bv);
            _mm_storeu_ps (out + i, _mm_mul_ps (_mm_add_ps (sv, _mm_mul_ps (vTail, ends)), vNorm));
            _mm_storeu_ps (sum + i, _mm_add_ps (sv, _mm_sub_ps (bv, _mm_loadu_ps (leaving + i))));
        }
        for (; i < rowFloats; ++i)
        {
            out[i] = (sum[i] + tail * (above[i] + below[i])) * norm;
            sum[i] += below[i] - leaving[i];
        }
    }
}

} // namespace

void blurPlane (float* data, int width, int height, int channels, double sigmaX, double sigmaY, bool clampEdges)
{
    if (data == nullptr || width <= 0 || height <= 0) return;
    const std::size_t samples = static_cast<std::size_t> (width) * static_cast<std::size_t> (height);

    if (sigmaX > 0.0)
    {
        const auto passes = gaussianPasses (sigmaX);
        if (channels == 1)
            blurRows<1> (data, width, height, passes, clampEdges);
        else if (channels == 4)
            blurRows<4> (data, width, height, passes, clampEdges);
        else
            for (int c = 0; c < channels; ++c)
            {
                // Rare shapes: one channel at a time through a gathered plane.
                float* plane = scratch (gatherSlot, samples);
                for (std::size_t i = 0; i < samples; ++i)
                    plane[i] = data[i * static_cast<std::size_t> (channels) + static_cast<std::size_t> (c)];
                blurRows<1> (plane, width, height, passes, clampEdges);
                for (std::size_t i = 0; i < samples; ++i)
                    data[i * static_cast<std::size_t> (channels) + static_cast<std::size_t> (c)] = plane[i];
            }
    }

    if (sigmaY > 0.0)
    {
        const int rowFloats = width * channels;
        float* zeros = scratch (zeroRowSlot, static_cast<std::size_t> (rowFloats));
        std::fill (zeros, zeros + rowFloats, 0.0f);
        float* src = data;
        float* dst = scratch (pingPongSlot, samples * static_cast<std::size_t> (channels));
        for (const BoxPass& p : gaussianPasses (sigmaY))
        {
            boxColumns (src, dst, rowFloats, height, p, clampEdges, zeros);
            std::swap (src, dst);
        }
        if (src != data) std::copy (src, src + static_cast<std::ptrdiff_t> (rowFloats) * height, data);
    }
}

void blurAlpha8 (std::uint8_t* data, int width, int height, int rowBytes, double sigmaX, double sigmaY)
{
    if (data == nullptr || width <= 0 || height <= 0) return;
    float* plane = scratch (planeSlot, static_cast<std::size_t> (width) * static_cast<std::size_t> (height));
    for (int y = 0; y < height; ++y)
    {
        const std::uint8_t* in = data + static_cast<std::ptrdiff_t> (y) * rowBytes;
        float* out = plane + static_cast<std::ptrdiff_t> (y) * width;
        int x = 0;
        const __m128i zero = _mm_setzero_si128();
        for (; x + 16 <= width; x += 16)
        {
            const __m128i bytes = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (in + x));
            const __m128i lo = _mm_unpacklo_epi8 (bytes, zero), hi = _mm_unpackhi_epi8 (bytes, zero);
            _mm_storeu_ps (out + x, _mm_cvtepi32_ps (_mm_unpacklo_epi16 (lo, zero)));
            _mm_storeu_ps (out + x + 4, _mm_cvtepi32_ps (_mm_unpackhi_epi16 (lo, zero)));
            _mm_storeu_ps (out + x + 8, _mm_cvtepi32_ps (_mm_unpacklo_epi16 (hi, zero)));
            _mm_storeu_ps (out + x + 12, _mm_cvtepi32_ps (_mm_unpackhi_epi16 (hi, zero)));
        }
        for (; x < width; ++x)
            out[x] = in[x];
    }

    blurPlane (plane, width, height, 1, sigmaX, sigmaY, false);

    for (int y = 0; y < height; ++y)
    {
        const float* in = plane + static_cast<std::ptrdiff_t> (y) * width;
        std::uint8_t* out = data + static_cast<std::ptrdiff_t> (y) * rowBytes;
        int x = 0;
        const __m128 lo = _mm_setzero_ps(), hi = _mm_set1_ps (255.0f), half = _mm_set1_ps (0.5f);
        auto toInt = [&] (const float* f) {
            return _mm_cvttps_epi32 (_mm_add_ps (_mm_min_ps (_mm_max_ps (_mm_loadu_ps (f), lo), hi), half));
        };
        for (; x + 16 <= width; x += 16)
        {
            const __m128i a = _mm_packs_epi32 (toInt (in + x), toInt (in + x + 4));
            const __m128i b = _mm_packs_epi32 (toInt (in + x + 8), toInt (in + x + 12));
            _mm_storeu_si128 (reinterpret_cast<__m128i*> (out + x), _mm_packus_epi16 (a, b));
        }
        for (; x < width; ++x)
            out[x] = static_cast<std::uint8_t> (roundNonNegative (std::clamp (in[x], 0.0f, 255.0f)));
    }
}

void blurPremultiplied (std::uint32_t* data, int width, int height, int rowPixels, double sigmaX, double sigmaY,
                        bool clampEdges)
{
    if (data == nullptr || width <= 0 || height <= 0) return;
    const std::size_t n = static_cast<std::size_t> (width) * static_cast<std::size_t> (height);
    float* plane = scratch (planeSlot, n * 4);
    for (int y = 0; y < height; ++y)
    {
        const std::uint32_t* in = data + static_cast<std::ptrdiff_t> (y) * rowPixels;
        float* f = plane + static_cast<std::ptrdiff_t> (y) * width * 4;
        for (int x = 0; x < width; ++x, f += 4)
        {
            const std::uint32_t px = in[x];
            f[0] = static_cast<float> (px >> 24);
            f[1] = static_cast<float> ((px >> 16) & 0xFF);
            f[2] = static_cast<float> ((px >> 8) & 0xFF);
            f[3] = static_cast<float> (px & 0xFF);
        }
    }

    blurPlane (plane, width, height, 4, sigmaX, sigmaY, clampEdges);

    for (int y = 0; y < height; ++y)
    {
        std::uint32_t* out = data + static_cast<std::ptrdiff_t> (y) * rowPixels;
        const float* f = plane + static_cast<std::ptrdiff_t> (y) * width * 4;
        for (int x = 0; x < width; ++x, f += 4)
        {
            const int a = roundNonNegative (std::clamp (f[0], 0.0f, 255.0f));
            // Premultiplied colour never exceeds its alpha.
            const float limit = static_cast<float> (a);
            const int r = roundNonNegative (std::clamp (f[1], 0.0f, limit));
            const int g = roundNonNegative (std::clamp (f[2], 0.0f, limit));
            const int b = roundNonNegative (std::clamp (f[3], 0.0f, limit));
            out[x] = (static_cast<std::uint32_t> (a) << 24) | (static_cast<std::uint32_t> (std::min (r, a)) << 16)
                     | (static_cast<std::uint32_t> (std::min (g, a)) << 8)
                     | static_cast<std::uint32_t> (std::min (b, a));
        }
    }
}

} // namespace gfx::detail
