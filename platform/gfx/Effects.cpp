// Shaders, mask filters, image filters and colour filters: the immutable
// descriptions. The renderer (Canvas.cpp) turns them into pixels.

#include "platform/gfx/ColorFilter.h"
#include "platform/gfx/ImageFilter.h"
#include "platform/gfx/MaskFilter.h"
#include "platform/gfx/Shader.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace gfx
{

// ---------------------------------------------------------------- shaders

namespace
{

// Builds the stop list colorAt relies on: positions lie in 0..1 and never decrease. Without
// positions the stops are spread evenly, which divides by count - 1, so callers must have refused
// a count below 2. Given positions 0.5, 0.2, NaN, 2 become 0.5, 0.5, 0.5, 1.
std::vector<Shader::Stop> makeStops (const Color* colors, const float* positions, int count)
{
    std::vector<Shader::Stop> stops;
    stops.reserve (static_cast<std::size_t> (count));
    float previous = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        float p = positions != nullptr ? positions[i] : static_cast<float> (i) / static_cast<float> (count - 1);
        // std::clamp returns NaN unchanged, and it would then become the lower limit for the stops
        // after it.
        if (! std::isfinite (p)) p = previous;
        p = std::clamp (p, previous, 1.0f);
        stops.push_back ({ p, colors[i] });
        previous = p;
    }
    return stops;
}

// Mixes the unpremultiplied channels, alpha included. t must be in 0..1, because colorARGB keeps
// only the low eight bits of a result outside 0..255.
Color lerpUnpremul (Color a, Color b, float t)
{
    auto mix = [t] (unsigned x, unsigned y) {
        // y is made a float before the subtraction so that a falling channel works: 200 to 100 at
        // 0.25 is 200 - 25 = 175, where an unsigned difference would wrap.
        return static_cast<unsigned> (std::lround (static_cast<float> (x) + (static_cast<float> (y) - x) * t));
    };
    return colorARGB (mix (colorA (a), colorA (b)), mix (colorR (a), colorR (b)), mix (colorG (a), colorG (b)),
                      mix (colorB (a), colorB (b)));
}

} // namespace

// Returns null for input colorAt could not evaluate, such as a local matrix without an inverse.
// Equal end points are accepted; colorAt then takes t as 0 and gives the first stop's colour
// everywhere.
std::shared_ptr<const Shader> Shader::makeLinearGradient (Point p0, Point p1, const Color* colors,
                                                          const float* positions, int count, TileMode mode,
                                                          const Matrix& localMatrix)
{
    if (colors == nullptr || count < 2 || ! p0.isFinite() || ! p1.isFinite() || ! localMatrix.isInvertible())
        return nullptr;
    std::shared_ptr<Shader> s (new Shader());
    s->shaderKind = Kind::linear;
    s->p0 = p0, s->p1 = p1;
    s->tile = mode;
    s->stopList = makeStops (colors, positions, count);
    s->local = localMatrix;
    return s;
}

std::shared_ptr<const Shader> Shader::makeRadialGradient (Point centre, float radius, const Color* colors,
                                                          const float* positions, int count, TileMode mode,
                                                          const Matrix& localMatrix)
{
    // The radius is a divisor in colorAt, so it must be positive; writing the test as a negation
    // refuses NaN as well.
    if (colors == nullptr || count < 2 || ! centre.isFinite() || ! (radius > 0.0f) || ! std::isfinite (radius)
        || ! localMatrix.isInvertible())
        return nullptr;
    std::shared_ptr<Shader> s (new Shader());
    s->shaderKind = Kind::radial;
    s->p0 = centre;
    s->rad = radius;
    s->tile = mode;
    s->stopList = makeStops (colors, positions, count);
    s->local = localMatrix;
    return s;
}

// Decal is transparent outside the gradient's 0..1 range, so opaque stops are not enough there. In
// the other modes a mix of stops with alpha 255 keeps alpha 255.
bool Shader::isOpaque() const
{
    return tile != TileMode::decal
           && std::all_of (stopList.begin(), stopList.end(), [] (const Stop& s) { return colorA (s.color) == 255; });
}

// Takes p back through the inverse of the local matrix, reduces it to one number t along the
// gradient, folds t by the tile mode, then mixes the two stops around it. The inverse is computed
// on each call.
Color Shader::colorAt (Point p) const
{
    const Point q = local.inverted().map (p);
    double t;
    if (shaderKind == Kind::linear)
    {
        const double dx = p1.x - p0.x, dy = p1.y - p0.y, len2 = dx * dx + dy * dy;
        // Projects q on the line from p0 to p1: with p0 (0, 0), p1 (10, 0) and q (5, 3), t is 50 /
        // 100 = 0.5, and the distance from the line plays no part.
        t = len2 > 0 ? ((q.x - p0.x) * dx + (q.y - p0.y) * dy) / len2 : 0.0;
    }
    else
        t = std::hypot (q.x - p0.x, q.y - p0.y) / rad;

    switch (tile)
    {
        case TileMode::clamp: t = std::clamp (t, 0.0, 1.0); break;
        // floor rounds towards minus infinity, so negative t repeats in the same direction: -0.25
        // becomes 0.75.
        case TileMode::repeat: t -= std::floor (t); break;
        case TileMode::mirror:
        {
            // The pattern has period 2 and is symmetric about 0: 1.25 folds to 0.75, and both 2.25
            // and -0.25 give 0.25.
            const double m = std::fmod (std::fabs (t), 2.0);
            t = m > 1.0 ? 2.0 - m : m;
            break;
        }
        case TileMode::decal:
            if (t < 0.0 || t > 1.0) return colors::transparent;
            break;
    }

    const auto& s = stopList;
    // The end colours extend to 0 and 1 when the stops do not reach them. Past these two returns t
    // lies between the first and last positions, so stop i + 1 below exists.
    if (t <= s.front().position) return s.front().color;
    if (t >= s.back().position) return s.back().color;
    // The last stop at or before t; equal positions make a hard step.
    std::size_t i = 0;
    // With stops at 0, 0.5, 0.5, 1 and t = 0.5 the loop ends at i = 2, so the second of the equal
    // stops supplies the colour.
    while (i + 1 < s.size() && s[i + 1].position <= t)
        ++i;
    const float span = s[i + 1].position - s[i].position;
    const float f = span > 0 ? static_cast<float> ((t - s[i].position) / span) : 1.0f;
    return lerpUnpremul (s[i].color, s[i + 1].color, f);
}

// ---------------------------------------------------------- mask filters

float blurRadiusToSigma (float radius) { return radius > 0.0f ? 0.57735f * radius + 0.5f : 0.0f; }

// Null stands for no blur: a zero, negative, NaN or infinite sigma gives it, and so does the 0
// that blurRadiusToSigma returns for a radius of 0 or less.
std::shared_ptr<const MaskFilter> MaskFilter::makeBlur (BlurStyle style, float sigma, bool respectTransform)
{
    if (! (sigma > 0.0f) || ! std::isfinite (sigma)) return nullptr;
    std::shared_ptr<MaskFilter> f (new MaskFilter());
    f->blurStyle = style;
    f->blurSigma = sigma;
    f->respectCTM = respectTransform;
    return f;
}

// --------------------------------------------------------- image filters

std::shared_ptr<const ImageFilter> ImageFilter::makeBlur (float sigmaX, float sigmaY, TileMode mode,
                                                          std::shared_ptr<const ImageFilter> input)
{
    // Unlike the mask blur, a zero or negative sigma still yields a filter, with that axis stored
    // as 0, so the input filter stays in the chain. Only non-finite values give null.
    if (! std::isfinite (sigmaX) || ! std::isfinite (sigmaY)) return nullptr;
    std::shared_ptr<ImageFilter> f (new ImageFilter());
    f->filterKind = Kind::blur;
    f->sx = std::max (0.0f, sigmaX);
    f->sy = std::max (0.0f, sigmaY);
    f->tile = mode;
    f->inputFilter = std::move (input);
    return f;
}

std::shared_ptr<const ImageFilter> ImageFilter::makeDropShadow (float dx, float dy, float sigmaX, float sigmaY,
                                                                Color color, std::shared_ptr<const ImageFilter> input)
{
    if (! std::isfinite (dx) || ! std::isfinite (dy) || ! std::isfinite (sigmaX) || ! std::isfinite (sigmaY))
        return nullptr;
    std::shared_ptr<ImageFilter> f (new ImageFilter());
    f->filterKind = Kind::dropShadow;
    f->offsetX = dx, f->offsetY = dy;
    f->sx = std::max (0.0f, sigmaX);
    f->sy = std::max (0.0f, sigmaY);
    f->shadowColor = color;
    // The caller has no say in the tile mode of a shadow; it is fixed to decal.
    f->tile = TileMode::decal;
    f->inputFilter = std::move (input);
    return f;
}

// --------------------------------------------------------- colour filters

namespace
{

class TableFilter final : public ColorFilter
{
public:
    explicit TableFilter (const std::array<std::uint8_t, 256>& t) : table (t) {}

    Color4f filter (Color4f c) const override
    {
        auto map = [this] (float v) { return static_cast<float> (table[unitToByte (v)]) / 255.0f; };
        return { map (c.r), map (c.g), map (c.b), map (c.a) };
    }

private:
    std::array<std::uint8_t, 256> table;
};

class MatrixFilter final : public ColorFilter
{
public:
    explicit MatrixFilter (const std::array<float, 20>& m) : matrix (m) {}

    Color4f filter (Color4f c) const override
    {
        const auto& m = matrix;
        auto row = [&] (int r) {
            // Row r starts at entry 5 * r, so alpha's row is entries 15 to 19. All rows read the
            // original c, never a channel already filtered.
            const float* k = &m[static_cast<std::size_t> (r * 5)];
            const float v = k[0] * c.r + k[1] * c.g + k[2] * c.b + k[3] * c.a + k[4];
            // Clamp would let NaN through, so non-finite sums are replaced first; an infinite sum
            // therefore gives 0, not 1.
            return std::isfinite (v) ? std::clamp (v, 0.0f, 1.0f) : 0.0f;
        };
        return { row (0), row (1), row (2), row (3) };
    }

private:
    std::array<float, 20> matrix;
};

// Both operands must be non-null, which makeComposed ensures. The colour passes between them as
// floats, without rounding to bytes.
class ComposedFilter final : public ColorFilter
{
public:
    ComposedFilter (std::shared_ptr<const ColorFilter> o, std::shared_ptr<const ColorFilter> i)
        : outer (std::move (o)), inner (std::move (i))
    {}

    Color4f filter (Color4f c) const override { return outer->filter (inner->filter (c)); }

private:
    std::shared_ptr<const ColorFilter> outer, inner;
};

} // namespace

std::shared_ptr<const ColorFilter> ColorFilter::makeTable (const std::array<std::uint8_t, 256>& table)
{
    return std::make_shared<TableFilter> (table);
}

std::shared_ptr<const ColorFilter> ColorFilter::makeMatrix (const std::array<float, 20>& rowMajor)
{
    return std::make_shared<MatrixFilter> (rowMajor);
}

std::shared_ptr<const ColorFilter> ColorFilter::makeComposed (std::shared_ptr<const ColorFilter> outer,
                                                              std::shared_ptr<const ColorFilter> inner)
{
    // Two null operands give null, since inner is returned as it is.
    if (! outer) return inner;
    if (! inner) return outer;
    return std::make_shared<ComposedFilter> (std::move (outer), std::move (inner));
}

Color ColorFilter::filterColor (Color c) const { return filter (Color4f::fromColor (c)).toColor(); }

// A single row: with height 1 the row distance is multiplied by 0 only.
void ColorFilter::filterPremultipliedPixels (std::uint32_t* pixels, int count) const
{
    filterPremultipliedPixels (pixels, count, 1, count);
}

void ColorFilter::filterPremultipliedPixels (std::uint32_t* pixels, int width, int height, int rowPixels) const
{
    // Runs of equal pixels are common (flat areas, transparent margins), and
    // so are a few thousand distinct values over a large area (a blurred
    // one-colour shape, scaled up): the last result and a cache of earlier
    // ones, kept over the whole area, spare the per-pixel filter, which costs
    // far more than a lookup. Slots hold garbage until their bit is set.
    constexpr int slotBits = 11;
    // Direct-mapped cache of 2048 entries, 16 KiB on the stack. Only the bit set is cleared at the
    // start, 256 bytes.
    std::uint32_t ins[1 << slotBits], outs[1 << slotBits];
    std::uint64_t filled[(1 << slotBits) / 64] = {};
    // Seeds the last result for pixel 0, which the loop would otherwise skip without computing. It
    // must go through the filter, since a filter can turn transparent into a visible colour.
    std::uint32_t lastIn = 0, lastOut = premultiply (filterColor (0));
    for (int y = 0; y < height; ++y)
    {
        std::uint32_t* row = pixels + static_cast<std::ptrdiff_t> (y) * rowPixels;
        for (int x = 0; x < width; ++x)
        {
            const std::uint32_t px = row[x];
            if (px != lastIn)
            {
                lastIn = px;
                // The top 11 bits of the product choose the slot, 0 to 2047. Pixel 1 lands in slot
                // 1265, whose bit is number 49 of word 19.
                const std::uint32_t slot = (px * 0x9E3779B1u) >> (32 - slotBits);
                const std::uint64_t bit = std::uint64_t { 1 } << (slot % 64);
                // The bit is tested before ins is read, as an unfilled slot is uninitialised.
                // Another pixel hashing to the same slot simply replaces the entry.
                if ((filled[slot / 64] & bit) == 0 || ins[slot] != px)
                {
                    ins[slot] = px;
                    outs[slot] = premultiply (filterColor (unpremultiply (px)));
                    filled[slot / 64] |= bit;
                }
                lastOut = outs[slot];
            }
            row[x] = lastOut;
        }
    }
}

} // namespace gfx
