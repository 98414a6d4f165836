#include "platform/gfx/detail/Blur.h"
#include "platform/gfx/detail/BoxLanes.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>

#include <immintrin.h>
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
    laneSlot,
    laneResultSlot,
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

template <int Lanes>
float* boxLanes (float* in, float* out, int length, int pad, const std::array<BoxPass, 3>& passes, bool clamp)
{
    // The AVX build gives the same bits; it only runs twice the lanes per
    // instruction.
    static const bool avx = __builtin_cpu_supports ("avx");
    if constexpr (Lanes == 8)
        return avx ? boxLanes8AVX (in, out, length, pad, passes, clamp)
                   : boxLanesWith<8, SSELanes> (in, out, length, pad, passes, clamp);
    else
        return avx ? boxLanes16AVX (in, out, length, pad, passes, clamp)
                   : boxLanesWith<16, SSELanes> (in, out, length, pad, passes, clamp);
}

// Eight rows of single floats to eight interleaved lanes (toLanes) or back,
// four columns at a time through 4 x 4 transposes.
void transposeEightRows (float* rows, std::ptrdiff_t rowStride, float* lanes, int width, bool toLanes)
{
    int x = 0;
    for (; x + 4 <= width; x += 4)
        for (int half = 0; half < 2; ++half)
        {
            float* row = rows + 4 * half * rowStride + x;
            float* lane = lanes + static_cast<std::ptrdiff_t> (x) * 8 + 4 * half;
            if (toLanes)
            {
                __m128 r0 = _mm_loadu_ps (row), r1 = _mm_loadu_ps (row + rowStride);
                __m128 r2 = _mm_loadu_ps (row + 2 * rowStride), r3 = _mm_loadu_ps (row + 3 * rowStride);
                _MM_TRANSPOSE4_PS (r0, r1, r2, r3);
                _mm_storeu_ps (lane, r0), _mm_storeu_ps (lane + 8, r1);
                _mm_storeu_ps (lane + 16, r2), _mm_storeu_ps (lane + 24, r3);
            }
            else
            {
                __m128 c0 = _mm_loadu_ps (lane), c1 = _mm_loadu_ps (lane + 8);
                __m128 c2 = _mm_loadu_ps (lane + 16), c3 = _mm_loadu_ps (lane + 24);
                _MM_TRANSPOSE4_PS (c0, c1, c2, c3);
                _mm_storeu_ps (row, c0), _mm_storeu_ps (row + rowStride, c1);
                _mm_storeu_ps (row + 2 * rowStride, c2), _mm_storeu_ps (row + 3 * rowStride, c3);
            }
        }
    for (; x < width; ++x)
        for (int r = 0; r < 8; ++r)
        {
            float& sample = rows[r * rowStride + x];
            float& lane = lanes[static_cast<std::ptrdiff_t> (x) * 8 + r];
            if (toLanes)
                lane = sample;
            else
                sample = lane;
        }
}

// The passes along every row: eight lanes are eight rows of one channel, or
// two rows of four, interleaved into a buffer that stays in the first-level
// cache.
// The index of the first of the n floats at p that is not +0 (a -0 or any
// other value counts as content), or n when there is none.
std::ptrdiff_t firstContent (const float* p, std::ptrdiff_t n)
{
    const __m128i zero = _mm_setzero_si128();
    std::ptrdiff_t i = 0;
    for (; i + 4 <= n; i += 4)
        if (_mm_movemask_epi8 (_mm_cmpeq_epi32 (_mm_castps_si128 (_mm_loadu_ps (p + i)), zero)) != 0xFFFF) break;
    for (; i < n; ++i)
        if (std::bit_cast<std::uint32_t> (p[i]) != 0u) return i;
    return n;
}

// The passes along the rows, a group of rows (eight single floats or two
// pixels of four) at a time, from a margin before the group's first content
// on (see blurColumns below); a group of rows of zeros is left as it is.
// Unlike the columns, the rows run to their end: the rounding residues the
// passes leave after the content are the column passes' input, and leaving
// them out would move the columns' sums by a bit and, rarely, a rounded byte.
template <int C>
void blurRows (float* data, int width, int height, const std::array<BoxPass, 3>& passes, bool clamp)
{
    constexpr int lanes = 8;
    constexpr int rowsPerGroup = lanes / C;
    const int pad = passes[0].radius + 1;
    const int paddedWidth = width + 2 * pad;
    float* a = scratch (laneSlot, static_cast<std::size_t> (paddedWidth) * lanes);
    float* b = scratch (laneResultSlot, static_cast<std::size_t> (paddedWidth) * lanes);
    const std::ptrdiff_t rowFloats = static_cast<std::ptrdiff_t> (width) * C;

    const int margin = 6 * pad;
    for (int y0 = 0; y0 < height; y0 += rowsPerGroup)
    {
        const int rows = std::min (rowsPerGroup, height - y0);
        std::ptrdiff_t first = rowFloats;
        for (int r = 0; r < rows; ++r)
            first = std::min (first, firstContent (data + (y0 + r) * rowFloats, rowFloats));
        if (first == rowFloats) continue;
        const int left = std::max (0, static_cast<int> (first / C) - margin);
        const int span = width - left;
        float* groupStart = data + y0 * rowFloats + left * C;

        if (C == 1 && rows == rowsPerGroup)
        {
            transposeEightRows (groupStart, rowFloats, a + static_cast<std::ptrdiff_t> (pad) * lanes, span, true);
            float* result = boxLanes<lanes> (a, b, span, pad, passes, clamp);
            transposeEightRows (groupStart, rowFloats, result + static_cast<std::ptrdiff_t> (pad) * lanes, span, false);
            continue;
        }

        // Row by row, so each row is read in order.
        for (int r = 0; r < rowsPerGroup; ++r)
        {
            float* dst = a + static_cast<std::ptrdiff_t> (pad) * lanes + r * C;
            if (r >= rows)
            {
                for (int x = 0; x < span; ++x)
                    for (int c = 0; c < C; ++c)
                        dst[x * lanes + c] = 0.0f;
                continue;
            }
            const float* src = groupStart + r * rowFloats;
            for (int x = 0; x < span; ++x)
                if constexpr (C == 4)
                    _mm_storeu_ps (dst + x * lanes, _mm_loadu_ps (src + x * 4));
                else
                    for (int c = 0; c < C; ++c)
                        dst[x * lanes + c] = src[x * C + c];
        }

        const float* result = boxLanes<lanes> (a, b, span, pad, passes, clamp);

        for (int r = 0; r < rows; ++r)
        {
            const float* src = result + static_cast<std::ptrdiff_t> (pad) * lanes + r * C;
            float* dst = groupStart + r * rowFloats;
            for (int x = 0; x < span; ++x)
                if constexpr (C == 4)
                    _mm_storeu_ps (dst + x * 4, _mm_loadu_ps (src + x * lanes));
                else
                    for (int c = 0; c < C; ++c)
                        dst[x * C + c] = src[x * lanes + c];
        }
    }
}

// The three passes down `height` rows of `used` adjacent floats (at most
// sixteen) starting at `column`, through the scratch lanes a and b.
void blurColumnRange (float* column, int rowFloats, int height, int used, const std::array<BoxPass, 3>& passes,
                      bool clamp, float* a, float* b)
{
    constexpr int lanes = 16;
    const int pad = passes[0].radius + 1;
    for (int y = 0; y < height; ++y)
    {
        const float* src = column + static_cast<std::ptrdiff_t> (y) * rowFloats;
        float* dst = a + static_cast<std::ptrdiff_t> (pad + y) * lanes;
        if (used == lanes)
            for (int l = 0; l < lanes; l += 4)
                _mm_storeu_ps (dst + l, _mm_loadu_ps (src + l));
        else
            for (int l = 0; l < lanes; ++l)
                dst[l] = l < used ? src[l] : 0.0f;
    }

    const float* result = boxLanes<lanes> (a, b, height, pad, passes, clamp);

    for (int y = 0; y < height; ++y)
    {
        const float* src = result + static_cast<std::ptrdiff_t> (pad + y) * lanes;
        float* dst = column + static_cast<std::ptrdiff_t> (y) * rowFloats;
        if (used == lanes)
            for (int l = 0; l < lanes; l += 4)
                _mm_storeu_ps (dst + l, _mm_loadu_ps (src + l));
        else
            std::copy (src, src + used, dst);
    }
}

// The passes down every column, sixteen adjacent floats (one cache line) at
// a time. Sweeping whole rows instead, as a plain vertical pass does, streams
// the whole picture through memory three times; a picture at display scale 2
// does not fit the caches, and that traffic costs more than the arithmetic.
//
// Only the rows around a group's content are run through the passes. Above
// its first non-zero row the running sums hold exact zeros, so starting the
// passes further down, still in zeros, changes no bit of the rows below;
// below its last non-zero row the passes would only leave rounding residues
// of the sums (far below half a level), where the rows keep their zeros.
// The margin is twice the three passes' reach, so every pass's window and
// edge rule at the range's ends sees zeros only. A picture whose content is
// a thin line (the gain-reduction history) blurs a few dozen rows instead of
// all of them.
void blurColumns (float* data, int rowFloats, int height, const std::array<BoxPass, 3>& passes, bool clamp)
{
    constexpr int lanes = 16;
    const int pad = passes[0].radius + 1;
    const int margin = 6 * pad;
    float* a = scratch (laneSlot, static_cast<std::size_t> (height + 2 * pad) * lanes);
    float* b = scratch (laneResultSlot, static_cast<std::size_t> (height + 2 * pad) * lanes);

    for (int f0 = 0; f0 < rowFloats; f0 += lanes)
    {
        const int used = std::min (lanes, rowFloats - f0);
        const auto rowHasContent = [&] (int y) {
            return firstContent (data + static_cast<std::ptrdiff_t> (y) * rowFloats + f0, used) < used;
        };
        int first = 0;
        while (first < height && ! rowHasContent (first))
            ++first;
        if (first == height) continue;
        int last = height - 1;
        while (! rowHasContent (last))
            --last;
        const int top = std::max (0, first - margin);
        const int rowsRun = std::min (height, last + 1 + margin) - top;
        float* column = data + static_cast<std::ptrdiff_t> (top) * rowFloats + f0;
        blurColumnRange (column, rowFloats, rowsRun, used, passes, clamp, a, b);
    }
}

thread_local int fullComputationDepth = 0;

// Any of the n bytes at p is not 0.
bool anyByteSet (const std::uint8_t* p, std::size_t n)
{
    const __m128i zero = _mm_setzero_si128();
    std::size_t i = 0;
    for (; i + 64 <= n; i += 64)
    {
        const auto at = [p] (std::size_t k) { return _mm_loadu_si128 (reinterpret_cast<const __m128i*> (p + k)); };
        const __m128i any = _mm_or_si128 (_mm_or_si128 (at (i), at (i + 16)), _mm_or_si128 (at (i + 32), at (i + 48)));
        if (_mm_movemask_epi8 (_mm_cmpeq_epi8 (any, zero)) != 0xFFFF) return true;
    }
    for (; i + 16 <= n; i += 16)
        if (_mm_movemask_epi8 (_mm_cmpeq_epi8 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (p + i)), zero))
            != 0xFFFF)
            return true;
    for (; i < n; ++i)
        if (p[i] != 0) return true;
    return false;
}

// Rows [begin, end) of a byte plane.
struct RowSpan
{
    int begin = 0;
    int end = 0;
};

// The rows of a byte plane a blur has to convert and run through: from the
// first to the last row holding a byte other than 0, widened by the margin
// blurColumns keeps around a column group's content, the start moved down
// to a whole group of rows (eight single floats or two pixels of four), so
// the row passes group the rows as they do over the whole plane. Rows
// without content stay exact zeros through the row passes, so no column
// group's content starts or ends outside these rows, and blurColumns runs
// every group through the same rows, with the same edges, as over the whole
// plane: the result is the same bits, and the rows outside keep their 0.
// Empty when the plane holds nothing but 0 (it blurs to 0).
RowSpan rowsToBlur (const std::uint8_t* data, std::size_t rowBytes, std::ptrdiff_t stride, int height, double sigmaY)
{
    if (FullComputationScope::active()) return { 0, height };
    const auto rowSet = [&] (int y) { return anyByteSet (data + y * stride, rowBytes); };
    int first = 0;
    while (first < height && ! rowSet (first))
        ++first;
    if (first == height) return {};
    int last = height - 1;
    while (! rowSet (last))
        --last;
    const int margin = sigmaY > 0.0 ? 6 * (gaussianPasses (sigmaY)[0].radius + 1) : 0;
    constexpr int rowGroup = 8;
    return { std::max (0, first - margin) / rowGroup * rowGroup, std::min (height, last + 1 + margin) };
}

} // namespace

FullComputationScope::FullComputationScope() { ++fullComputationDepth; }
FullComputationScope::~FullComputationScope() { --fullComputationDepth; }
bool FullComputationScope::active() { return fullComputationDepth > 0; }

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

    if (sigmaY > 0.0) blurColumns (data, width * channels, height, gaussianPasses (sigmaY), clampEdges);
}

void blurAlpha8 (std::uint8_t* data, int width, int height, int rowBytes, double sigmaX, double sigmaY)
{
    if (data == nullptr || width <= 0 || height <= 0) return;
    const RowSpan rows = rowsToBlur (data, static_cast<std::size_t> (width), rowBytes, height, sigmaY);
    if (rows.begin >= rows.end) return;
    data += static_cast<std::ptrdiff_t> (rows.begin) * rowBytes;
    height = rows.end - rows.begin;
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
    const RowSpan rows =
        rowsToBlur (reinterpret_cast<const std::uint8_t*> (data), static_cast<std::size_t> (width) * 4u,
                    static_cast<std::ptrdiff_t> (rowPixels) * 4, height, sigmaY);
    if (rows.begin >= rows.end) return;
    data += static_cast<std::ptrdiff_t> (rows.begin) * rowPixels;
    height = rows.end - rows.begin;
    const std::size_t n = static_cast<std::size_t> (width) * static_cast<std::size_t> (height);
    float* plane = scratch (planeSlot, n * 4);

    // The channels keep their order in memory (alpha is the highest byte,
    // so the last of each pixel's four floats): the blur treats them alike,
    // and no shuffling is needed on the way in or out.
    const __m128i zero = _mm_setzero_si128();
    for (int y = 0; y < height; ++y)
    {
        const std::uint32_t* in = data + static_cast<std::ptrdiff_t> (y) * rowPixels;
        float* f = plane + static_cast<std::ptrdiff_t> (y) * width * 4;
        int x = 0;
        for (; x + 4 <= width; x += 4, f += 16)
        {
            const __m128i bytes = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (in + x));
            const __m128i lo = _mm_unpacklo_epi8 (bytes, zero), hi = _mm_unpackhi_epi8 (bytes, zero);
            _mm_storeu_ps (f, _mm_cvtepi32_ps (_mm_unpacklo_epi16 (lo, zero)));
            _mm_storeu_ps (f + 4, _mm_cvtepi32_ps (_mm_unpackhi_epi16 (lo, zero)));
            _mm_storeu_ps (f + 8, _mm_cvtepi32_ps (_mm_unpacklo_epi16 (hi, zero)));
            _mm_storeu_ps (f + 12, _mm_cvtepi32_ps (_mm_unpackhi_epi16 (hi, zero)));
        }
        for (; x < width; ++x, f += 4)
        {
            const __m128i words = _mm_unpacklo_epi8 (_mm_cvtsi32_si128 (static_cast<int> (in[x])), zero);
            _mm_storeu_ps (f, _mm_cvtepi32_ps (_mm_unpacklo_epi16 (words, zero)));
        }
    }

    blurPlane (plane, width, height, 4, sigmaX, sigmaY, clampEdges);

    // Rounds each channel to the nearest byte; premultiplied colour never
    // exceeds its alpha, so the colours are clamped to the rounded alpha.
    const __m128 lowest = _mm_setzero_ps(), highest = _mm_set1_ps (255.0f), half = _mm_set1_ps (0.5f);
    for (int y = 0; y < height; ++y)
    {
        std::uint32_t* out = data + static_cast<std::ptrdiff_t> (y) * rowPixels;
        const float* f = plane + static_cast<std::ptrdiff_t> (y) * width * 4;
        const auto pixel = [&] (const float* p) {
            const __m128 v = _mm_max_ps (_mm_loadu_ps (p), lowest);
            const __m128 alpha = _mm_shuffle_ps (v, v, _MM_SHUFFLE (3, 3, 3, 3));
            const __m128 limit = _mm_cvtepi32_ps (_mm_cvttps_epi32 (_mm_add_ps (_mm_min_ps (alpha, highest), half)));
            return _mm_cvttps_epi32 (_mm_add_ps (_mm_min_ps (v, limit), half));
        };
        int x = 0;
        for (; x + 4 <= width; x += 4, f += 16)
        {
            const __m128i first = _mm_packs_epi32 (pixel (f), pixel (f + 4));
            const __m128i second = _mm_packs_epi32 (pixel (f + 8), pixel (f + 12));
            _mm_storeu_si128 (reinterpret_cast<__m128i*> (out + x), _mm_packus_epi16 (first, second));
        }
        for (; x < width; ++x, f += 4)
        {
            const __m128i words = _mm_packs_epi32 (pixel (f), pixel (f));
            out[x] = static_cast<std::uint32_t> (_mm_cvtsi128_si32 (_mm_packus_epi16 (words, words)));
        }
    }
}

} // namespace gfx::detail
