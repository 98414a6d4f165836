// Pixel probes on the compressor's normal pane as the preview renders it,
// in both styles and at both scales: a panel's colour at its centre (from
// the gradient the description gives), its shadow just outside it, and a
// label's ink inside the label's rectangle.

#include "tools/drawing/preview/DrawingPreview.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>

using Json = nlohmann::json;

namespace
{

Json readJson (const std::string& path)
{
    std::ifstream f (path);
    return Json::parse (f);
}

struct Rgb
{
    double r, g, b;
    double luminance() const { return 0.2126 * r + 0.7152 * g + 0.0722 * b; }
};

Rgb rgbOf (std::uint32_t argb)
{
    return { double ((argb >> 16) & 0xFF), double ((argb >> 8) & 0xFF), double (argb & 0xFF) };
}

const Json& itemTagged (const Json& list, const std::string& tag)
{
    for (const auto& item : list)
        if (item.value ("tag", "") == tag) return item;
    throw std::runtime_error ("no item tagged " + tag);
}

// The colour of a two-stop vertical gradient at y, interpolated in
// unpremultiplied 8-bit channels (the stops are opaque).
Rgb gradientAt (const Json& style, double y)
{
    const auto& stops = style.at ("fill").at (1);
    const double y0 = stops[0][1][1].get<double>(), y1 = stops[1][1][1].get<double>();
    const double t = std::clamp ((y - y0) / (y1 - y0), 0.0, 1.0);
    const Rgb a = rgbOf (stops[0][0].get<std::uint32_t>()), b = rgbOf (stops[1][0].get<std::uint32_t>());
    return { a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t };
}

class PreviewProbes : public ::testing::TestWithParam<std::tuple<int, float>>
{
protected:
    const std::string dir = std::string (OSTREL_SOURCE_DIR) + "/resources/drawing/0066/";
    const Json document = readJson (dir + "QWDrawing.json");
    const drawingpreview::Layout layout = drawingpreview::readLayout (readJson (dir + "layout.json"));

    int scheme() const { return std::get<0> (GetParam()); }
    float scale() const { return std::get<1> (GetParam()); }
    const char* style() const { return scheme() == 1 ? "dark" : "default"; }

    std::shared_ptr<gfx::Surface> render()
    {
        auto drawing = std::make_shared<juce::QWDrawingJSON> (document, juce::File());
        return drawingpreview::render (drawing, layout, drawingpreview::Pane::normal, scheme(), scale(),
                                       { 14, 44, 45 });
    }

    Rgb at (gfx::Surface& s, double x, double y) const
    {
        return rgbOf (s.pixel (int (x * scale()), int (y * scale())));
    }
};

} // namespace

TEST_P (PreviewProbes, PanelShadowAndLabel)
{
    auto surface = render();
    ASSERT_NE (surface, nullptr);
    ASSERT_EQ (surface->width(), int (946 * scale()));

    // The compressor panel (4, 4, 239 x 156): its own gradient at its
    // centre, clear of the title and the ratio field.
    const Json& panel = itemTagged (document.at ("bg"), "compressor").at (style());
    const double y = 80.0 + 0.5 / scale();
    const Rgb expected = gradientAt (panel, y), seen = at (*surface, 123.5, y);
    EXPECT_NEAR (seen.r, expected.r, 2.0);
    EXPECT_NEAR (seen.g, expected.g, 2.0);
    EXPECT_NEAR (seen.b, expected.b, 2.0);

    // Just left of it, where no other panel is near: the background there,
    // darkened by the panel's shadow.
    const Rgb background = gradientAt (itemTagged (document.at ("bg"), "panel").at (style()), y);
    EXPECT_LT (at (*surface, 2.0, y).luminance(), background.luminance() - 2.0);

    // The ratio field's label: somewhere inside its rectangle the ink (the
    // label's colour) covers most of a pixel over the field.
    const auto& label = document.at ("param-labels").at ("1").at ("en").at (0);
    const Rgb ink = rgbOf (label.at (style()).at ("fill").at (1).get<std::uint32_t>());
    const Rgb field =
        rgbOf (document.at ("param-bgs").at ("1").at (0).at (style()).at ("fill").at (1).get<std::uint32_t>());
    const auto& b = label.at ("bounds");
    const double x0 = 86 + b[0].get<double>(), y0 = 96 + b[1].get<double>();
    double best = 0;
    for (int py = int (y0 * scale()); py <= int ((y0 + b[3].get<double>()) * scale()); ++py)
        for (int px = int (x0 * scale()); px <= int ((x0 + b[2].get<double>()) * scale()); ++px)
        {
            const Rgb p = rgbOf (surface->pixel (px, py));
            best = std::max (best, (p.luminance() - field.luminance()) / (ink.luminance() - field.luminance()));
        }
    EXPECT_GT (best, 0.6);
    // Outside the label, left of it, only the field.
    EXPECT_NEAR (at (*surface, x0 - 2, y0 + 3).luminance(), field.luminance(), 2.0);
}

INSTANTIATE_TEST_SUITE_P (BothStylesBothScales, PreviewProbes,
                          ::testing::Combine (::testing::Values (0, 1), ::testing::Values (1.0f, 2.0f)));
