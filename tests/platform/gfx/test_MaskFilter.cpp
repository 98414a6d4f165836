#include "tests/platform/gfx/GfxTestSupport.h"

#include "platform/gfx/MaskFilter.h"
#include "platform/gfx/Image.h"
#include "platform/gfx/detail/Blur.h"
#include "platform/gfx/detail/MaskCache.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>

using namespace gfx;
using namespace gfxtest;

namespace
{

TEST (BlurRadiusToSigma, Table)
{
    const float radii[] = { -3.0f, 0.0f, 0.5f, 0.75f, 1.0f, 2.0f, 3.0f, 5.0f, 6.0f, 7.0f, 10.0f };
    for (const float r : radii)
    {
        const long double expected = r > 0 ? 0.57735L * r + 0.5L : 0.0L;
        EXPECT_NEAR (blurRadiusToSigma (r), static_cast<double> (expected), 1e-6 * (1.0 + std::fabs (r)))
            << "radius " << r;
    }
}

TEST (MaskFilterBlur, SigmaNotAboveZeroDrawsUnblurred)
{
    for (const float sigma : { 0.0f, -1.0f, blurRadiusToSigma (0.0f), std::nanf ("") })
        EXPECT_EQ (MaskFilter::makeBlur (BlurStyle::normal, sigma), nullptr) << sigma;

    auto plain = makeSurface (40, 40), withNull = makeSurface (40, 40);
    Paint p (colors::black);
    p.setAntiAlias (true);
    plain->canvas()->drawCircle (20, 20, 9.3f, p);
    p.setMaskFilter (MaskFilter::makeBlur (BlurStyle::normal, 0.0f));
    withNull->canvas()->drawCircle (20, 20, 9.3f, p);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ (plain->pixel (x, y), withNull->pixel (x, y)) << x << "," << y;
}

struct Moments
{
    long double mass = 0, second = 0; // sum of alpha, sum of alpha * r^2 about the centre
};

Moments momentsOf (const Surface& s, long double cx, long double cy)
{
    Moments m;
    for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x)
        {
            const long double a = alphaAt (s, x, y) / 255.0L;
            const long double dx = x + 0.5L - cx, dy = y + 0.5L - cy;
            m.mass += a;
            m.second += a * (dx * dx + dy * dy);
        }
    return m;
}

// A blurred disc keeps its coverage, and its second moment about the
// centre grows by exactly what a 2-D Gaussian adds: 2 sigma^2 (variances of
// independent spreads add).
TEST (MaskFilterBlur, DiscKeepsCoverageAndSpreadsLikeAGaussian)
{
    struct Case
    {
        float sigma;
        float canvasScale;
        bool respectTransform;
        long double deviceSigma;
    };
    const Case cases[] = {
        { 1.5f, 1.0f, true, 1.5L },
        { blurRadiusToSigma (6.0f), 1.0f, true, 0.57735L * 6 + 0.5L },
        { blurRadiusToSigma (10.0f), 1.0f, false, 0.57735L * 10 + 0.5L },
        { 3.0f, 2.0f, true, 6.0L },  // local units scale with the canvas
        { 3.0f, 2.0f, false, 3.0L }, // device pixels do not
    };

    for (const auto& c : cases)
    {
        constexpr int size = 160;
        constexpr float cx = 80.0f, cy = 80.0f, radius = 15.0f;
        auto sharp = makeSurface (size, size), soft = makeSurface (size, size);
        for (auto* s : { sharp.get(), soft.get() })
        {
            s->canvas()->translate (cx, cy);
            s->canvas()->scale (c.canvasScale, c.canvasScale);
        }
        Paint p (colors::black);
        p.setAntiAlias (true);
        sharp->canvas()->drawCircle (0, 0, radius / c.canvasScale, p);
        p.setMaskFilter (MaskFilter::makeBlur (BlurStyle::normal, c.sigma, c.respectTransform));
        soft->canvas()->drawCircle (0, 0, radius / c.canvasScale, p);

        const Moments a = momentsOf (*sharp, cx, cy), b = momentsOf (*soft, cx, cy);
        EXPECT_NEAR (static_cast<double> (b.mass / a.mass), 1.0, 0.01) << "sigma " << c.sigma;

        const long double addedVariance = b.second / b.mass - a.second / a.mass;
        const long double expected = 2 * c.deviceSigma * c.deviceSigma;
        EXPECT_NEAR (static_cast<double> (addedVariance / expected), 1.0, 0.02) << "sigma " << c.sigma;
    }
}

// Across a long straight edge the blurred coverage follows the Gaussian's
// cumulative distribution.
TEST (MaskFilterBlur, EdgeProfileFollowsTheGaussian)
{
    constexpr float sigma = 4.0f;
    auto s = makeSurface (100, 20);
    Paint p (colors::black);
    p.setMaskFilter (MaskFilter::makeBlur (BlurStyle::normal, sigma));
    s->canvas()->drawRect (Rect::fromLTRB (50, -100, 200, 200), p);
    for (int x = 36; x < 64; ++x)
    {
        const long double expected = 255.0L * phi ((x + 0.5L - 50.0L) / sigma);
        EXPECT_NEAR (alphaAt (*s, x, 10), static_cast<double> (expected), 3.0) << "x " << x;
    }
}

} // namespace

// Rectangles' blurred masks are kept between draws on a thread and reused
// when a draw's key matches. A sequence of draws, each twice (the second
// reads a kept mask), interleaving draws that differ in one part of the key
// only (stroke width, join, position by a fifth of a pixel, matrix, clip,
// sigma, anti-aliasing, fill or stroke; the first four steps and the last
// two cover the same device pixels, so only the key tells them apart), and images drawn through a mask
// with and without the paint's alpha scaling the mask: every draw must give
// the bits of the same draw under a FullComputationScope, which renders and
// blurs every mask afresh.
struct KeptMaskStep
{
    Rect rect;
    float scale;
    float offset;      // a translation along x after the scale
    float strokeWidth; // 0 with fill: filled
    Paint::Join join;
    float sigma;
    bool antiAlias;
    Rect clip;
    int image; // 0: a drawn rectangle; 1: an image, opaque paint; 2: an image at alpha 0.6
};

const KeptMaskStep keptMaskSteps[] = {
    { Rect::fromLTRB (10, 12, 60, 40), 2.0f, 0.0f, 0.75f, Paint::Join::miter, 2.2f, true, Rect::fromWH (90, 70), 0 },
    { Rect::fromLTRB (10, 12, 60, 40), 2.0f, 0.0f, 1.0f, Paint::Join::miter, 2.2f, true, Rect::fromWH (90, 70), 0 },
    { Rect::fromLTRB (10, 12, 60, 40), 2.0f, 0.0f, 1.0f, Paint::Join::round, 2.2f, true, Rect::fromWH (90, 70), 0 },
    { Rect::fromLTRB (10.1f, 12, 60.1f, 40), 2.0f, 0.0f, 0.75f, Paint::Join::miter, 2.2f, true, Rect::fromWH (90, 70),
      0 },
    { Rect::fromLTRB (10, 12, 60, 40), 1.5f, 0.0f, 0.75f, Paint::Join::miter, 2.2f, true, Rect::fromWH (90, 70), 0 },
    { Rect::fromLTRB (10, 12, 60, 40), 2.0f, 0.0f, 0.75f, Paint::Join::miter, 2.2f, true, Rect::fromLTRB (0, 0, 40, 30),
      0 },
    { Rect::fromLTRB (10, 12, 60, 40), 2.0f, 0.0f, 0.75f, Paint::Join::miter, 4.0f, true, Rect::fromWH (90, 70), 0 },
    { Rect::fromLTRB (10, 12, 60, 40), 2.0f, 0.0f, 0.75f, Paint::Join::miter, 2.2f, false, Rect::fromWH (90, 70), 0 },
    { Rect::fromLTRB (10, 12, 60, 40), 2.0f, 0.0f, 0.0f, Paint::Join::miter, 2.2f, true, Rect::fromWH (90, 70), 0 },
    { Rect::fromLTRB (5, 6, 55, 36), 2.0f, 0.0f, 0.0f, Paint::Join::miter, 1.1f, true, Rect::fromWH (90, 70), 1 },
    { Rect::fromLTRB (5, 6, 55, 36), 2.0f, 0.0f, 0.0f, Paint::Join::miter, 1.1f, true, Rect::fromWH (90, 70), 2 },
    { Rect::fromLTRB (5, 6, 55, 36), 2.0f, 0.0f, 0.0f, Paint::Join::miter, 1.1f, true, Rect::fromWH (90, 70), 1 },
    { Rect::fromLTRB (10, 12, 60, 40), 2.0f, 0.1f, 0.75f, Paint::Join::miter, 2.2f, true, Rect::fromWH (90, 70), 0 },
    { Rect::fromLTRB (10, 12, 60, 40), 2.0f, 0.0f, 0.75f, Paint::Join::miter, 2.1f, true, Rect::fromWH (90, 70), 0 },
};

void drawKeptMaskStep (Canvas& canvas, const KeptMaskStep& step, const Image& image)
{
    canvas.save();
    canvas.scale (step.scale, step.scale);
    canvas.translate (step.offset, 0.0f);
    canvas.clipRect (step.clip);
    Paint p (colorARGB (0xC0, 0x20, 0x80, 0xE0));
    p.setAntiAlias (step.antiAlias);
    p.setMaskFilter (MaskFilter::makeBlur (BlurStyle::normal, step.sigma, true));
    if (step.image != 0)
    {
        if (step.image == 2) p.setAlphaf (0.6f);
        canvas.drawImageRect (image,
                              Rect::fromWH (static_cast<float> (image.width()), static_cast<float> (image.height())),
                              step.rect, SamplingOptions::linear(), &p);
    }
    else
    {
        if (step.strokeWidth > 0.0f)
        {
            p.setStyle (Paint::Style::stroke);
            p.setStrokeWidth (step.strokeWidth);
            p.setStrokeJoin (step.join);
        }
        canvas.drawRect (step.rect, p);
    }
    canvas.restore();
}

TEST (MaskFilterBlur, KeptRectangleMasksDrawAsTheFullComputation)
{
    // An image with a gradient of colour and alpha.
    auto source = makeSurface (24, 16);
    {
        Paint g (colorARGB (0xFF, 0xFF, 0x40, 0x00));
        source->canvas()->drawRect (Rect::fromLTRB (0, 0, 12, 16), g);
        g.setColor (colorARGB (0x80, 0x00, 0x40, 0xFF));
        source->canvas()->drawRect (Rect::fromLTRB (12, 0, 24, 16), g);
    }
    const auto image = source->makeImageSnapshot();
    ASSERT_NE (image, nullptr);

    auto kept = makeSurface (180, 140), full = makeSurface (180, 140);
    for (int round = 0; round < 2; ++round)
        for (std::size_t i = 0; i < std::size (keptMaskSteps); ++i)
        {
            SCOPED_TRACE (::testing::Message() << "round " << round << ", step " << i);
            const auto& step = keptMaskSteps[i];
            kept->canvas()->clear (colors::transparent);
            full->canvas()->clear (colors::transparent);
            drawKeptMaskStep (*kept->canvas(), step, *image);
            {
                const detail::FullComputationScope everyMask;
                drawKeptMaskStep (*full->canvas(), step, *image);
            }
            const long double coverage = totalCoverage (*full);
            ASSERT_GT (coverage, 10.0L);
            for (int y = 0; y < kept->height(); ++y)
                for (int x = 0; x < kept->width(); ++x)
                    ASSERT_EQ (kept->pixel (x, y), full->pixel (x, y)) << x << ", " << y;
        }
    // The draws went through kept masks (the scope keeps none).
    EXPECT_GT (detail::MaskCache::forThisThread().entryCount(), 0u);
}
