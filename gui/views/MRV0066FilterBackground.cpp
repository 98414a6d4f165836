/*
 * Draws a filter display's grid and works out where its labels stand. Writes to setHalfRangeDb and
 * setHighlighted mark layer 0 dirty, and drawGrid then paints the decade lines, the labels from
 * gridLabels and the ticks from dbRows. gridLabels also feeds drawnTexts, so the reported texts
 * match the painted ones. drawGrid moves the highlight fade on as it draws, and advance keeps
 * asking for new frames while that fade runs. Until a half range above 0 is set there is a
 * frequency grid but no dB scale.
 */
#include "gui/views/MRV0066FilterBackground.h"

#include "platform/gfx/Font.h"
#include "platform/gfx/PathEffect.h"
#include "gui/framework/QWKTextStyle.h"

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

namespace
{

struct GridFrequency
{
    float hz;
    const char* label;
};

// Entries that are a power of ten get a vertical line and a size 12 label; the others get a size
// 10 label and no line.
constexpr GridFrequency gridFrequencies[] = { { 20, "20" },     { 50, "50" },    { 100, "100" }, { 250, "250" },
                                              { 500, "500" },   { 1000, "1K" },  { 2000, "2K" }, { 4000, "4K" },
                                              { 10000, "10K" }, { 20000, "20K" } };

// The display's bottom band carries the legend of the filter controls'
// names in two lines (the editor's artwork, drawn under the view; its upper
// line's caps begin 18.2 units above the bottom edge): the decade lines stop
// above it, as they start below their own labels, so that no line crosses a
// name.
constexpr float legendBand = 21.0f;

gfx::Color grey (unsigned level) { return gfx::colorARGB (255, level, level, level); }

// Half away from zero.
float roundHalfAway (float v) { return std::round (v); }

gfx::Color interpolate (gfx::Color from, gfx::Color to, float amount)
{
    return juce::Colour (from).interpolatedWith (juce::Colour (to), amount).getARGB();
}

} // namespace

namespace
{

// The returned bottom is the text's baseline, so descenders hang below the rectangle. In a box
// from 1 to 13 with a cap height of 8, the baseline lands at 7 + 4 = 11 and the top at 3.
gfx::Rect placeCentredLabel (const juce::QWKTextStyle& style, const char* utf8, float left, float top, float right,
                             float bottom)
{
    const float tw = style.font.measureText (utf8, std::strlen (utf8), gfx::TextEncoding::utf8);
    gfx::FontMetrics metrics;
    style.font.getMetrics (&metrics);
    const float x = left + (right - left) / 2.0f - tw / 2.0f;
    const float baseline = top + (bottom - top) / 2.0f + metrics.capHeight / 2.0f;
    return gfx::Rect::fromLTRB (x, baseline - metrics.capHeight, x + tw, baseline);
}

} // namespace

void drawCentredLabel (gfx::Canvas* canvas, const char* utf8, std::uint32_t argb, float fontSize, float left, float top,
                       float right, float bottom)
{
    if (canvas == nullptr || utf8 == nullptr) return;
    const juce::QWKTextStyle style (4, argb, 1, 0xff111111u, 0, fontSize);
    const auto box = placeCentredLabel (style, utf8, left, top, right, bottom);
    gfx::Paint paint (style.colour);
    paint.setAntiAlias (true);
    canvas->drawSimpleText (utf8, std::strlen (utf8), gfx::TextEncoding::utf8, box.left, box.bottom, style.font, paint);
}

gfx::Rect centredLabelBox (const char* utf8, float fontSize, float left, float top, float right, float bottom)
{
    if (utf8 == nullptr) return {};
    return placeCentredLabel (juce::QWKTextStyle (4, 0xff000000u, 1, 0xff111111u, 0, fontSize), utf8, left, top, right,
                              bottom);
}

MRV0066FilterBackground::MRV0066FilterBackground (const SketchProduct& productIn, int id, MRVRange<float> range)
    : MRVSketch (productIn, id, {}), mFrequencyRange (range)
{
    zOrder = 0;
    // The fade starts out finished, so the first frame shows the level as it stands.
    mHighlightFade.active = false;
    mHighlightFade.progress = 1.0f;
    mHighlightFade.setDuration (500.0f);
    // This has to come before the access to layers[0] below. The callback holds this, so the layer
    // must not outlive the object.
    defineSkiaDrawLayer (0, [this] (gfx::Canvas* c) { drawGrid (c); });
    // The grid is a setting, not a measurement: drawn with metering off too.
    layers[0].metering = false;
}

MRV0066FilterBackground::~MRV0066FilterBackground() = default;

void MRV0066FilterBackground::advance (float)
{
    // drawGrid steps the fade once per draw, so the layer has to be marked again until the fade
    // ends; otherwise it would stick after one frame.
    if (mHighlightFade.active && ! layers.empty()) layers[0].markDirty();
}

void MRV0066FilterBackground::setHalfRangeDb (float decibels)
{
    if (decibels == mHalfRangeDb) return;
    mHalfRangeDb = decibels;
    layers[0].markDirty();
}

void MRV0066FilterBackground::setHighlighted (bool highlighted)
{
    if (highlighted == mHighlighted) return;
    mHighlighted = highlighted;
    // mHighlightLevel is left as it is, so a change in mid-fade eases on from the level reached
    // instead of jumping.
    mHighlightFade.start();
    layers[0].markDirty();
}

float MRV0066FilterBackground::dbStep (float s) { return s >= 20.0f ? 6.0f : s >= 15.0f ? 3.0f : 1.5f; }

std::vector<MRV0066FilterBackground::DbRow> MRV0066FilterBackground::dbRows (float s, float h)
{
    std::vector<DbRow> rows;
    // The negated test also turns away NaN; a zero s would break the divisions below.
    if (! (s > 0.0f)) return rows;
    const float step = dbStep (s);
    // A half range of 24 has step 6 and n = 4, giving rows 0, 6, 12, 18 and 24. A half range of 20
    // gives n = 3 and ends at 18.
    const int n = static_cast<int> (std::floor (s / step));
    for (int i = 0; i <= n; ++i)
    {
        DbRow row;
        const float d = static_cast<float> (i) * step;
        row.decibels = d;
        // With s = 24, h = 240 and d = 6 the upper tick is at 240 - 150 = 90 and the lower at 150,
        // less 0.5 each. The half unit makes a stroke one unit wide cover a whole unit, here 89 to
        // 90.
        row.yUpper = roundHalfAway (h - h * (s + d) / (2.0f * s)) - 0.5f;
        row.yLower = roundHalfAway (h - h * (s - d) / (2.0f * s)) - 0.5f;
        // d reaches s only when the step divides the half range: at 20 the last row is 18, and no
        // dashed line marks the top edge.
        row.dashed = d == 0.0f || d == s;
        row.lineY = roundHalfAway (h - h * (s + d) / (2.0f * s));
        // An even number of steps leaves no fraction: with step 6, d = 12 gives 1 and a label,
        // while d = 18 gives 1.5 and short ticks.
        const float half = d / (2.0f * step);
        row.labelled = ! row.dashed && half - std::trunc (half) < 0.1f;
        rows.push_back (row);
    }
    return rows;
}

std::string MRV0066FilterBackground::numberText (float v)
{
    char buffer[32];
    std::snprintf (buffer, sizeof buffer, "%g", static_cast<double> (v));
    return buffer;
}

// Each channel moves towards 255 by alpha, rounded down: 0 under alpha 57 becomes 255 - 198 = 57.
// Alpha 0 returns the channel unchanged and alpha 255 gives white. An alpha above 255 would wrap
// in the subtraction.
gfx::Color MRV0066FilterBackground::overlayWhite (gfx::Color c, unsigned alpha)
{
    const auto channel = [alpha] (unsigned v) {
        const int d = (static_cast<int> (v) - 255) * static_cast<int> (255 - alpha);
        // floor division by 256 (d is never positive)
        return static_cast<unsigned> (255 + (d >= 0 ? d / 256 : -((-d + 255) / 256)));
    };
    return gfx::colorARGB (255, channel (gfx::colorR (c)), channel (gfx::colorG (c)), channel (gfx::colorB (c)));
}

gfx::Color MRV0066FilterBackground::decadeColour() const { return grey (darkMode ? 51 : 230); }
gfx::Color MRV0066FilterBackground::dbLineColour() const { return grey (darkMode ? 56 : 199); }
// The labels are the frequency and dB scales' numbers, on the display's
// dark ground in both schemes: grey 102 read at 3.07:1 at most there, and
// its thin figures at 80 % under 3:1; grey 128 reads at 4.5:1.
gfx::Color MRV0066FilterBackground::labelColour() const { return grey (darkMode ? 128 : 191); }

gfx::Color MRV0066FilterBackground::highlightColour() const
{
    const auto& c = spec->color1;
    const gfx::Color entry = gfx::Color4f { c.red, c.green, c.blue, 1.0f }.toColor();
    // round(0.3 x 255 x the label's alpha): 0.4 in dark mode, 0.75 in light.
    return overlayWhite (entry, darkMode ? 31u : 57u);
}

std::vector<MRV0066FilterBackground::GridLabel> MRV0066FilterBackground::gridLabels() const
{
    std::vector<GridLabel> labels;
    const float w = spec->bounds.width, h = spec->bounds.height;
    const float lnLo = std::log (mFrequencyRange.lo), lnHi = std::log (mFrequencyRange.hi);
    for (const auto& g : gridFrequencies)
    {
        // Equal ratios take equal widths. With a range of 20 to 20000 and a width of 600, 100 Hz
        // falls at 0.233 x 600, rounded to 140. drawGrid repeats this formula for its lines, so
        // the two must change together.
        const float x = roundHalfAway ((std::log (g.hz) - lnLo) / (lnHi - lnLo) * w);
        if (x < 0.0f || x > w) continue;
        const float decade = std::log10 (g.hz);
        // The logarithm of a power of ten has no fraction: 1000 gives 3, while 2000 gives about
        // 3.3.
        if (decade - std::trunc (decade) < 0.01f)
            labels.push_back ({ g.label, 12.0f, x - 20.0f, 1.0f, x + 20.0f, 13.0f });
        else
            labels.push_back ({ g.label, 10.0f, x - 20.0f, 0.5f, x + 20.0f, 12.5f });
    }
    // The dB labels end 3 units inside the right edge, centred in a box as
    // wide as the widest of them: a box of fixed width (12 units) centred
    // the three-figure labels ("+24", 20.3 units at size 12) over the edge,
    // and the view, which draws nothing past it, cut their last figure off.
    std::vector<std::pair<std::string, float>> decibels;
    for (const auto& row : dbRows (mHalfRangeDb, h))
        if (! row.dashed && row.labelled)
        {
            std::string up (1, '+'); // built up: GCC 12 warns falsely on "+" + text
            up.append (numberText (row.decibels));
            decibels.push_back ({ up, row.yUpper });
            decibels.push_back ({ numberText (-row.decibels), row.yLower });
        }
    constexpr float dbSize = 12.0f, dbRight = 3.0f;
    float widest = 0.0f;
    // The measured width does not depend on the box, so a box of no width serves here.
    for (const auto& [text, y] : decibels)
        widest = std::max (widest, centredLabelBox (text.c_str(), dbSize, 0.0f, y - 6.0f, 0.0f, y + 6.0f).width());
    for (const auto& [text, y] : decibels)
        labels.push_back ({ text, dbSize, w - dbRight - widest, y - 6.0f, w - dbRight, y + 6.0f, true });
    return labels;
}

gfx::Color MRV0066FilterBackground::gridLabelColour (const GridLabel& label) const
{
    return label.decibels ? interpolate (labelColour(), highlightColour(), mHighlightLevel) : labelColour();
}

// The colours follow mHighlightLevel as the last drawGrid left it.
std::vector<SketchText> MRV0066FilterBackground::drawnTexts() const
{
    std::vector<SketchText> texts;
    for (const auto& l : gridLabels())
        texts.push_back ({ l.text,
                           centredLabelBox (l.text.c_str(), l.fontSize, l.left, l.top, l.right, l.bottom),
                           0.0f,
                           {},
                           gridLabelColour (l) });
    return texts;
}

void MRV0066FilterBackground::drawGrid (gfx::Canvas* canvas)
{
    // The level has to be eased before anything is painted, because the labels and the right-hand
    // ticks both take their colour from it.
    mHighlightFade.beginFrame();
    const float target = mHighlighted ? 1.0f : 0.0f;
    mHighlightLevel = mHighlightFade.ease (mHighlightLevel, target);

    if (canvas != nullptr)
    {
        const float w = spec->bounds.width, h = spec->bounds.height;
        const gfx::Color a = decadeColour(), b = dbLineColour(), hl = highlightColour();
        gfx::Paint line;
        line.setStyle (gfx::Paint::Style::stroke);
        line.setStrokeWidth (1.0f);

        // Frequency grid.
        const float lnLo = std::log (mFrequencyRange.lo), lnHi = std::log (mFrequencyRange.hi);
        gfx::Path decades;
        for (const auto& g : gridFrequencies)
        {
            const float x = roundHalfAway ((std::log (g.hz) - lnLo) / (lnHi - lnLo) * w);
            if (x < 0.0f || x > w) continue;
            const float decade = std::log10 (g.hz);
            // The line starts below the label and leaves a gap of 4 units for the 0 dB line. With
            // h = 240 it runs from 14 to 118 and from 122 to 219.
            if (decade - std::trunc (decade) < 0.01f)
                decades.moveTo (x, 14.0f)
                    .lineTo (x, h / 2.0f - 2.0f)
                    .moveTo (x, h / 2.0f + 2.0f)
                    .lineTo (x, h - legendBand);
        }
        line.setColor (a);
        canvas->drawPath (decades, line);

        for (const auto& label : gridLabels())
            drawCentredLabel (canvas, label.text.c_str(), gridLabelColour (label), label.fontSize, label.left,
                              label.top, label.right, label.bottom);

        // dB grid.
        const gfx::Color rightTicks = interpolate (b, hl, mHighlightLevel);
        gfx::Path left, right;
        for (const auto& row : dbRows (mHalfRangeDb, h))
        {
            if (row.dashed)
            {
                // The dash effect goes on a copy, since line is used again for the solid ticks.
                // The copy still carries the decade colour, hence the new colour.
                gfx::Paint dashed = line;
                dashed.setColor (b);
                const float intervals[] = { 3.0f, 3.0f };
                dashed.setPathEffect (gfx::PathEffect::makeDash (intervals, 2, 0.0f));
                canvas->drawLine (0.0f, row.lineY, w, row.lineY, dashed);
            }
            else if (row.labelled)
            {
                // Labelled rows get no tick on the right, because the label stands there.
                left.moveTo (0.0f, row.yUpper).lineTo (12.0f, row.yUpper);
                left.moveTo (0.0f, row.yLower).lineTo (12.0f, row.yLower);
            }
            else
            {
                left.moveTo (0.0f, row.yUpper).lineTo (5.0f, row.yUpper);
                left.moveTo (0.0f, row.yLower).lineTo (5.0f, row.yLower);
                right.moveTo (w - 5.0f, row.yUpper).lineTo (w, row.yUpper);
                right.moveTo (w - 5.0f, row.yLower).lineTo (w, row.yLower);
            }
        }
        // The ticks are gathered in two paths because only the right-hand ones fade with the
        // highlight.
        line.setColor (b);
        canvas->drawPath (left, line);
        line.setColor (rightTicks);
        canvas->drawPath (right, line);
    }

    // This stays outside the canvas test, so the fade moves on even when there is nothing to draw
    // on.
    mHighlightFade.stepFrame();
}
