// The hue-aware colour blend of the level meter, against colours worked out
// by hand on the hue circle.

#include "gui/sketch/SketchColour.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{

// Pins the level meter's colour blend and the conversions beneath it to colours known in advance.
// Both tests feed tables of cases to expectColour, which compares channel by channel and prints
// the case's label on failure. One test blends pairs of colours; the other turns hues straight
// into RGB, at the sector edges and off the circle, then converts one colour there and back.
struct BlendCase
{
    const char* what;
    float t;
    gfx::Color4f a, b, expected;
};

void expectColour (gfx::Color4f actual, gfx::Color4f expected, const char* what)
{
    EXPECT_NEAR (actual.r, expected.r, 1e-5f) << what;
    EXPECT_NEAR (actual.g, expected.g, 1e-5f) << what;
    EXPECT_NEAR (actual.b, expected.b, 1e-5f) << what;
    EXPECT_NEAR (actual.a, expected.a, 1e-5f) << what;
}

} // namespace

TEST (SketchColour, BlendGoesTheShortWayRoundTheHueCircle)
{
    const gfx::Color4f red { 1, 0, 0, 1 }, green { 0, 1, 0, 1 }, blue { 0, 0, 1, 1 };
    const gfx::Color4f grey { 0.5f, 0.5f, 0.5f, 1 }, black { 0, 0, 0, 1 }, white { 1, 1, 1, 1 };
    // Hue 350 and hue 10, both at full saturation and half lightness.
    const gfx::Color4f rose { 1, 0, 1.0f / 6.0f, 1 }, vermilion { 1, 1.0f / 6.0f, 0, 1 };
    // Rose at hue 350 and vermilion at hue 10 lie 20 degrees apart through 0, so a quarter of the
    // way is hue 355, whose blue is (360 - 355) / 60 = 1/12. Averaging the raw hue numbers would
    // give 180, cyan, at the midpoint.
    const BlendCase cases[] = {
        { "ends: t 0 gives a", 0.0f, red, blue, red },
        { "ends: t 1 gives b", 1.0f, red, blue, blue },
        { "red to green passes yellow (hue 60)", 0.5f, red, green, { 1, 1, 0, 1 } },
        { "red to blue passes magenta (hue 300, not 120)", 0.5f, red, blue, { 1, 0, 1, 1 } },
        { "blue to red the same way", 0.5f, blue, red, { 1, 0, 1, 1 } },
        { "across 0: hue 350 to hue 10 passes red", 0.5f, rose, vermilion, red },
        { "across 0 a quarter of the way: hue 355", 0.25f, rose, vermilion, { 1, 0, 1.0f / 12.0f, 1 } },
        { "a grey takes the colour's hue: saturation 0.5", 0.5f, grey, red, { 0.75f, 0.25f, 0.25f, 1 } },
        { "black to white is a grey", 0.5f, black, white, { 0.5f, 0.5f, 0.5f, 1 } },
        { "alpha is linear", 0.25f, { 1, 0, 0, 0.2f }, { 1, 0, 0, 1 }, { 1, 0, 0, 0.4f } },
    };
    for (const auto& c : cases)
        expectColour (mixColoursHSL (c.t, c.a, c.b), c.expected, c.what);
}

TEST (SketchColour, SixSectorsAndTheirEdges)
{
    const struct
    {
        float hue;
        gfx::Color4f expected;
    } cases[] = {
        { 0.0f, { 1, 0, 0, 1 } },   { 60.0f, { 1, 1, 0, 1 } },    { 120.0f, { 0, 1, 0, 1 } },
        { 180.0f, { 0, 1, 1, 1 } }, { 240.0f, { 0, 0, 1, 1 } },   { 300.0f, { 1, 0, 1, 1 } },
        { 360.0f, { 1, 0, 0, 1 } }, { 30.0f, { 1, 0.5f, 0, 1 } },
    };
    for (const auto& c : cases)
        expectColour (hslToRgb (c.hue, 1.0f, 0.5f), c.expected, std::to_string (c.hue).c_str());
    // Outside the circle: the grey l - c / 2 (here c = 0.5).
    for (const float hue : { -1.0f, 420.0f, std::numeric_limits<float>::quiet_NaN() })
        expectColour (hslToRgb (hue, 0.5f, 0.5f), { 0.25f, 0.25f, 0.25f, 1 }, std::to_string (hue).c_str());

    // Round trip through the conversion for an arbitrary colour.
    const auto hsl = rgbToHsl (0.2f, 0.7f, 0.4f);
    // The largest channel is 0.7 and the smallest 0.2, a spread of 0.5: hue 60 x (2 + (0.4 - 0.2)
    // / 0.5) = 144, lightness 0.9 / 2, saturation 0.5 / 0.9.
    EXPECT_NEAR (hsl.hue, 144.0f, 1e-4f);
    EXPECT_NEAR (hsl.lightness, 0.45f, 1e-6f);
    EXPECT_NEAR (hsl.saturation, 0.5f / 0.9f, 1e-6f);
    expectColour (hslToRgb (hsl.hue, hsl.saturation, hsl.lightness), { 0.2f, 0.7f, 0.4f, 1 }, "round trip");
    // Alpha goes in the top byte: 0.4 x 255 = 102 = 0x66. Green, 127.5, has to round up to 0x80.
    EXPECT_EQ (toARGB ({ 1.0f, 0.5f, 0.0f, 0.4f }), 0x66FF8000u);
}
