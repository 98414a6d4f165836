// Legibility of a product's editor as it is drawn on screen: the editor at
// window sizes 80 % (the smallest the size menu offers), 100 %, 179 % and
// 200 %, in the light and the dark scheme,
// with the advanced pane closed and open on each of its pages, read back
// from the window. In every picture:
//   - every text of the artwork and every value plate lies on one of the
//     editor's surfaces (a panel, a live view or its plate, the sidebar
//     column, the toolbar band) and overlaps no other text;
//   - every text of the artwork and of the needle meter (its scale labels
//     and unit caption) stands at least 4 px high on screen (its outline's
//     height: the cap height of capitals and figures), at 80 % too;
//   - two texts side by side, and a text and the line along a live view's
//     edge, keep a whole pixel row (or column) of ground between them;
//   - the needle meter's scale labels and its unit caption read at 4.5:1 or
//     more at every size;
//   - the other meters' scale numbers, captions and readouts (the
//     gain-reduction history's dB scale, the readouts' numbers and units,
//     the filter grid's labels) read at 3:1 or more: their colour against
//     every ground around them at every size, their pixels at 200 %; and
//     they are drawn whole and alone at every size: a unit inside their
//     view's edges, their ink reaching the ends of their boxes, only their
//     own colour over their ground in them and ground in a unit around
//     them (a glyph cut off at the view's edge, or covered, fails);
//   - every control's value area lies on the surfaces too (a control
//     crossing a panel's edge shows as one that does not);
//   - text reads at 4.5:1 or more and icon glyphs at 3:1 or more (WCAG 2
//     contrast) against the pixels actually drawn behind them: the ground
//     is the colour most of the text's rectangle shows, the ink the pixel
//     farthest from it;
//   - a field's name reads at 4.5:1 or more in its own colour against
//     every ground around it (the field's box, and the panel beside it when
//     it sits on the box's edge), at every size;
//   - a control's name keeps a unit clear of the value it names (the number
//     a field draws, read from the frame; the choice a menu shows), and a
//     caption on a field's top edge a whole pixel row clear of its number;
//   - a number field's value reads whole: nothing of it cut off at its
//     value area's sides, its unit (drawn fainter) at 3:1 or more, and so
//     does the value of a dimmed (inactive) field;
//   - no line (a border, a live view's grid line) runs through a text;
//   - a text beside a live view keeps a unit clear of the view's bezel;
//   - every control on screen carries a visible name.
// The same with VU Meter Mode on "OUT" (80, 100 and 200 %, pane closed),
// the one choice that shows the VU Meter Ref Level field. And the Advanced
// Controls button's tooltip, shown as the pointer rests on the button, lies
// inside the window.
// Where the texts lie comes from the drawing description the editor draws
// (resources/drawing/<product>) and, for the sliders' value plates and the
// live views' texts, from the sliders and the views themselves; the
// pixels are the editor's own frame. One
// executable per product, each with its own product's embedded artwork.

#include "tests/editor/EditorRig.h"
#include "tests/editor/FrameClock.h"
#include "tests/editor/UserInput.h"

#include "gui/controls/QWKSlider.h"
#include "gui/sketch/SketchTexts.h"
#include "gui/views/QWKProductSketch.h"
#include "params/ParameterConversions.h"
#include "tools/screenshots/FrameCapture.h"

#include OSTREL_PRODUCT_EDITOR_HEADER
#include OSTREL_PRODUCT_HEADER

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

using namespace juce;
using editor_test::EditorRig;
using frame_capture::drawFrame;
using Json = nlohmann::json;

namespace
{

// ---- Geometry ------------------------------------------------------------------------

struct Box
{
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    float width() const { return x1 - x0; }
    float height() const { return y1 - y0; }
    bool empty() const { return ! (x1 > x0 && y1 > y0); }
    Box moved (float dx, float dy) const { return { x0 + dx, y0 + dy, x1 + dx, y1 + dy }; }
    Box intersection (const Box& o) const
    {
        return { std::max (x0, o.x0), std::max (y0, o.y0), std::min (x1, o.x1), std::min (y1, o.y1) };
    }
    bool contains (const Box& o, float slack = 0.5f) const
    {
        return o.x0 >= x0 - slack && o.y0 >= y0 - slack && o.x1 <= x1 + slack && o.y1 <= y1 + slack;
    }
    static Box xywh (float x, float y, float w, float h) { return { x, y, x + w, y + h }; }
    static Box of (const Json& r)
    {
        return xywh (r[0].get<float>(), r[1].get<float>(), r[2].get<float>(), r[3].get<float>());
    }
};

std::string describe (const Box& b)
{
    std::ostringstream s;
    s << "(" << b.x0 << ", " << b.y0 << ") - (" << b.x1 << ", " << b.y1 << ")";
    return s.str();
}

// Every point of the rectangle (sampled each half unit, edges pulled in
// by half a unit) lies on one of the surfaces.
bool onSurfaces (const Box& b, const std::vector<Box>& surfaces)
{
    const Box inner { b.x0 + 0.5f, b.y0 + 0.5f, std::max (b.x0 + 0.5f, b.x1 - 0.5f),
                      std::max (b.y0 + 0.5f, b.y1 - 0.5f) };
    for (float y = inner.y0;; y = std::min (y + 0.5f, inner.y1))
    {
        for (float x = inner.x0;; x = std::min (x + 0.5f, inner.x1))
        {
            const bool covered = std::any_of (surfaces.begin(), surfaces.end(), [&] (const Box& s) {
                return x >= s.x0 && x <= s.x1 && y >= s.y0 && y <= s.y1;
            });
            if (! covered) return false;
            if (x >= inner.x1) break;
        }
        if (y >= inner.y1) break;
    }
    return true;
}

// The rectangle holding every point of a drawing item's path (a curve
// stays inside its control points).
Box pathBox (const Json& item)
{
    Box b { 1e9f, 1e9f, -1e9f, -1e9f };
    for (const auto& p : item.at ("sk_pts"))
    {
        const float x = p[0].get<float>(), y = p[1].get<float>();
        b = { std::min (b.x0, x), std::min (b.y0, y), std::max (b.x1, x), std::max (b.y1, y) };
    }
    return b;
}

// ---- Contrast ------------------------------------------------------------------------

double channel (std::uint8_t v)
{
    const double c = v / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow ((c + 0.055) / 1.055, 2.4);
}

double luminance (const std::uint8_t* rgb)
{
    return 0.2126 * channel (rgb[0]) + 0.7152 * channel (rgb[1]) + 0.0722 * channel (rgb[2]);
}

double contrastOf (double a, double b) { return (std::max (a, b) + 0.05) / (std::min (a, b) + 0.05); }

// The contrast of a colour (ARGB, drawn with its alpha) over a ground (RGB).
double inkContrast (std::uint32_t argb, std::uint32_t ground)
{
    const double a = (double) (argb >> 24) / 255.0;
    std::uint8_t ink[3], under[3];
    for (int k = 0; k < 3; ++k)
    {
        const int shift = 16 - 8 * k;
        under[k] = (std::uint8_t) (ground >> shift);
        ink[k] = (std::uint8_t) std::lround (a * (double) ((argb >> shift) & 0xff) + (1.0 - a) * (double) under[k]);
    }
    return contrastOf (luminance (ink), luminance (under));
}

// A pixel's colour as a key for counting.
std::uint32_t colourKey (const std::uint8_t* p)
{
    return ((std::uint32_t) p[0] << 16) | ((std::uint32_t) p[1] << 8) | p[2];
}

// Pixel counts by colour: the contrast of the colour farthest from the
// ground (the colour most pixels show) against it; `none` without pixels.
double strongestInk (const std::map<std::uint32_t, int>& counts, double none)
{
    if (counts.empty()) return none;
    const auto ground = std::max_element (counts.begin(), counts.end(), [] (const auto& a, const auto& c) {
                            return a.second < c.second;
                        })->first;
    const auto luminanceOf = [] (std::uint32_t key) {
        const std::uint8_t c[3] { (std::uint8_t) (key >> 16), (std::uint8_t) (key >> 8), (std::uint8_t) key };
        return luminance (c);
    };
    const double lg = luminanceOf (ground);
    double most = 1.0;
    for (const auto& [colour, count] : counts)
        most = std::max (most, contrastOf (lg, luminanceOf (colour)));
    return most;
}

// ---- The frame -------------------------------------------------------------------------

// The window's frame, read back, and the contrast of what it shows.
struct Frame : frame_capture::FrameCapture
{
    // The contrast of what is drawn in the rectangle (editor units, scale
    // s): the ground is the colour most of its pixels show, the ink the
    // pixel whose contrast with the ground is highest.
    double contrast (const Box& b, float s) const
    {
        const int x0 = std::max (0, (int) std::floor (b.x0 * s)), y0 = std::max (0, (int) std::floor (b.y0 * s));
        const int x1 = std::min (width, (int) std::ceil (b.x1 * s)), y1 = std::min (height, (int) std::ceil (b.y1 * s));
        std::map<std::uint32_t, int> counts;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
            {
                ++counts[colourKey (at (x, y))];
            }
        return strongestInk (counts, 0.0);
    }

    // A line drawn across the rectangle (editor units, scale s): a row of
    // its pixels that differs from the ground all the way across and goes
    // on past both ends as a thin line (the ground on either side of it
    // there), or such a column. A glyph's stroke never does all that:
    // letters leave gaps between them, a stem ends where the text does, and
    // the edge between two surfaces is no thin line. Empty when there is
    // none, else where the line runs.
    std::string lineAcross (const Box& b, float s) const
    {
        const int x0 = std::max (2, (int) std::floor (b.x0 * s)), y0 = std::max (2, (int) std::floor (b.y0 * s));
        const int x1 = std::min (width - 2, (int) std::ceil (b.x1 * s)),
                  y1 = std::min (height - 2, (int) std::ceil (b.y1 * s));
        if (x1 - x0 < 2 || y1 - y0 < 2) return {};
        const auto g = groundOf (x0, y0, x1, y1);
        const double lg = luminance (g.data());
        const auto marked = [&] (int x, int y) { return contrastOf (lg, luminance (at (x, y))) >= 1.15; };
        const auto thinRow = [&] (int x, int y) {
            return marked (x, y) && y >= 3 && y + 3 < height && ! marked (x, y - 3) && ! marked (x, y + 3);
        };
        const auto thinColumn = [&] (int x, int y) {
            return marked (x, y) && x >= 3 && x + 3 < width && ! marked (x - 3, y) && ! marked (x + 3, y);
        };
        for (int y = y0; y < y1; ++y)
        {
            bool all = thinRow (x0 - 2, y) && marked (x0 - 1, y) && marked (x1, y) && thinRow (x1 + 1, y);
            for (int x = x0; all && x < x1; ++x)
                all = marked (x, y);
            if (all) return "a row at y = " + std::to_string ((double) y / s);
        }
        for (int x = x0; x < x1; ++x)
        {
            bool all = thinColumn (x, y0 - 2) && marked (x, y0 - 1) && marked (x, y1) && thinColumn (x, y1 + 1);
            for (int y = y0; all && y < y1; ++y)
                all = marked (x, y);
            if (all) return "a column at x = " + std::to_string ((double) x / s);
        }
        return {};
    }

    // The weakest glyph of what is drawn in the rectangle (editor units,
    // scale s): the pixel columns that differ from the ground form runs, one
    // per glyph (or per glyphs drawn touching); each run reads at the
    // contrast of its pixel farthest from the ground. A number's unit, drawn
    // fainter than its digits, is such a run.
    double weakestGlyph (const Box& b, float s, const std::vector<Box>& masked) const
    {
        const int x0 = std::max (0, (int) std::floor (b.x0 * s)), y0 = std::max (0, (int) std::floor (b.y0 * s));
        const int x1 = std::min (width, (int) std::ceil (b.x1 * s)), y1 = std::min (height, (int) std::ceil (b.y1 * s));
        if (x1 <= x0 || y1 <= y0) return 0.0;
        const double lg = luminance (groundOf (x0, y0, x1, y1).data());
        double weakest = 1e9, run = 0.0;
        for (int x = x0; x <= x1; ++x)
        {
            double column = 1.0;
            for (int y = y0; x < x1 && y < y1; ++y)
            {
                const float ux = ((float) x + 0.5f) / s, uy = ((float) y + 0.5f) / s;
                const bool hidden = std::any_of (masked.begin(), masked.end(), [&] (const Box& name) {
                    return ux >= name.x0 && ux <= name.x1 && uy >= name.y0 && uy <= name.y1;
                });
                if (! hidden) column = std::max (column, contrastOf (lg, luminance (at (x, y))));
            }
            if (column >= 1.5)
                run = std::max (run, column);
            else if (run > 0.0)
            {
                weakest = std::min (weakest, run);
                run = 0.0;
            }
        }
        return weakest == 1e9 ? 0.0 : weakest;
    }

    // Ink at the sides of a number field's value area (editor units, scale
    // s), where the field cuts off what does not fit: a pixel whose centre
    // lies within 1.25 units (a pixel at 80 %) of the area's left or right
    // edge, a unit or more from its top and bottom (the box's rounded
    // corners), outside the masked boxes, differing from the area's ground
    // by 1.5:1. A value that fits keeps two units inside the area (its
    // anti-aliased edge reaches half a pixel further, at most 0.63 units at
    // 80 %), so these pixels stay clear; a value cut off shows its glyphs up
    // to the edge. Empty when they are clear, else where the ink is.
    std::string inkAtSides (const Box& area, float s, const std::vector<Box>& masked) const
    {
        const int x0 = std::max (0, (int) std::floor (area.x0 * s)), y0 = std::max (0, (int) std::floor (area.y0 * s));
        const int x1 = std::min (width, (int) std::ceil (area.x1 * s)),
                  y1 = std::min (height, (int) std::ceil (area.y1 * s));
        if (x1 <= x0 || y1 <= y0) return {};
        const double lg = luminance (groundOf (x0, y0, x1, y1).data());
        constexpr float band = 1.25f;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
            {
                const float ux = ((float) x + 0.5f) / s, uy = ((float) y + 0.5f) / s;
                const bool side = (ux >= area.x0 && ux <= area.x0 + band) || (ux <= area.x1 && ux >= area.x1 - band);
                if (! side || uy < area.y0 + 1.0f || uy > area.y1 - 1.0f) continue;
                const bool hidden = std::any_of (masked.begin(), masked.end(), [&] (const Box& mask) {
                    return ux >= mask.x0 && ux <= mask.x1 && uy >= mask.y0 && uy <= mask.y1;
                });
                if (! hidden && contrastOf (lg, luminance (at (x, y))) >= 1.5)
                    return "ink at (" + std::to_string (ux) + ", " + std::to_string (uy) + ")";
            }
        return {};
    }

    // The strongest ink of what is drawn in the rectangle (editor units,
    // scale s) outside the hole: the contrast, against the colour most of
    // those pixels show, of the pixel farthest from it (1 when nothing is
    // drawn there, or every pixel lies in the hole).
    double inkOutside (const Box& b, float s, const Box& hole) const
    {
        std::map<std::uint32_t, int> counts;
        for (int y = std::max (0, (int) std::floor (b.y0 * s)); y < std::min (height, (int) std::ceil (b.y1 * s)); ++y)
            for (int x = std::max (0, (int) std::floor (b.x0 * s)); x < std::min (width, (int) std::ceil (b.x1 * s));
                 ++x)
            {
                const float ux = ((float) x + 0.5f) / s, uy = ((float) y + 0.5f) / s;
                if (ux < b.x0 || ux > b.x1 || uy < b.y0 || uy > b.y1) continue;
                if (ux >= hole.x0 && ux <= hole.x1 && uy >= hole.y0 && uy <= hole.y1) continue;
                ++counts[colourKey (at (x, y))];
            }
        return strongestInk (counts, 1.0);
    }

    // Where a field's border line (one unit wide, centred on the field's
    // edge at `edge`, the field lying below it when `top`) shows inside a
    // caption's box grown by a unit to the sides and outwards: a pixel of
    // the line's band that lies wholly on one side of the edge and clear of
    // the caption's glyphs (outside its box) and does not show what that
    // side shows a unit past the line. Empty when the line does not show
    // there, else where it does.
    std::string borderIn (const Box& caption, float edge, bool top, float s) const
    {
        const float outward = top ? -1.0f : 1.0f;
        const Box look { caption.x0 - 1.0f, std::min (caption.y0, edge - 0.5f), caption.x1 + 1.0f,
                         std::max (caption.y1, edge + 0.5f) };
        const Box& glyphs = caption;
        for (int y = std::max (0, (int) std::floor (look.y0 * s)); y < std::min (height, (int) std::ceil (look.y1 * s));
             ++y)
        {
            const float py0 = (float) y / s, py1 = (float) (y + 1) / s;
            // Wholly on one side of the edge and reaching into the band.
            const bool outside = top ? py1 <= edge : py0 >= edge;
            const bool inside = top ? py0 >= edge : py1 <= edge;
            if (! (outside || inside) || py1 <= edge - 0.5f || py0 >= edge + 0.5f) continue;
            const float refY = edge + (outside ? outward : -outward) * 1.5f;
            const int ry = (int) std::floor (refY * s);
            if (ry < 0 || ry >= height) continue;
            for (int x = std::max (0, (int) std::floor (look.x0 * s));
                 x < std::min (width, (int) std::ceil (look.x1 * s)); ++x)
            {
                const float px0 = (float) x / s, px1 = (float) (x + 1) / s;
                if (px0 < look.x0 || px1 > look.x1) continue;
                const bool onGlyphs = px1 > glyphs.x0 && px0 < glyphs.x1 && py1 > glyphs.y0 && py0 < glyphs.y1;
                if (onGlyphs) continue;
                if (contrastOf (luminance (at (x, y)), luminance (at (x, ry))) >= 1.1)
                    return "a pixel at (" + std::to_string (px0) + ", " + std::to_string (py0) + ")";
            }
        }
        return {};
    }

    // The grounds around a rectangle (editor units, scale s): the colours
    // that a ring a unit wide around it shows on a quarter of its pixels or
    // more (outside the holes), colours within 1.2:1 of each other counted
    // as one: the surface, field box or band the text is drawn on. The ring
    // keeps clear of the text's own anti-aliased edge (half a unit, or
    // three quarters of a pixel); anti-aliased edges and other drawings,
    // spread over many colours, make no ground.
    std::vector<std::uint32_t> groundsAround (const Box& b, float s, const std::vector<Box>& holes) const
    {
        const float clear = std::max (0.5f, 0.75f / s);
        const Box own { b.x0 - clear, b.y0 - clear, b.x1 + clear, b.y1 + clear };
        const Box ring { own.x0 - 1.0f, own.y0 - 1.0f, own.x1 + 1.0f, own.y1 + 1.0f };
        std::map<std::uint32_t, int> counts;
        int total = 0;
        for (int y = std::max (0, (int) std::floor (ring.y0 * s)); y < std::min (height, (int) std::ceil (ring.y1 * s));
             ++y)
            for (int x = std::max (0, (int) std::floor (ring.x0 * s));
                 x < std::min (width, (int) std::ceil (ring.x1 * s)); ++x)
            {
                const float ux = ((float) x + 0.5f) / s, uy = ((float) y + 0.5f) / s;
                const auto inside = [ux, uy] (const Box& r) {
                    return ux >= r.x0 && ux <= r.x1 && uy >= r.y0 && uy <= r.y1;
                };
                if (! inside (ring) || inside (own) || std::any_of (holes.begin(), holes.end(), inside)) continue;
                ++counts[colourKey (at (x, y))];
                ++total;
            }
        std::vector<std::pair<std::uint32_t, int>> byCount (counts.begin(), counts.end());
        std::sort (byCount.begin(), byCount.end(), [] (const auto& a, const auto& c) { return a.second > c.second; });
        std::vector<std::pair<std::uint32_t, int>> clusters;
        for (const auto& [colour, count] : byCount)
        {
            auto near = std::find_if (clusters.begin(), clusters.end(), [c = colour] (const auto& cluster) {
                return contrastOf (luminanceOfKey (cluster.first), luminanceOfKey (c)) < 1.2;
            });
            if (near == clusters.end())
                clusters.push_back ({ colour, count });
            else
                near->second += count;
        }
        std::vector<std::uint32_t> grounds;
        for (const auto& [colour, count] : clusters)
            if (total > 0 && count * 4 >= total) grounds.push_back (colour);
        return grounds;
    }

    // Where the ink of what is drawn in `area` (editor units, scale s; the
    // pixels differing from its ground by 1.5:1) comes within `clear` units
    // of the box `name`: the pixels the name's own anti-aliased edge may
    // reach (within half a pixel, or a quarter unit, of its box) left
    // aside. Empty when nothing comes that near.
    std::string inkNear (const Box& area, const Box& name, float clear, float s) const
    {
        const int x0 = std::max (0, (int) std::floor (area.x0 * s)), y0 = std::max (0, (int) std::floor (area.y0 * s));
        const int x1 = std::min (width, (int) std::ceil (area.x1 * s)),
                  y1 = std::min (height, (int) std::ceil (area.y1 * s));
        if (x1 <= x0 || y1 <= y0) return {};
        const double lg = luminance (groundOf (x0, y0, x1, y1).data());
        const float edge = std::max (0.25f, 0.5f / s);
        const Box own { name.x0 - edge, name.y0 - edge, name.x1 + edge, name.y1 + edge };
        const Box near { name.x0 - clear, name.y0 - clear, name.x1 + clear, name.y1 + clear };
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
            {
                const float ux = ((float) x + 0.5f) / s, uy = ((float) y + 0.5f) / s;
                const auto inside = [ux, uy] (const Box& r) {
                    return ux >= r.x0 && ux <= r.x1 && uy >= r.y0 && uy <= r.y1;
                };
                if (! inside (area) || ! inside (near) || inside (own)) continue;
                if (contrastOf (lg, luminance (at (x, y))) >= 1.5)
                    return "ink at (" + std::to_string (ux) + ", " + std::to_string (uy) + ")";
            }
        return {};
    }

    // The rectangle (editor units, scale s) holding the ink drawn in `area`:
    // the pixels differing from its ground by 1.5:1, those the box `own`'s
    // anti-aliased edge may reach (within half a pixel, or a quarter unit)
    // left aside. None when nothing is drawn there.
    std::optional<Box> inkBox (const Box& area, const Box& own, float s) const
    {
        // A pixel reaching less than a tenth of its width into the area
        // lies outside it (a field's value area ending at 445.005 px, at
        // 80 %, would take pixel 445 and the anti-aliased border a unit
        // outside the area that it shows).
        const int x0 = std::max (0, (int) std::floor (area.x0 * s + 0.1f)),
                  y0 = std::max (0, (int) std::floor (area.y0 * s + 0.1f));
        const int x1 = std::min (width, (int) std::ceil (area.x1 * s - 0.1f)),
                  y1 = std::min (height, (int) std::ceil (area.y1 * s - 0.1f));
        if (x1 <= x0 || y1 <= y0) return std::nullopt;
        const double lg = luminance (groundOf (x0, y0, x1, y1).data());
        const float edge = std::max (0.25f, 0.5f / s);
        std::optional<Box> ink;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
            {
                const float ux = ((float) x + 0.5f) / s, uy = ((float) y + 0.5f) / s;
                if (ux >= own.x0 - edge && ux <= own.x1 + edge && uy >= own.y0 - edge && uy <= own.y1 + edge) continue;
                if (contrastOf (lg, luminance (at (x, y))) < 1.5) continue;
                const Box pixel { (float) x / s, (float) y / s, (float) (x + 1) / s, (float) (y + 1) / s };
                ink = ink ? Box { std::min (ink->x0, pixel.x0), std::min (ink->y0, pixel.y0), std::max (ink->x1, pixel.x1),
                                  std::max (ink->y1, pixel.y1) }
                          : pixel;
            }
        return ink;
    }

    // Whether a whole pixel row (`rows`) or column lying between the boxes
    // a and b (editor units, scale s), across the stretch both span, shows
    // the ground alone: no pixel of it differs by 1.5:1 or more from the
    // colour most pixels of the region around both show. Anti-aliasing
    // inks every pixel a glyph's outline reaches into, so without such a
    // row the two read as touching. Empty when the row is there, else why
    // not.
    std::string clearBetween (const Box& a, const Box& b, bool rows, float s) const
    {
        const bool aFirst = rows ? a.y0 <= b.y0 : a.x0 <= b.x0;
        const Box& first = aFirst ? a : b;
        const Box& second = aFirst ? b : a;
        const float lo = (rows ? first.y1 : first.x1) * s, hi = (rows ? second.y0 : second.x0) * s;
        const int k0 = (int) std::ceil (lo - 1e-3f), k1 = (int) std::floor (hi + 1e-3f);
        const std::string what = rows ? "row" : "column";
        if (k1 - k0 < 1)
            return "no whole pixel " + what + " between " + std::to_string (lo) + " and " + std::to_string (hi) + " px";
        const float along0 = rows ? std::max (a.x0, b.x0) : std::max (a.y0, b.y0);
        const float along1 = rows ? std::min (a.x1, b.x1) : std::min (a.y1, b.y1);
        const int j0 = std::max (0, (int) std::floor (along0 * s));
        const int j1 = std::min (rows ? width : height, (int) std::ceil (along1 * s));
        const Box around { std::min (a.x0, b.x0), std::min (a.y0, b.y0), std::max (a.x1, b.x1), std::max (a.y1, b.y1) };
        const int gx0 = std::max (0, (int) std::floor (around.x0 * s)),
                  gy0 = std::max (0, (int) std::floor (around.y0 * s));
        const int gx1 = std::min (width, (int) std::ceil (around.x1 * s)),
                  gy1 = std::min (height, (int) std::ceil (around.y1 * s));
        if (gx1 <= gx0 || gy1 <= gy0) return {};
        const double lg = luminance (groundOf (gx0, gy0, gx1, gy1).data());
        for (int k = std::max (0, k0); k < std::min (k1, rows ? height : width); ++k)
        {
            bool clean = true;
            for (int j = j0; clean && j < j1; ++j)
                clean = contrastOf (lg, luminance (rows ? at (j, k) : at (k, j))) < 1.5;
            if (clean) return {};
        }
        return "ink in every pixel " + what + " between " + std::to_string (lo) + " and " + std::to_string (hi) + " px";
    }

    // The contrast of what is drawn in a turned text box: the box `upright`
    // (editor units) turned by `degrees` (clockwise on screen) about the
    // pivot. The ground is the colour most of its pixels show, the ink the
    // pixel farthest from it.
    double turnedContrast (const Box& upright, float degrees, float pivotX, float pivotY, float s) const
    {
        const float a = degrees * 3.14159265f / 180.0f, c = std::cos (a), sn = std::sin (a);
        const Box bounds = turnedBounds (upright, degrees, pivotX, pivotY);
        std::map<std::uint32_t, int> counts;
        for (int y = std::max (0, (int) std::floor (bounds.y0 * s));
             y < std::min (height, (int) std::ceil (bounds.y1 * s)); ++y)
            for (int x = std::max (0, (int) std::floor (bounds.x0 * s));
                 x < std::min (width, (int) std::ceil (bounds.x1 * s)); ++x)
            {
                // The pixel's centre turned back into the upright box.
                const float dx = ((float) x + 0.5f) / s - pivotX, dy = ((float) y + 0.5f) / s - pivotY;
                const float ux = pivotX + c * dx + sn * dy, uy = pivotY - sn * dx + c * dy;
                if (ux >= upright.x0 && ux <= upright.x1 && uy >= upright.y0 && uy <= upright.y1)
                    ++counts[colourKey (at (x, y))];
            }
        return strongestInk (counts, 0.0);
    }

    // The ground a text lies on: the colour (RGB) most pixels of a ring a
    // unit wide around its rectangle (editor units, scale s) show, the ring
    // clear of the text's anti-aliased edge as in groundsAround. (A bold
    // text at 200 % may fill most of its own rectangle.)
    std::uint32_t groundUnder (const Box& b, float s) const
    {
        const float clear = std::max (0.5f, 0.75f / s);
        const Box own { b.x0 - clear, b.y0 - clear, b.x1 + clear, b.y1 + clear };
        const Box ring { own.x0 - 1.0f, own.y0 - 1.0f, own.x1 + 1.0f, own.y1 + 1.0f };
        std::map<std::uint32_t, int> counts;
        for (int y = std::max (0, (int) std::floor (ring.y0 * s)); y < std::min (height, (int) std::ceil (ring.y1 * s));
             ++y)
            for (int x = std::max (0, (int) std::floor (ring.x0 * s));
                 x < std::min (width, (int) std::ceil (ring.x1 * s)); ++x)
            {
                const float ux = ((float) x + 0.5f) / s, uy = ((float) y + 0.5f) / s;
                if (ux >= own.x0 && ux <= own.x1 && uy >= own.y0 && uy <= own.y1) continue;
                ++counts[colourKey (at (x, y))];
            }
        if (counts.empty()) return 0;
        return std::max_element (counts.begin(), counts.end(),
                                 [] (const auto& a, const auto& c) { return a.second < c.second; })
            ->first;
    }

    // Where a text drawn in one colour (ARGB) on a flat ground (RGB) is not
    // whole and alone there, in editor units at scale s. Its glyphs reach
    // half a pixel and a quarter unit past its box (anti-aliasing, and a
    // glyph whose ink meets its advance or overshoots its baseline); past
    // that, within `gap` units, every pixel shows the ground (within 1.3:1:
    // the spill of a composited picture stays fainter, the dark scheme's
    // panel beside a display differs by 1.35:1). Inside that reach every
    // pixel is a blend of its colour over the ground (not on the other side
    // of the ground, nor farther from it than the text's colour). Its ink
    // (1.2:1 from the ground: at 80 % a thin stroke split between two pixel
    // rows reads faint) reaches within a unit and a pixel of both ends of
    // its box: the side bearings of our figures, signs and letters are less
    // than a unit (the plus sign's, the widest, 0.7 at size 12), and the
    // pixel its bar ends in may read under 1.2:1 (the dark scheme's "+24"
    // at 179 % shows its first ink 1.36 units in, the pixel before it
    // fainter). Pixels near the masked boxes (the texts beside it, held to their
    // own gaps elsewhere) are left out. A glyph cut off where the view that
    // draws it ends shows that view's neighbour (its bezel, a panel) right
    // beside it, or nothing where its box says it is; something drawn over a
    // glyph shows colours the text does not have. Empty when the text is
    // whole and alone, else where it is not.
    std::string notAloneOnGround (const Box& b, std::uint32_t argb, std::uint32_t ground, float gap, float s,
                                  const std::vector<Box>& masked) const
    {
        const double lg = luminanceOfKey (ground);
        const double a = (double) (argb >> 24) / 255.0;
        std::uint8_t ink[3];
        for (int k = 0; k < 3; ++k)
        {
            const int shift = 16 - 8 * k;
            ink[k] = (std::uint8_t) std::lround (a * (double) ((argb >> shift) & 0xff)
                                                 + (1.0 - a) * (double) ((ground >> shift) & 0xff));
        }
        const double li = luminance (ink), most = contrastOf (li, lg);
        const float edge = 0.25f + 0.5f / s;
        const Box own { b.x0 - edge, b.y0 - edge, b.x1 + edge, b.y1 + edge };
        const Box around { own.x0 - gap, own.y0 - gap, own.x1 + gap, own.y1 + gap };
        float inkLeft = 1e9f, inkRight = -1e9f;
        for (int y = std::max (0, (int) std::floor (around.y0 * s));
             y < std::min (height, (int) std::ceil (around.y1 * s)); ++y)
            for (int x = std::max (0, (int) std::floor (around.x0 * s));
                 x < std::min (width, (int) std::ceil (around.x1 * s)); ++x)
            {
                const float ux = ((float) x + 0.5f) / s, uy = ((float) y + 0.5f) / s;
                const auto inside = [ux, uy] (const Box& r) {
                    return ux >= r.x0 && ux <= r.x1 && uy >= r.y0 && uy <= r.y1;
                };
                if (! inside (around)) continue;
                // A pixel reaching as near another text's box as its own
                // glyphs' edges reach may carry that text's ink.
                const float px0 = (float) x / s, py0 = (float) y / s, px1 = (float) (x + 1) / s,
                            py1 = (float) (y + 1) / s;
                if (! inside (own) && std::any_of (masked.begin(), masked.end(), [&] (const Box& o) {
                        return px1 > o.x0 - edge && px0 < o.x1 + edge && py1 > o.y0 - edge && py0 < o.y1 + edge;
                    }))
                    continue;
                const double l = luminance (at (x, y)), c = contrastOf (l, lg);
                const std::string where = " at (" + std::to_string (ux) + ", " + std::to_string (uy) + ")";
                if (! inside (own))
                {
                    if (c >= 1.3) return "something beside it" + where + " (" + std::to_string (c) + ":1)";
                    continue;
                }
                const bool otherSide = li > lg ? l < lg : l > lg;
                if ((otherSide && c >= 1.2) || c > most * 1.1)
                    return "a colour it does not have" + where + " (" + std::to_string (c) + ":1, its own "
                           + std::to_string (most) + ":1)";
                if (c >= 1.2 && uy >= b.y0 && uy <= b.y1)
                {
                    inkLeft = std::min (inkLeft, px0);
                    inkRight = std::max (inkRight, px1);
                }
            }
        const float bearing = 1.0f + 1.0f / s;
        if (inkLeft > b.x0 + bearing || inkRight < b.x1 - bearing)
            return "its ink only from " + std::to_string (inkLeft) + " to " + std::to_string (inkRight);
        return {};
    }

    // The rectangle holding a box turned by `degrees` about a pivot.
    static Box turnedBounds (const Box& upright, float degrees, float pivotX, float pivotY)
    {
        const float a = degrees * 3.14159265f / 180.0f, c = std::cos (a), sn = std::sin (a);
        Box b { 1e9f, 1e9f, -1e9f, -1e9f };
        for (const auto& [x, y] : { std::pair { upright.x0, upright.y0 }, std::pair { upright.x1, upright.y0 },
                                    std::pair { upright.x1, upright.y1 }, std::pair { upright.x0, upright.y1 } })
        {
            const float dx = x - pivotX, dy = y - pivotY;
            const float tx = pivotX + c * dx - sn * dy, ty = pivotY + sn * dx + c * dy;
            b = { std::min (b.x0, tx), std::min (b.y0, ty), std::max (b.x1, tx), std::max (b.y1, ty) };
        }
        return b;
    }

private:
    static double luminanceOfKey (std::uint32_t key)
    {
        const std::uint8_t c[3] { (std::uint8_t) (key >> 16), (std::uint8_t) (key >> 8), (std::uint8_t) key };
        return luminance (c);
    }

    // The colour most pixels of the pixel rectangle show.
    std::array<std::uint8_t, 3> groundOf (int x0, int y0, int x1, int y1) const
    {
        std::map<std::uint32_t, int> counts;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
            {
                const auto* p = at (x, y);
                ++counts[((std::uint32_t) p[0] << 16) | ((std::uint32_t) p[1] << 8) | p[2]];
            }
        const auto most = std::max_element (counts.begin(), counts.end(), [] (const auto& a, const auto& c) {
                              return a.second < c.second;
                          })->first;
        return { (std::uint8_t) (most >> 16), (std::uint8_t) (most >> 8), (std::uint8_t) most };
    }
};

// ---- The artwork ---------------------------------------------------------------------

Json readJson (const std::string& path)
{
    std::ifstream f (path);
    return Json::parse (f, nullptr, false);
}

struct Artwork
{
    Json drawing = readJson (std::string (OSTREL_SOURCE_DIR) + "/resources/drawing/" OSTREL_PRODUCT "/QWDrawing.json");
    Json layout = readJson (std::string (OSTREL_SOURCE_DIR) + "/resources/drawing/" OSTREL_PRODUCT "/layout.json");

    float pane() const { return layout.at ("pane").get<float>(); }
    float width() const { return layout.at ("width").get<float>(); }

    const Json* control (unsigned index) const
    {
        for (const auto& c : layout.at ("controls"))
            if (c.at ("index").get<unsigned>() == index) return &c;
        return nullptr;
    }
};

// A text (or icon glyph) as it lies on screen, in editor units.
struct Text
{
    std::string what;
    Box box;
    bool icon = false;
    bool plate = false;  // a slider's value plate (opaque: hides what it covers)
    bool tag = false;    // a turned value tag (may overhang its panel at the ends of its travel)
    bool area = false;   // a number field's value area: read for contrast only (its name may share it)
    int parameter = -1;  // the control it names, if any
    bool name = false;   // whether it is that control's name
    bool scale = false;  // a label of a slider's scale
    bool face = false;   // a small button's face: a symbol, or one or two letters filling the button
    bool dimmed = false; // drawn by an inactive or unavailable control
    bool cut = false;    // a number field's value area that cuts off what does not fit in it
    // The colour the drawing gives it in the picture's scheme (ARGB), for
    // the artwork's texts.
    std::optional<std::uint32_t> ink = std::nullopt;
};

// The colour an item of the drawing is drawn in, in one scheme: its fill's,
// or its stroke's.
std::optional<std::uint32_t> inkOf (const Json& item, bool dark)
{
    const auto& style = item.at (dark ? "dark" : "default");
    if (style.contains ("fill")) return style.at ("fill").at (1).get<std::uint32_t>();
    if (style.contains ("stroke")) return style.at ("stroke").at (0).get<std::uint32_t>();
    return std::nullopt;
}

bool isTextTag (const std::string& tag)
{
    return tag == "label" || tag == "scale" || tag == "title" || tag == "caption" || tag == "group" || tag == "face"
           || tag == "choice";
}

bool isIconItem (const Json& item)
{
    // A stroked face (the power symbol) or a face of one symbol character.
    if (item.at ("default").contains ("stroke")) return true;
    return false;
}

// What the editor shows in one picture.
struct Picture
{
    std::string name;
    float scale = 1.0f;
    bool dark = false;
    std::vector<Box> surfaces;
    std::vector<Box> views;  // the live views framed by a bezel
    std::vector<bool> wells; // for each view: whether it lies in a page's well (its edge drawn inside it)
    std::vector<Text> texts;
    std::vector<std::pair<int, Box>> controls; // parameter, value area on screen
    std::vector<std::pair<int, Box>> fields;   // parameter, its field's box on screen
    // The needle meter's scale labels: each text box upright above the
    // meter's pivot, turned about it.
    struct Turned
    {
        std::string what;
        Box upright;
        float degrees = 0.0f, pivotX = 0.0f, pivotY = 0.0f;
        // The needle meter's (read at 4.5:1 in its pixels at every size),
        // or another meter's (3:1; see verify).
        bool needle = true;
        // The colour the view draws it in (ARGB).
        std::uint32_t ink = 0;
        // The view's rectangle: it draws nothing outside it.
        Box view {};
    };
    std::vector<Turned> turned;
};

} // namespace

// ---- The check ---------------------------------------------------------------------------

class OSTREL_LEGIBILITY_SUITE : public ::testing::Test
{
protected:
    // The least height of a text on screen: a cap height of 4 px at the
    // smallest window size. A capital such as E or B and a figure such as 8
    // hold three horizontal strokes and two counters within the cap height;
    // the smallest raster type made to be read (3 x 5 pixel fonts) gives
    // each a pixel row, 5 in all. Grey-scale anti-aliased outlines at our
    // weights (strokes of 0.6 to 0.8 px at 80 %) keep the counters lighter
    // than the strokes down to about 4 px; at 3.5 px they fill in and the
    // word reads as a grey bar. The
    // ergonomic minimum for screen text (ISO 9241-303: 16 minutes of arc,
    // a 5 x 7 matrix for capitals) would need type half again as large as
    // the editor's standard labels at 80 %; the editor offers larger sizes
    // for that.
    static constexpr float minimumCapPixels = 4.0f;

    Artwork art;
    // Also: no scale label shows half covered by a value plate, and no
    // field's border runs through its caption.
    bool restingRules = false;
    // VU Meter Mode on "OUT", the one choice that shows the VU Meter Ref
    // Level field (and the meter's "vu" scale).
    bool meterOnOutput = false;

    // The editor's picture and what lies where in it, with the pane closed
    // (page < 0) or open on `page`, checked.
    void check (EditorRig& rig, Frame& frame, const std::string& name, int page, bool dark)
    {
        Picture pic;
        ASSERT_NO_FATAL_FAILURE (readPicture (rig, frame, name, page, dark, pic));
        verify (pic, frame);
    }

    // What lies where in the editor's picture.
    void readPicture (EditorRig& rig, Frame& frame, const std::string& name, int page, bool dark, Picture& pic)
    {
        auto& e = rig.e();
        const float pane = art.pane();
        const float stride = 388.0f;
        const bool open = page >= 0;
        // Editor units: the base layout's. The window's pixels per unit.
        const float W = open ? art.width() : pane;
        const float s = (float) frame.width / W;
        const float k = (float) e.getWidth() / W; // the editor's own coordinates per unit
        const float shift = open ? -stride * (float) page : 0.0f;
        const Box window { 0, 0, W, (float) e.getHeight() / k };
        const Box pageWindow { pane, 0, W, 384 };

        // Layer coordinates of the advanced pages to the editor's.
        const auto fromLayer = [&] (const Box& b) -> std::optional<Box> {
            if (b.x0 < pane) return b;
            if (! open) return std::nullopt;
            const Box pageRect = Box::xywh (pane + stride * (float) page, 0, 384, 384);
            if (b.y0 >= 384 && b.x0 >= pane) return b; // the strip under the pages
            if (! pageRect.contains (b, 1.0f)) return std::nullopt;
            return b.moved (shift, 0);
        };

        pic.name = name;
        pic.scale = s;
        pic.dark = dark;
        for (const auto& r : art.layout.at ("surfaces"))
            if (const auto b = fromLayer (Box::of (r))) pic.surfaces.push_back (*b);
        for (const auto& r : art.layout.at ("views"))
            if (const auto b = fromLayer (Box::of (r)))
            {
                pic.views.push_back (*b);
                pic.wells.push_back (Box::of (r).x0 >= pane);
            }

        // Layer texts: group titles, captions, the sliders' titles.
        for (const char* key : { "clump-labels", "clump-labels-adv" })
            for (const auto& item : art.drawing.at (key).at ("en"))
            {
                const auto tag = item.at ("tag").get<std::string>();
                if (! isTextTag (tag)) continue;
                const auto b = fromLayer (pathBox (item));
                if (! b || ! window.contains (*b)) continue;
                Text t { tag, *b };
                t.ink = inkOf (item, dark);
                if (item.contains ("parameter"))
                {
                    t.parameter = item.at ("parameter").get<int>();
                    t.name = true;
                }
                pic.texts.push_back (t);
            }

        // Each control on screen: its labels, scale, choices and plate.
        for (const auto& control : e.getControls())
        {
            if (control == nullptr || ! control->isShowing()) continue;
            // A disabled (unavailable) or inactive control is dimmed on
            // purpose: it does nothing in the present settings. Dimmed, what
            // it shows must still read (see verify).
            const bool dimmed = ! control->isEnabled() || control->isInactive();
            const unsigned index = control->getParameterIndex();
            if (e.getHiddenParameters().count ((std::int32_t) index) != 0) continue;
            const Json* c = art.control (index);
            if (c == nullptr) continue;
            const auto placed = e.getLocalArea (control.get(), control->getLocalBounds().toFloat()) / k;
            const Box at = Box::xywh (placed.getX(), placed.getY(), placed.getWidth(), placed.getHeight());
            const Box value = Box::of (c->at ("valueRect")).moved (at.x0, at.y0);
            const bool onPage = Box::of (c->at ("bounds")).x0 >= pane && at.y0 < 384;
            if (! window.contains (at.intersection (window).empty() ? at : value, 1.0f)) continue;
            if (onPage && ! pageWindow.contains (value, 1.0f)) continue;
            // Controls that share one rectangle are alternatives (one
            // shown for some settings, another for others); whichever
            // lies on top is read, the one under it is covered.
            // The parameters edited inside one live view share its rectangle
            // too, and all of them are shown: their names form its legend.
            bool coveredByAlternative = false;
            const bool inView = c->at ("kind").get<int>() == 12;
            for (const auto& other : e.getControls())
                if (! inView && other != nullptr && other != control && other->isShowing()
                    && other->getBounds() == control->getBounds() && other->getParameterIndex() > index
                    && other->getParentComponent() == control->getParentComponent())
                    coveredByAlternative = true;
            if (coveredByAlternative) continue;
            pic.controls.push_back ({ (int) index, value });
            const std::string key = std::to_string (index);

            for (const char* layer : { "param-labels", "param-bgs" })
            {
                const auto& all = art.drawing.at (layer);
                if (! all.contains (key)) continue;
                const auto& items = layer[6] == 'l' ? all.at (key).at ("en") : all.at (key);
                for (const auto& item : items)
                {
                    const auto tag = item.at ("tag").get<std::string>();
                    if (tag == "field") pic.fields.push_back ({ (int) index, pathBox (item).moved (at.x0, at.y0) });
                    if (! isTextTag (tag)) continue;
                    Text t { "parameter " + key + " " + tag, pathBox (item).moved (at.x0, at.y0) };
                    t.ink = inkOf (item, dark);
                    t.icon = tag == "face" && isIconItem (item);
                    t.face = tag == "face";
                    t.parameter = (int) index;
                    t.name = layer[6] == 'l';
                    t.scale = tag == "scale";
                    t.dimmed = dimmed;
                    pic.texts.push_back (t);
                }
            }

            // The choice the control shows (a toggle shows all of them),
            // placed as the painters place them: centred in the value area
            // (or the position's rectangle) by the union of the items'
            // nominal rectangles.
            const auto& choices = art.drawing.at ("param-string-translations");
            if (choices.contains (key))
            {
                auto& p = rig.p().parameter ((int) index);
                const auto& row = p.getTable().descriptor (index);
                const float plain = normalisedToPlainSnapped (p.getTable(), index, p.getValue());
                const int shown = (int) std::lround (plain - row.minValue);
                const auto& rects = c->at ("choiceRects");
                for (const auto& [valueKey, drawing] : choices.at (key).items())
                {
                    const int v = std::stoi (valueKey);
                    const bool toggle = ! rects.empty();
                    if (! toggle && v != shown) continue;
                    Box area = value;
                    if (toggle)
                    {
                        const auto r = Box::of (rects.at ((std::size_t) v));
                        const float ox = at.x0 - Box::of (c->at ("bounds")).x0,
                                    oy = at.y0 - Box::of (c->at ("bounds")).y0;
                        area = Box { std::nearbyint (r.x0), std::nearbyint (r.y0),
                                     std::nearbyint (r.x0) + std::nearbyint (r.width()),
                                     std::nearbyint (r.y0) + std::nearbyint (r.height()) }
                                   .moved (ox, oy);
                    }
                    Box nominal { 1e9f, 1e9f, -1e9f, -1e9f };
                    for (const auto& item : drawing.at ("en"))
                    {
                        const auto r = Box::of (item.at ("bounds"));
                        nominal = { std::min (nominal.x0, r.x0), std::min (nominal.y0, r.y0),
                                    std::max (nominal.x1, r.x1), std::max (nominal.y1, r.y1) };
                    }
                    const float dx = area.x0 + (area.width() - nominal.width()) / 2.0f,
                                dy = area.y0 + (area.height() - nominal.height()) / 2.0f;
                    for (const auto& item : drawing.at ("en"))
                    {
                        const auto tag = item.at ("tag").get<std::string>();
                        if (! isTextTag (tag)) continue;
                        Text t { "parameter " + key + " value " + valueKey, pathBox (item).moved (dx, dy) };
                        t.ink = inkOf (item, dark);
                        t.icon = tag == "face" && isIconItem (item);
                        t.face = tag == "face";
                        t.parameter = (int) index;
                        // A face that is the control's name (its label
                        // layer carries none).
                        const auto& labels = art.drawing.at ("param-labels");
                        t.name = ! labels.contains (key) || labels.at (key).at ("en").empty();
                        t.dimmed = dimmed;
                        pic.texts.push_back (t);
                    }
                }
            }

            // A number field's value, drawn by the control at run time: its
            // value area must read on the field's box.
            if (c->at ("kind").get<int>() == 6)
            {
                Text t { "parameter " + key + " value", value };
                t.area = true;
                t.parameter = (int) index;
                t.dimmed = dimmed;
                // A field drawing its value alone clips it to the area; one
                // with a value bar draws the bar from the area's edge.
                t.cut = control->getDescriptor().widgetStyle == WidgetStyle::textOnly;
                pic.texts.push_back (t);
            }

            if (auto* slider = dynamic_cast<QWKSlider*> (control.get()))
            {
                auto plate = slider->valuePlate();
                if (slider->getDescriptor().widgetStyle != WidgetStyle::edgeAligned)
                {
                    // The tag: the value box turned by up to 45 degrees
                    // about its centre, with its soft shadow; in control
                    // coordinates.
                    const auto box = slider->getValueBox();
                    const auto centre =
                        e.getLocalPoint (slider->getParentComponent(), slider->valueBoxCentre().toFloat()) / k;
                    const float side = (box.width + box.height) / std::sqrt (2.0f) + 6.0f;
                    plate = Rectangle<float> (side, side).withCentre (centre).translated (-at.x0, -at.y0);
                }
                if (! plate.isEmpty())
                {
                    Text t {
                        "parameter " + key + " value plate",
                        Box::xywh (plate.getX(), plate.getY(), plate.getWidth(), plate.getHeight()).moved (at.x0, at.y0)
                    };
                    t.plate = true;
                    t.tag = slider->getDescriptor().widgetStyle != WidgetStyle::edgeAligned;
                    t.parameter = (int) index;
                    t.dimmed = dimmed;
                    pic.texts.push_back (t);
                }
            }
        }

        // The sidebar's task buttons and the toolbar's menu buttons: their
        // glyphs, against the button's ground.
        for (const auto& [id, spec] : rig.editorProduct.layout.taskButtonTable)
        {
            using Id = QWTaskButtonId;
            if (id != Id::advancedControls && id != Id::pluginOptions && id != Id::currentSettings
                && id != Id::preferences && id != Id::diagnostics && id != Id::manual && id != Id::language
                && id != Id::stateURL && id != Id::midiLearn)
                continue;
            const auto& r = spec.bounds;
            const Box b = Box::xywh (r.x, r.y, r.width, r.height);
            if (! window.contains (b)) continue;
            Text t { "task button " + std::to_string ((int) id), b };
            t.icon = true;
            pic.texts.push_back (t);
        }

        // The live views' texts, where the views draw them (a view's units
        // are the editor's, from its corner, which lies on its page for a
        // view of the pane): the needle meter's scale labels turned about
        // its pivot and its unit caption, the other meters' scale numbers,
        // captions and readouts upright. Views that do not show (another
        // page's) or that a switch dimmed are left out.
        {
            auto& host = e.getSketchHost();
            const std::lock_guard lock (host.sketchMutex);
            auto* shared = dynamic_cast<QWKProductSketch*> (host.productSketch.get());
            ASSERT_NE (shared, nullptr) << name << ": no live views";
            int needleMeters = 0;
            for (const auto& sketch : shared->sketches)
            {
                const auto* texts = dynamic_cast<const SketchTexts*> (sketch.get());
                if (texts == nullptr || ! sketch->visible || sketch->dimmed
                    || shared->hiddenSketchIds.count (sketch->sketchId) != 0)
                    continue;
                const bool needle = sketch.get() == shared->mVuMeter.get();
                needleMeters += needle ? 1 : 0;
                const auto& at = sketch->spec->bounds;
                for (const auto& t : texts->drawnTexts())
                {
                    const Box upright = Box { t.box.left, t.box.top, t.box.right, t.box.bottom }.moved (at.x, at.y);
                    const auto placed = fromLayer (upright);
                    if (! placed) continue;
                    const float dx = placed->x0 - upright.x0;
                    pic.turned.push_back (
                        { std::string (needle ? "needle meter" : sketch->spec->name) + " text \"" + t.text + "\"",
                          *placed, t.degrees, at.x + t.pivot.x + dx, at.y + t.pivot.y, needle, t.argb,
                          Box::xywh (at.x, at.y, at.width, at.height).moved (dx, 0.0f) });
                }
            }
            EXPECT_EQ (needleMeters, 1) << name << ": no needle meter";
        }
    }

    // With OSTREL_LEGIBILITY_PICTURES set to a folder, each picture is
    // written there too, to look at what a failure names.
    static void keep (const Picture& pic, const Frame& frame)
    {
        const char* folder = std::getenv ("OSTREL_LEGIBILITY_PICTURES");
        if (folder == nullptr) return;
        frame_capture::writePng (
            frame, File (String (folder)).getChildFile (String (pic.name).replaceCharacters (" ,%", "___") + ".png"));
    }

    // The other texts lying in a field's value area (its name), each with
    // the unit its anti-aliased edge reaches past the outline: left out
    // when the value's glyphs are read.
    static std::vector<Box> namesIn (const Picture& pic, const Text& area)
    {
        std::vector<Box> names;
        for (const auto& o : pic.texts)
        {
            if (&o == &area || o.plate) continue;
            const Box name { o.box.x0 - 1.0f, o.box.y0 - 1.0f, o.box.x1 + 1.0f, o.box.y1 + 1.0f };
            const Box overlap = area.box.intersection (name);
            if (overlap.width() > 0.0f && overlap.height() > 0.0f) names.push_back (name);
        }
        return names;
    }

    // Contrast is read from the 200 % pictures: there the thinnest glyph
    // strokes (the 7-unit scale numbers) are two pixels wide and reach
    // their ink; at 100 % and 179 % anti-aliasing alone keeps them below
    // it, which says nothing of the colours. Lines across texts are looked
    // for at 179 % and 200 % (at 100 % a glyph's anti-aliased edge is as
    // wide as a line). Layout is checked at every size.
    void verify (const Picture& pic, const Frame& frame)
    {
        const bool contrastChecked = pic.scale > 1.9f;
        const bool linesChecked = pic.scale > 1.5f;
        SCOPED_TRACE (pic.name);
        keep (pic, frame);
        const float s = pic.scale;
        for (const auto& t : pic.texts)
        {
            if (t.what.rfind ("task button", 0) != 0 && ! t.tag && ! t.area)
            {
                EXPECT_TRUE (onSurfaces (t.box, pic.surfaces))
                    << t.what << " at " << describe (t.box) << " off its surface";
            }
            if (t.plate) continue;
            // Under a value's plate or tag (opaque, moving with the value,
            // as a handle passes over a printed scale): covered, not
            // crossed.
            const bool covered = ! t.area && std::any_of (pic.texts.begin(), pic.texts.end(), [&] (const Text& o) {
                return o.plate && ! o.box.intersection (t.box).empty();
            });
            if (covered) continue;
            // Text lies on a clear ground: no line of the artwork or of a
            // live view (a border, a grid line) runs through it. A field's
            // own texts are held to its border by the field rule below.
            const bool ofField = std::any_of (pic.fields.begin(), pic.fields.end(),
                                              [&] (const auto& f) { return f.first == t.parameter; });
            if (linesChecked && ! t.area && t.what.rfind ("task button", 0) != 0 && (restingRules || ! ofField))
            {
                const auto line = frame.lineAcross (t.box, s);
                EXPECT_TRUE (line.empty())
                    << pic.name << ": " << t.what << " at " << describe (t.box) << " crossed by " << line;
            }
            // A dimmed control's value reads at 3:1, the large-text level:
            // fainter than the rest, yet legible. Its drawn items are read
            // as the control's own choice of dimming.
            if (! contrastChecked || (t.dimmed && ! t.area)) continue;
            const double c = frame.contrast (t.box, s);
            EXPECT_GE (c, t.dimmed || t.icon ? 3.0 : 4.5) << pic.name << ": " << t.what << " at " << describe (t.box);
            // A value reads whole: its unit, drawn fainter than its digits,
            // at 3:1 at least (and none of it cut off, below).
            if (t.area)
            {
                EXPECT_GE (frame.weakestGlyph (t.box, s, namesIn (pic, t)), 3.0)
                    << pic.name << ": a glyph of " << t.what << " at " << describe (t.box);
            }
        }

        // A number field's value is drawn whole, at every size: nothing of
        // it cut off at its value area's sides.
        for (const auto& t : pic.texts)
        {
            if (! t.cut) continue;
            const auto ink = frame.inkAtSides (t.box, s, namesIn (pic, t));
            EXPECT_TRUE (ink.empty()) << pic.name << ": " << t.what << " at " << describe (t.box)
                                      << " cut off at its sides: " << ink;
        }

        // A text beside a live view keeps a unit clear of the view's bezel
        // (drawn a unit wide round it): the views draw up to their edges
        // (the needle meter's pivot cap sits on its lower edge), so a text
        // nearer than that is partly hidden. A text inside a view has the
        // view for its surface.
        constexpr float bezel = 1.0f;
        for (const auto& t : pic.texts)
        {
            if (t.plate || t.tag || t.area || t.what.rfind ("task button", 0) == 0) continue;
            for (const auto& v : pic.views)
            {
                if (v.contains (t.box)) continue;
                const float gap = std::max ({ v.x0 - t.box.x1, t.box.x0 - v.x1, v.y0 - t.box.y1, t.box.y0 - v.y1 });
                EXPECT_GE (gap, bezel + 1.0f) << pic.name << ": " << t.what << " at " << describe (t.box)
                                              << " comes within " << gap << " of the live view at " << describe (v);
            }
        }

        // Every text of the artwork stands 4 px high on screen or more, at
        // the smallest window size too (see minimumCapPixels).
        for (const auto& t : pic.texts)
        {
            if (t.plate || t.tag || t.area || t.icon || t.face || t.what.rfind ("task button", 0) == 0) continue;
            EXPECT_GE (t.box.height() * s, minimumCapPixels) << pic.name << ": " << t.what << " at " << describe (t.box)
                                                             << " is " << t.box.height() * s << " px high";
        }

        // Two texts side by side keep a whole pixel row (or column) of
        // their ground between them: anti-aliased, glyphs nearer than that
        // touch, and a small caption merges with the value under it. Texts
        // that lie more than 4 units apart, or only diagonally near, stand
        // clear anyway.
        for (std::size_t i = 0; i < pic.texts.size(); ++i)
            for (std::size_t j = i + 1; j < pic.texts.size(); ++j)
            {
                const auto &a = pic.texts[i], &b = pic.texts[j];
                const auto skipped = [] (const Text& t) {
                    return t.plate || t.tag || t.area || t.what.rfind ("task button", 0) == 0;
                };
                if (skipped (a) || skipped (b)) continue;
                const bool samePlace = std::abs (a.box.x0 - b.box.x0) < 1.0f && std::abs (a.box.y0 - b.box.y0) < 1.0f
                                       && std::abs (a.box.x1 - b.box.x1) < 1.0f
                                       && std::abs (a.box.y1 - b.box.y1) < 1.0f;
                if (samePlace) continue;
                const float gapX = std::max (b.box.x0 - a.box.x1, a.box.x0 - b.box.x1);
                const float gapY = std::max (b.box.y0 - a.box.y1, a.box.y0 - b.box.y1);
                if (std::max (gapX, gapY) >= 4.0f || (gapX >= 0.0f && gapY >= 0.0f)) continue;
                const auto clear = frame.clearBetween (a.box, b.box, gapY > gapX, s);
                EXPECT_TRUE (clear.empty()) << pic.name << ": " << a.what << " at " << describe (a.box) << " and "
                                            << b.what << " at " << describe (b.box) << ": " << clear;
            }

        // A text and a live view's edge: the line along it, a unit wide (a
        // main-pane view's bezel outside the view, inside where the view
        // meets the window's edge; a page's well edge inside the view). A
        // text within 4 units of that line, inside the view or beside it,
        // keeps a whole pixel row (or column) of ground clear of it.
        for (const auto& t : pic.texts)
        {
            if (t.plate || t.tag || t.area || t.what.rfind ("task button", 0) == 0) continue;
            const Box& box = t.box;
            for (std::size_t n = 0; n < pic.views.size(); ++n)
            {
                const Box& v = pic.views[n];
                const auto inside = [&] (float edge) { return pic.wells[n] || edge <= 0.0f; };
                const float top = inside (v.y0) ? v.y0 : v.y0 - 1.0f, left = inside (v.x0) ? v.x0 : v.x0 - 1.0f;
                const float bottom = pic.wells[n] ? v.y1 - 1.0f : v.y1, right = pic.wells[n] ? v.x1 - 1.0f : v.x1;
                const bool acrossX = box.x1 > v.x0 && box.x0<v.x1, acrossY = box.y1> v.y0 && box.y0 < v.y1;
                const Box lines[] { { box.x0, top, box.x1, top + 1.0f },
                                    { box.x0, bottom, box.x1, bottom + 1.0f },
                                    { left, box.y0, left + 1.0f, box.y1 },
                                    { right, box.y0, right + 1.0f, box.y1 } };
                for (int k = 0; k < 4; ++k)
                {
                    const bool horizontal = k < 2;
                    if (! (horizontal ? acrossX : acrossY)) continue;
                    const Box& line = lines[k];
                    const float gap = horizontal ? std::max (line.y0 - box.y1, box.y0 - line.y1)
                                                 : std::max (line.x0 - box.x1, box.x0 - line.x1);
                    if (gap >= 4.0f) continue;
                    const auto clear = frame.clearBetween (line, box, horizontal, s);
                    EXPECT_TRUE (clear.empty())
                        << pic.name << ": " << t.what << " at " << describe (box)
                        << " and the edge line of the live view at " << describe (v) << ": " << clear;
                }
            }
        }

        // The live views' texts: 4 px high or more. The needle meter's
        // scale labels and unit caption read at 4.5:1 in their pixels at
        // every size (drawn near white on the meter's own dark face, in
        // both schemes). The other meters' scale numbers, captions and
        // readouts read at 3:1: their colour against the ground they are
        // drawn on (the colour most of the pixels around them show) at every
        // size, and their pixels at 200 %, where their strokes reach that
        // colour.
        for (const auto& t : pic.turned)
        {
            EXPECT_GE (t.upright.height() * s, minimumCapPixels) << pic.name << ": " << t.what;
            if (t.needle || contrastChecked)
            {
                const double c = frame.turnedContrast (t.upright, t.degrees, t.pivotX, t.pivotY, s);
                EXPECT_GE (c, t.needle ? 4.5 : 3.0) << pic.name << ": " << t.what << " at " << describe (t.upright)
                                                    << " turned by " << t.degrees << " degrees";
            }
            if (t.needle || t.degrees != 0.0f) continue;
            const std::uint32_t ground = frame.groundUnder (t.upright, s);
            const double c = inkContrast (t.ink, ground);
            EXPECT_GE (c, 3.0) << pic.name << ": " << t.what << " at " << describe (t.upright) << " reads at " << c
                               << ":1 on " << std::hex << ground << std::dec;
            // Whole and alone, a unit clear of everything else: the view
            // draws nothing outside its rectangle, so the text lies inside
            // it with that gap (a glyph beyond is cut off), and its pixels
            // show its own colour on its ground, with ground all round.
            constexpr float gap = 1.0f;
            const Box inner { t.view.x0 + gap, t.view.y0 + gap, t.view.x1 - gap, t.view.y1 - gap };
            EXPECT_TRUE (inner.contains (t.upright, 0.0f))
                << pic.name << ": " << t.what << " at " << describe (t.upright) << " within " << gap
                << " of the edge of its view at " << describe (t.view);
            std::vector<Box> others;
            for (const auto& o : pic.turned)
                if (&o != &t) others.push_back (o.upright);
            const auto alone = frame.notAloneOnGround (t.upright, t.ink, ground, gap, s, others);
            EXPECT_TRUE (alone.empty()) << pic.name << ": " << t.what << " at " << describe (t.upright)
                                        << " not whole on its ground: " << alone;
        }

        // A field's name reads against every ground it lies on, as the
        // pixels around it show them: its colour against the field's box,
        // and against the band outside when it sits on the box's edge. (Its
        // colour, not its pixels: that reads the same at every size, where
        // thin strokes at 100 % do not reach their colour.)
        for (const auto& t : pic.texts)
        {
            const bool fieldName = t.name && std::any_of (pic.fields.begin(), pic.fields.end(), [&] (const auto& f) {
                                       return f.first == t.parameter;
                                   });
            if (! fieldName || ! t.ink || t.dimmed || t.plate || t.area || t.tag) continue;
            std::vector<Box> holes;
            for (const auto& o : pic.texts)
                if (o.area && o.parameter == t.parameter) holes.push_back (o.box);
            for (const std::uint32_t ground : frame.groundsAround (t.box, s, holes))
            {
                const double c = inkContrast (*t.ink, ground);
                EXPECT_GE (c, t.icon ? 3.0 : 4.5)
                    << pic.name << ": " << t.what << " at " << describe (t.box) << " reads at " << c << ":1 on "
                    << std::hex << ground << std::dec << " around it";
            }
        }

        // A control's name keeps a unit clear of the value it names: of the
        // number a field draws (its ink, read from the frame) and of the
        // choice a switch or menu shows.
        for (const auto& name : pic.texts)
        {
            if (! name.name || name.plate || name.area || name.parameter < 0) continue;
            for (const auto& value : pic.texts)
            {
                if (value.parameter != name.parameter || &value == &name || value.name || value.plate) continue;
                if (value.area)
                {
                    const auto near = frame.inkNear (value.box, name.box, 1.0f, s);
                    EXPECT_TRUE (near.empty()) << pic.name << ": " << name.what << " at " << describe (name.box)
                                               << " touches the value it names: " << near;
                    // A caption on the field's top edge has a whole pixel
                    // row of ground between it and the number under it (the
                    // number's ink taken whole pixels high: a pixel it
                    // reaches into is inked).
                    const bool onTopEdge = name.box.y0 < value.box.y0 && name.box.y1 > value.box.y0;
                    const Box under { value.box.x0, name.box.y1, value.box.x1, value.box.y1 };
                    if (const auto ink = onTopEdge ? frame.inkBox (under, name.box, s) : std::nullopt)
                    {
                        const Box inner { ink->x0 + 0.01f, ink->y0 + 0.01f, ink->x1 - 0.01f, ink->y1 - 0.01f };
                        const auto clear = frame.clearBetween (name.box, inner, true, s);
                        EXPECT_TRUE (clear.empty()) << pic.name << ": " << name.what << " at " << describe (name.box)
                                                    << " and the value it names, inked at " << describe (*ink) << ": "
                                                    << clear;
                    }
                    continue;
                }
                // A button's face (or a lit switch's name) drawn by its label
                // and again by its value: one text in one place.
                const bool samePlace = std::abs (value.box.x0 - name.box.x0) < 1.0f
                                       && std::abs (value.box.y0 - name.box.y0) < 1.0f
                                       && std::abs (value.box.x1 - name.box.x1) < 1.0f
                                       && std::abs (value.box.y1 - name.box.y1) < 1.0f;
                if (value.what.find (" value ") == std::string::npos || samePlace) continue;
                const float gap = std::max ({ value.box.x0 - name.box.x1, name.box.x0 - value.box.x1,
                                              value.box.y0 - name.box.y1, name.box.y0 - value.box.y1 });
                EXPECT_GE (gap, 1.0f) << pic.name << ": " << name.what << " at " << describe (name.box)
                                      << " comes within " << gap << " of " << value.what << " at "
                                      << describe (value.box);
            }
        }

        for (std::size_t i = 0; i < pic.texts.size(); ++i)
            for (std::size_t j = i + 1; j < pic.texts.size(); ++j)
            {
                const auto &a = pic.texts[i], &b = pic.texts[j];
                if (a.what.rfind ("task button", 0) == 0 || b.what.rfind ("task button", 0) == 0 || a.area || b.area)
                    continue;
                const Box o = a.box.intersection (b.box);
                if (o.width() <= 0.5f || o.height() <= 0.5f) continue;
                // A button's face is drawn by its label and again by its
                // value: one text in one place.
                if (a.parameter == b.parameter && std::abs (a.box.x0 - b.box.x0) < 1.0f
                    && std::abs (a.box.y0 - b.box.y0) < 1.0f && std::abs (a.box.x1 - b.box.x1) < 1.0f
                    && std::abs (a.box.y1 - b.box.y1) < 1.0f)
                    continue;
                // A plate covers what lies under it (see above).
                if (a.plate || b.plate) continue;
                ADD_FAILURE() << a.what << " at " << describe (a.box) << " overlaps " << b.what << " at "
                              << describe (b.box);
            }

        for (const auto& [index, value] : pic.controls)
        {
            // The value area may reach two units past a panel's edge (a
            // handle's travel ends there); no further.
            const Box inner { value.x0 + 2, value.y0 + 2, value.x1 - 2, value.y1 - 2 };
            EXPECT_TRUE (onSurfaces (inner, pic.surfaces))
                << "parameter " << index << "'s value area " << describe (value) << " off the surfaces";
            const bool named = std::any_of (pic.texts.begin(), pic.texts.end(),
                                            [&] (const Text& t) { return t.parameter == index && t.name; });
            EXPECT_TRUE (named) << "parameter " << index << " has no visible name";
        }

        if (! restingRules) return;

        // A field's caption drawn on its border: the border is interrupted
        // behind it, so no pixel of the line shows in the caption's box (the
        // box grown by a unit to the sides and outwards, clear of its
        // glyphs). Looked for where a pixel is finer than the line's half
        // (179 % and 200 %).
        for (const auto& [index, field] : pic.fields)
            for (const auto& t : pic.texts)
            {
                if (! linesChecked || t.parameter != index || t.area || t.plate) continue;
                for (const bool top : { true, false })
                {
                    const float edge = top ? field.y0 : field.y1;
                    if (t.box.y0 >= edge + 0.5f || t.box.y1 <= edge - 0.5f || t.box.x1 <= field.x0
                        || t.box.x0 >= field.x1)
                        continue;
                    const auto border = frame.borderIn (t.box, edge, top, s);
                    EXPECT_TRUE (border.empty())
                        << pic.name << ": " << t.what << " at " << describe (t.box)
                        << " touched by the border of its field " << describe (field) << ": " << border;
                }
            }

        // A slider's value plate leaves each scale label whole or hides it:
        // no ink of a label the plate overlaps shows outside the plate (its
        // edge grown by a unit for anti-aliasing), so no half-covered number
        // is read.
        for (const auto& plate : pic.texts)
        {
            if (! plate.plate || plate.tag) continue;
            const Box hole { plate.box.x0 - 1.0f, plate.box.y0 - 1.0f, plate.box.x1 + 1.0f, plate.box.y1 + 1.0f };
            for (const auto& t : pic.texts)
            {
                const Box o = plate.box.intersection (t.box);
                if (! t.scale || t.parameter != plate.parameter || o.width() <= 0.0f || o.height() <= 0.0f) continue;
                const double ink = frame.inkOutside (t.box, s, hole);
                EXPECT_LT (ink, 1.3) << pic.name << ": " << t.what << " at " << describe (t.box)
                                     << " shows partly beside " << plate.what << " at " << describe (plate.box)
                                     << " (ink at " << ink << ":1)";
            }
        }
    }

    // Every picture: each size, scheme and page (with `pages`), the pane
    // closed and open.
    void checkEveryPicture (std::initializer_list<int> scales = { 80, 100, 179, 200 }, bool pages = true)
    {
        ASSERT_FALSE (art.drawing.is_discarded());
        ASSERT_FALSE (art.layout.is_discarded());
        const int pageCount = pages ? art.layout.at ("pages").get<int>() : 0;
        const int pageParameterIndex = OSTREL_PAGE_PARAMETER;

        for (const int scale : scales)
            for (const bool dark : { false, true })
                for (int page = -1; page < pageCount; ++page)
                {
                    // Each page in an editor that opens on it (the editor
                    // snaps the pages to the stored Adv Page): a page
                    // change would slide the pages over 30 frames first.
                    const bool open = page >= 0;
                    const std::string base = std::string (OSTREL_PRODUCT) + (dark ? " dark" : " light") + " at "
                                             + std::to_string (scale) + " %"
                                             + (meterOnOutput ? ", VU meter on OUT" : "");
                    EditorRig rig (OSTREL_PRODUCT_NS::product(), OSTREL_PRODUCT_NS::editorProduct(),
                                   [&] (QWKAudioProcessor& p, QWKUserPrefs& prefs) {
                                       prefs.uiScale.set (scale);
                                       prefs.darkMode.set (dark ? QWKUserPrefs::DarkMode::on
                                                                : QWKUserPrefs::DarkMode::off);
                                       prefs.alwaysOpenAdvPane.set (QWKUserPrefs::AlwaysOpenAdvPane::disabled);
                                       p.pluginState.setAdvancedPaneOpen (open);
                                       if (open)
                                       {
                                           auto& pageParameter = p.parameter (pageParameterIndex);
                                           pageParameter.setValueNotifyingHost (plainToNormalised (
                                               pageParameter.getTable(), (unsigned) pageParameterIndex, (float) page));
                                       }
                                       if (meterOnOutput) setMeterOnOutput (p);
                                   });
                    // The render thread's hook shares the frame, so it stays
                    // safe to call after this scope.
                    auto shared = std::make_shared<Frame>();
                    Frame& frame = *shared;
                    rig.e().afterFrame = [shared] { shared->afterFrame(); };
                    editor_test::OnScreen onScreen (rig.e());
                    ASSERT_NO_FATAL_FAILURE (settle (rig, frame, base));
                    if (meterOnOutput)
                    {
                        EXPECT_TRUE (referenceFieldShows (rig)) << base << ": no VU Meter Ref Level field on screen";
                    }
                    check (rig, frame, base + (open ? ", page " + std::to_string (page) : ", pane closed"), page, dark);
                    // The resting rules once more with the values moved by
                    // the host off their marks: each edge-aligned slider's
                    // plate half its height along its track, so its edge
                    // crosses the label of the mark it rested on.
                    if (restingRules && ! open)
                    {
                        const float resting = placeOfTheControls (rig);
                        moveValuesOffTheirMarks (rig);
                        ASSERT_NO_FATAL_FAILURE (settle (rig, frame, base, resting));
                        check (rig, frame, base + ", values off their marks", -1, dark);
                    }
                }
    }

    // The frames over which the layers are built, the live views come (from
    // the seventh frame on, timed by the frames drawn so that a loaded
    // machine skips none of them) and a value's glide settles (the controls
    // and the sliders' plates stop moving); then one read back.
    static void settle (EditorRig& rig, Frame& frame, const std::string& base,
                        std::optional<float> movedFrom = std::nullopt)
    {
        bool views = false;
        for (int f = 0; f < 1200 && ! views; ++f)
        {
            ASSERT_TRUE (drawFrame (rig.e(), frame, false)) << base << ": no frame";
            views = editor_test::timeByFrames (rig.e()) != nullptr;
        }
        ASSERT_TRUE (views) << base << ": no live views";
        // With movedFrom, the controls must first leave that place (the
        // host's values reach the editor with its next ticks).
        bool moved = ! movedFrom.has_value();
        float last = -1.0f;
        int still = 0;
        for (int f = 0; f < 1200 && ! (moved && still >= 3); ++f)
        {
            ASSERT_TRUE (drawFrame (rig.e(), frame, false)) << base << ": no frame";
            const float now = placeOfTheControls (rig);
            moved = moved || now != *movedFrom;
            still = now == last ? still + 1 : 0;
            last = now;
        }
        ASSERT_TRUE (moved) << base << ": the values never moved";
        ASSERT_TRUE (drawFrame (rig.e(), frame, true)) << base << ": no frame";
        ASSERT_FALSE (rig.e().hasGLFailed());
    }

    // VU Meter Mode set to "OUT" as a host sets it, and VU Meter Ref Level to
    // -20 dBFS, the widest of its texts (figures are tabular: a minus and
    // two digits).
    static void setMeterOnOutput (QWKAudioProcessor& p)
    {
        const auto& table = p.parameter (0).getTable();
        std::optional<unsigned> mode, reference;
        for (unsigned i = 0; i < table.size(); ++i)
        {
            const std::string name = table.descriptor (i).name;
            if (name == "VU Meter Mode") mode = i;
            if (name == "VU Meter Ref Level") reference = i;
        }
        ASSERT_TRUE (mode && reference) << "no VU Meter Mode or VU Meter Ref Level";
        const auto& labels = table.descriptor (*mode).choiceLabels;
        const auto out =
            std::find_if (labels.begin(), labels.end(), [] (const char* l) { return std::string (l) == "OUT"; });
        ASSERT_NE (out, labels.end()) << "VU Meter Mode has no choice OUT";
        const float choice = table.descriptor (*mode).minValue + (float) (out - labels.begin());
        p.parameter ((int) *mode).setValueNotifyingHost (plainToNormalised (table, *mode, choice));
        p.parameter ((int) *reference).setValueNotifyingHost (plainToNormalised (table, *reference, -20.0f));
    }

    static bool referenceFieldShows (EditorRig& rig)
    {
        const auto& controls = rig.e().getControls();
        return std::any_of (controls.begin(), controls.end(), [] (const auto& c) {
            return c != nullptr && c->isShowing() && std::string (c->getDescriptor().name) == "VU Meter Ref Level";
        });
    }

    // Where the controls on screen and the sliders' plates are, summed: it
    // changes while any of them moves.
    static float placeOfTheControls (EditorRig& rig)
    {
        float sum = 0.0f;
        for (const auto& control : rig.e().getControls())
            if (control != nullptr && control->isShowing())
            {
                sum += rig.e().getLocalPoint (control.get(), Point<float>()).x;
                if (auto* slider = dynamic_cast<QWKSlider*> (control.get()))
                    sum += slider->valuePlate().getX() + slider->valuePlate().getY();
            }
        return sum;
    }

    // Each edge-aligned slider on screen, set as a host sets it, half its
    // plate's height along the track from where it rests (towards the
    // middle of the track).
    static void moveValuesOffTheirMarks (EditorRig& rig)
    {
        for (const auto& control : rig.e().getControls())
        {
            auto* slider = dynamic_cast<QWKSlider*> (control.get());
            if (slider == nullptr || ! slider->isShowing()) continue;
            const auto& row = slider->getDescriptor();
            const float track =
                row.horizontal ? slider->getGeometry().valueRect.width() : slider->getGeometry().valueRect.height();
            if (row.widgetStyle != WidgetStyle::edgeAligned || ! (track > 0.0f)) continue;
            auto& parameter = rig.p().parameter ((int) slider->getParameterIndex());
            const float v = parameter.getValue();
            const float step = (slider->valuePlate().getHeight() / 2.0f) / track;
            parameter.setValueNotifyingHost (std::clamp (v < 0.5f ? v + step : v - step, 0.0f, 1.0f));
        }
    }
};

TEST_F (OSTREL_LEGIBILITY_SUITE, EveryTextReadsOnItsSurfaceAtEverySizeInBothSchemesOnEveryPage) { checkEveryPicture(); }

// Two more rules: a slider's value plate leaves each scale label whole or
// hides it (where the editor rests, the default values sit on labelled marks,
// and with the values moved off them), and a field's caption drawn on its
// border has the border interrupted behind it.
TEST_F (OSTREL_LEGIBILITY_SUITE, RestingPlatesAndFieldNamesLeaveTheScaleAndBordersClear)
{
    restingRules = true;
    checkEveryPicture();
}

// The texts VU Meter Mode's "OUT" brings: the VU Meter Ref Level field (hidden
// under every other choice), its value at its widest, and the needle meter's
// "vu" scale with its unit caption; every rule above, pane closed, at the
// smallest size, the standard one and 200 % (where contrast is read).
TEST_F (OSTREL_LEGIBILITY_SUITE, TheReferenceFieldAndTheMeterReadWithTheMeterOnOutput)
{
    meterOnOutput = true;
    checkEveryPicture ({ 80, 100, 200 }, false);
}

// A tooltip is read whole: the one the Advanced Controls button shows, as the
// pointer rests on the button, lies inside the editor's window at every size,
// with the pane closed (the button then sits at the window's right edge) and
// open.
TEST_F (OSTREL_LEGIBILITY_SUITE, TheAdvancedControlsTooltipLiesInsideTheWindow)
{
    for (const int scale : { 100, 179, 200 })
        for (const bool open : { false, true })
        {
            const std::string base = std::string (OSTREL_PRODUCT) + " at " + std::to_string (scale) + " %, pane "
                                     + (open ? "open" : "closed");
            SCOPED_TRACE (base);
            EditorRig rig (OSTREL_PRODUCT_NS::product(), OSTREL_PRODUCT_NS::editorProduct(),
                           [&] (QWKAudioProcessor& p, QWKUserPrefs& prefs) {
                               prefs.uiScale.set (scale);
                               prefs.tooltips.set (QWKUserPrefs::Tooltips::enabled);
                               prefs.alwaysOpenAdvPane.set (QWKUserPrefs::AlwaysOpenAdvPane::disabled);
                               p.pluginState.setAdvancedPaneOpen (open);
                           });
            auto& e = rig.e();
            editor_test::OnScreen onScreen (e);
            // The window the user works in has the keyboard: JUCE shows
            // tooltips only for the application in front.
            ASSERT_NE (e.getPeer(), nullptr);
            e.getPeer()->grabFocus();
            ASSERT_TRUE (editor_test::pumpUntil ([] { return Process::isForegroundProcess(); }));

            auto& button = e.getTaskButtons().button (QWTaskButtonId::advancedControls);
            editor_test::UserInput user (e);
            // The pointer itself goes there (JUCE places a tooltip by it),
            // and the window hears it move.
            const auto centre = button.getScreenBounds().getCentre();
            Desktop::setMousePosition (centre);
            user.move (user.centreOf (button) + Point<float> (-6.0f, 0.0f));
            user.move (user.centreOf (button));
            ASSERT_TRUE (editor_test::pumpUntil ([&] { return Desktop::getMousePosition() == centre; }));
            auto& tip = e.getTooltipWindow();
            ASSERT_TRUE (editor_test::pumpUntil ([&] { return tip.isVisible(); })) << "no tooltip";
            const auto shown = tip.getScreenBounds();
            const auto window = e.getScreenBounds();
            EXPECT_TRUE (window.contains (shown))
                << "tooltip at " << shown.toString() << ", window at " << window.toString();
            tip.hideTip();
        }
}

// The keyboard focus ring a click leaves on VU Meter Mode (the caption right
// under the needle meter, "VU" over the choice it shows) keeps a whole pixel
// of ground between it and every text (the control's own, and VU Meter Ref
// Level's under it with "OUT"), the needle meter's bezel and the task
// button below, at sizes from the smallest to 200 %, the click landing on
// "DRIVE" (the widest choice) and on "OUT" (which shows the Ref Level). The
// ring is read from the frames: its dashes move every frame, so every pixel
// of its path changes as they pass (and nothing else does once the click's
// fades ended and the meter rests). The sidebar is drawn alike in both
// schemes; the light one is read.
TEST_F (OSTREL_LEGIBILITY_SUITE, TheVUModeFocusRingKeepsAPixelClearOfTheMeterAndTheTexts)
{
    for (const int scale : { 80, 100, 140, 200 })
    {
        const std::string base = std::string (OSTREL_PRODUCT) + " at " + std::to_string (scale) + " %";
        SCOPED_TRACE (base);
        EditorRig rig (OSTREL_PRODUCT_NS::product(), OSTREL_PRODUCT_NS::editorProduct(),
                       [&] (QWKAudioProcessor& p, QWKUserPrefs& prefs) {
                           prefs.uiScale.set (scale);
                           prefs.darkMode.set (QWKUserPrefs::DarkMode::off);
                           prefs.tooltips.set (QWKUserPrefs::Tooltips::disabled);
                           prefs.alwaysOpenAdvPane.set (QWKUserPrefs::AlwaysOpenAdvPane::disabled);
                           p.pluginState.setAdvancedPaneOpen (false);
                       });
        auto shared = std::make_shared<Frame>();
        Frame& frame = *shared;
        rig.e().afterFrame = [shared] { shared->afterFrame(); };
        editor_test::OnScreen onScreen (rig.e());
        ASSERT_NO_FATAL_FAILURE (settle (rig, frame, base));
        editor_test::UserInput user (rig.e());

        QWKControl* mode = nullptr;
        for (const auto& c : rig.e().getControls())
            if (c != nullptr && std::string (c->getDescriptor().name) == "VU Meter Mode") mode = c.get();
        ASSERT_NE (mode, nullptr) << "no VU Meter Mode";
        const auto& row = mode->getDescriptor();
        const unsigned index = mode->getParameterIndex();
        const int choices = (int) std::lround (row.maxValue - row.minValue) + 1;
        const float s = (float) frame.width / art.pane();
        const float k = (float) rig.e().getWidth() / art.pane();
        const auto bounds = rig.e().getLocalArea (mode, mode->getLocalBounds().toFloat()) / k;
        // Where the ring may be: the overlay the editor lays over the
        // focused control, 8 units round it.
        const Box overlay { bounds.getX() - 8, bounds.getY() - 8, bounds.getRight() + 8, bounds.getBottom() + 8 };
        const int x0 = std::max (0, (int) std::floor (overlay.x0 * s)), y0 = std::max (0, (int) std::floor (overlay.y0 * s));
        const int x1 = std::min (frame.width, (int) std::ceil (overlay.x1 * s)),
                  y1 = std::min (frame.height, (int) std::ceil (overlay.y1 * s));
        const auto crop = [&] { return frame.crop (x0, y0, x1 - x0, y1 - y0); };

        // "DRIVE", the widest choice (the ring's bottom edge touched it at
        // 80 %), and "OUT", which shows VU Meter Ref Level under the ring.
        for (const char* choice : { "DRIVE", "OUT" })
        {
            const auto& labels = row.choiceLabels;
            const auto at = std::find_if (labels.begin(), labels.end(),
                                          [&] (const char* l) { return std::string (l) == choice; });
            ASSERT_NE (at, labels.end()) << "VU Meter Mode has no choice " << choice;
            const int shown = (int) (at - labels.begin());
            const std::string name = base + ", clicked to " + choice;
            SCOPED_TRACE (name);
            // The host sets the choice before; the click steps to `shown`.
            rig.setPlain (index, row.minValue + (float) ((shown + choices - 1) % choices));
            ASSERT_TRUE (drawFrame (rig.e(), frame, false));
            user.click (user.centreOf (*mode));
            ASSERT_TRUE (editor_test::pumpUntil ([&] { return mode->hasKeyboardFocus (false); })) << "no focus";
            ASSERT_EQ (std::lround (normalisedToPlainSnapped (rig.p().parameter ((int) index).getTable(), index,
                                                              rig.p().parameter ((int) index).getValue())),
                       std::lround (row.minValue) + shown);
            user.move ({ -5.0f, -5.0f });

            // The click's fades (the hover marks, the choice) end, and the
            // meter above comes to rest.
            const Box meterTop { overlay.x0, overlay.y0 - 40.0f, overlay.x1, overlay.y0 };
            std::vector<std::uint8_t> lastMeter;
            bool resting = false;
            for (int f = 0; f < 1200 && ! resting; ++f)
            {
                ASSERT_TRUE (drawFrame (rig.e(), frame, true)) << "no frame";
                const auto meter = frame.crop (x0, std::max (0, (int) (meterTop.y0 * s)), x1 - x0,
                                               (int) (40.0f * s));
                const auto& channels = mode->getPainter()->animations;
                resting = meter == lastMeter && std::none_of (channels.begin(), channels.end(), [] (const auto& ch) {
                              return ch->isRunning();
                          });
                lastMeter = meter;
            }
            ASSERT_TRUE (resting) << "the control's fades or the meter never came to rest";

            // The ring: every pixel that comes to differ from the first
            // frame (by more than 6 levels: what shows) while the dashes
            // move. Each frame moves them a ninetieth of their period, 7
            // units of which a dash takes 4: after 60 frames every pixel
            // under a dash at first has been left by it, and every pixel in
            // a gap reached by the next.
            std::vector<bool> ring ((std::size_t) ((x1 - x0) * (y1 - y0)), false);
            const auto first = crop();
            int ringPixels = 0;
            for (int f = 0; f < 60; ++f)
            {
                ASSERT_TRUE (drawFrame (rig.e(), frame, true)) << "no frame";
                const auto current = crop();
                for (std::size_t p = 0; p < ring.size(); ++p)
                    for (int c = 0; c < 3 && ! ring[p]; ++c)
                        if (std::abs ((int) current[p * 4 + (std::size_t) c] - (int) first[p * 4 + (std::size_t) c]) > 6)
                        {
                            ring[p] = true;
                            ++ringPixels;
                        }
            }
            ASSERT_GT (ringPixels, 0) << "no focus ring";

            Picture pic;
            ASSERT_NO_FATAL_FAILURE (readPicture (rig, frame, name, -1, false, pic));
            // What the ring keeps clear of: the texts (and the task buttons'
            // boxes), and the live views with their bezels a unit round them.
            std::vector<std::pair<std::string, Box>> clearOf;
            for (const auto& t : pic.texts)
                if (! t.plate && ! t.tag) clearOf.push_back ({ t.what, t.box });
            for (const auto& v : pic.views)
                clearOf.push_back ({ "the live view at " + describe (v), { v.x0 - 1, v.y0 - 1, v.x1 + 1, v.y1 + 1 } });

            Box around { 1e9f, 1e9f, -1e9f, -1e9f };
            std::vector<std::string> touching (clearOf.size());
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x)
                {
                    if (! ring[(std::size_t) ((y - y0) * (x1 - x0) + (x - x0))]) continue;
                    const Box pixel { (float) x / s, (float) y / s, (float) (x + 1) / s, (float) (y + 1) / s };
                    around = { std::min (around.x0, pixel.x0), std::min (around.y0, pixel.y0),
                               std::max (around.x1, pixel.x1), std::max (around.y1, pixel.y1) };
                    for (std::size_t n = 0; n < clearOf.size(); ++n)
                    {
                        // The pixels the box reaches into, and those next to
                        // them: a ring pixel there leaves no whole pixel of
                        // ground between.
                        const Box& b = clearOf[n].second;
                        const int bx0 = (int) std::floor (b.x0 * s) - 1, by0 = (int) std::floor (b.y0 * s) - 1;
                        const int bx1 = (int) std::ceil (b.x1 * s), by1 = (int) std::ceil (b.y1 * s);
                        if (touching[n].empty() && x >= bx0 && x <= bx1 && y >= by0 && y <= by1)
                            touching[n] = "the ring's pixel at " + describe (pixel);
                    }
                }
            for (std::size_t n = 0; n < clearOf.size(); ++n)
                EXPECT_TRUE (touching[n].empty()) << name << ": the focus ring touches " << clearOf[n].first << " at "
                                                  << describe (clearOf[n].second) << ": " << touching[n];

            // And it rings the control's texts.
            for (const auto& t : pic.texts)
                if (t.parameter == (int) index && ! t.area)
                {
                    EXPECT_TRUE (around.contains (t.box, 0.0f))
                        << name << ": " << t.what << " at " << describe (t.box) << " outside the ring at "
                        << describe (around);
                }
            keep (pic, frame);
        }
    }
}
