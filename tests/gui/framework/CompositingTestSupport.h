#pragma once

// Painters and pixel helpers of the compositing tests.

#include "tests/gui/support/QWKGLTestWindow.h"

#include "platform/gfx/Canvas.h"
#include "platform/gfx/Paint.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>

namespace compositing_test
{

// Fills what the component shows with one unpremultiplied ARGB colour and
// counts its paints (render thread).
struct FillPainter : public juce::QWKSkiaComponent::PainterBase
{
    explicit FillPainter (gfx::Color c) : colour (c) {}
    void paint (gfx::Canvas* canvas) override
    {
        ++paints;
        canvas->drawColor (colour, gfx::BlendMode::src);
    }
    gfx::Color colour;
    std::atomic<int> paints { 0 };
};

// The top half of the component in one colour, the bottom half in another:
// shows which way up a picture arrived.
struct BandsPainter : public juce::QWKSkiaComponent::PainterBase
{
    BandsPainter (gfx::Color topColour, gfx::Color bottomColour, float widthIn, float heightIn)
        : top (topColour), bottom (bottomColour), width (widthIn), height (heightIn)
    {}
    void paint (gfx::Canvas* canvas) override
    {
        canvas->drawRect (gfx::Rect::fromXYWH (0, 0, width, height / 2), gfx::Paint (top));
        canvas->drawRect (gfx::Rect::fromXYWH (0, height / 2, width, height / 2), gfx::Paint (bottom));
    }
    gfx::Color top, bottom;
    float width, height;
};

// A widget with a fill painter.
struct FilledWidget : public juce::QWKComponent
{
    explicit FilledWidget (gfx::Color c) : painter (std::make_shared<FillPainter> (c)) { setPainter (painter); }
    std::shared_ptr<FillPainter> painter;
};

// Premultiplied RGBA in 0..1.
struct Rgba
{
    long double r = 0, g = 0, b = 0, a = 0;
};

// An unpremultiplied ARGB colour, premultiplied the way an 8-bit surface
// stores it (each channel rounded to a byte).
inline Rgba premultiplied (gfx::Color c)
{
    const long double a = gfx::colorA (c) / 255.0L;
    const auto channel = [a] (unsigned v) { return std::round (v * a) / 255.0L; };
    return { channel (gfx::colorR (c)), channel (gfx::colorG (c)), channel (gfx::colorB (c)), a };
}

inline Rgba scaled (Rgba c, long double k) { return { c.r * k, c.g * k, c.b * k, c.a * k }; }

// Premultiplied source over destination.
inline Rgba over (Rgba src, Rgba dst)
{
    const long double k = 1.0L - src.a;
    return { src.r + dst.r * k, src.g + dst.g * k, src.b + dst.b * k, src.a + dst.a * k };
}

// The frame's clear colour.
inline Rgba clearColour() { return { 0.2L, 0.2L, 0.2L, 1.0L }; }

// Within one step of 8-bit rounding per blend (plus one for the texture
// filter's arithmetic).
inline ::testing::AssertionResult pixelNear (juce::PixelARGB actual, Rgba expected, int tolerance = 2)
{
    const auto byte = [] (long double v) { return static_cast<int> (std::lround (v * 255.0L)); };
    const int e[4] = { byte (expected.r), byte (expected.g), byte (expected.b), byte (expected.a) };
    const int a[4] = { actual.getRed(), actual.getGreen(), actual.getBlue(), actual.getAlpha() };
    for (int i = 0; i < 4; ++i)
        if (std::abs (e[i] - a[i]) > tolerance)
            return ::testing::AssertionFailure()
                   << "pixel (" << a[0] << ", " << a[1] << ", " << a[2] << ", " << a[3] << "), expected (" << e[0]
                   << ", " << e[1] << ", " << e[2] << ", " << e[3] << ")";
    return ::testing::AssertionSuccess();
}

} // namespace compositing_test
