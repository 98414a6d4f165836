/*
 * Labels a graph's right edge with a dB scale and lets a press in a narrow strip step the graph's
 * range. The scale value set from outside is the only source of the labels: their text and heights
 * are derived anew from it, and drawing and text reporting share the same box and colour
 * functions, so the two agree. Mouse events only flip the hover flag and start the fade. The
 * redraws then move the hover amount, and the per-frame advance keeps requesting them while the
 * fade is active.
 */
#include "gui/views/MRV0066GRHistoryControls.h"

#include "gui/controls/QWKSketchControl.h"
#include "gui/sketch/SketchColour.h"

#include <algorithm>
#include <cmath>

namespace
{

std::uint32_t opaqueArgb (const SketchRgb& c)
{
    // Clamping comes first because converting a negative or too large float to unsigned is
    // undefined; 0.5 becomes 127.5 and rounds to 128.
    const auto byte = [] (float v) { return static_cast<unsigned> (std::round (std::clamp (v, 0.0f, 1.0f) * 255.0f)); };
    return gfx::colorARGB (255, byte (c.red), byte (c.green), byte (c.blue));
}

} // namespace

MRV0066GRHistoryControls::MRV0066GRHistoryControls (const SketchProduct& productIn, int id)
    : MRVSketch (productIn, id, {}),
      mLabelStyle (12, opaqueArgb (spec->color1), 2, 0xff111111u, 0, 10.0f, { { "wght", labelWeight } })
{
    mHoverFade.setDuration (500.0f);
    zOrder = 1000;
    defineSkiaDrawLayer (0, [this] (gfx::Canvas* c) { drawLabels (c); });
}

MRV0066GRHistoryControls::~MRV0066GRHistoryControls() = default;

float MRV0066GRHistoryControls::bandHeight() const { return product.spec (sketchId + 1).bounds.height; }

void MRV0066GRHistoryControls::advance (float)
{
    // The fade moves on only inside drawLabels, so without a fresh dirty mark on each advance it
    // would stop after one redraw.
    if (mHoverFade.active && ! layers.empty()) layers[0].markDirty();
}

bool MRV0066GRHistoryControls::hitTest (float x, float y)
{
    const float w = spec->bounds.width, h1 = bandHeight();
    // The height test matters at y = 0, which would otherwise hit a band of height 0. With a width
    // of 600 the strip covers x from 575 to 600.
    return h1 > 0.0f && x >= w - 25.0f && x <= w && y >= 0.0f && y <= h1;
}

bool MRV0066GRHistoryControls::handleMouseEvent (SketchMouseEventKind kind, const juce::MouseEvent& event,
                                                 std::vector<ParameterAction>&)
{
    switch (kind)
    {
        case SketchMouseEventKind::enter:
            // exchange returns the previous state, so a repeated enter does not restart a running
            // fade.
            if (! mHover.exchange (true)) mHoverFade.start();
            return true;
        case SketchMouseEventKind::exit:
            if (mHover.exchange (false)) mHoverFade.start();
            return true;
        case SketchMouseEventKind::down:
            // The control decides the step (and whether it wraps) from the
            // modifiers; without a control a press does nothing.
            if (! sketchControls.empty() && controlLink != nullptr)
                controlLink->stepUp (*sketchControls.front(), event.mods);
            return true;
        default: return false;
    }
}

void MRV0066GRHistoryControls::addSketchComponents (std::vector<std::shared_ptr<juce::QWKComponent>> components)
{
    // The base class goes first because the loop below walks its sketchControls; the components
    // argument is moved from and must not be read afterwards.
    MRVSketch::addSketchComponents (std::move (components));
    for (auto& control : sketchControls)
        control->setWantsKeyboardFocus (false);
}

void MRV0066GRHistoryControls::setDbPerDivision (float decibels)
{
    // Validity is tested before the value is read, so the first call always gets through.
    if (mDbPerDivision.isValid() && mDbPerDivision.value() == decibels) return;
    mDbPerDivision = decibels;
    layers[0].markDirty();
}

std::vector<MRV0066GRHistoryControls::Label> MRV0066GRHistoryControls::labels() const
{
    std::vector<Label> result;
    if (! mDbPerDivision.isValid()) return result;
    const float h = spec->bounds.height;
    // Rows are sixteenths of the height, but never centred above 11.5, which keeps the top label
    // in view. With h = 320, row 0 gives 11.5 and row 2 gives 39.5.
    const auto rowY = [h] (int i) { return std::max (h * 0.0625f * static_cast<float> (i), 12.0f) - 0.5f; };
    result.push_back ({ "dB", rowY (0), true });
    for (int i = 2; i <= 14; i += 2)
    {
        // At 3 dB per division the texts run 6, 12, 18 up to 42; only the first two of them, and
        // "dB", follow the hover.
        const auto value = static_cast<long> (std::round (static_cast<float> (i) * mDbPerDivision.value()));
        result.push_back ({ std::to_string (value), rowY (i), i <= 4 });
    }
    return result;
}

gfx::Rect MRV0066GRHistoryControls::labelBox (const Label& label) const
{
    const auto& font = mLabelStyle.font;
    gfx::FontMetrics metrics;
    font.getMetrics (&metrics);
    const float right = spec->bounds.width - 8.5f;
    const float tw = font.measureText (label.text.data(), label.text.size(), gfx::TextEncoding::utf8);
    const float x = mLabelStyle.alignment == juce::QWKTextStyle::alignLeft    ? right
                    : mLabelStyle.alignment == juce::QWKTextStyle::alignRight ? right - tw
                                                                              : right - tw / 2.0f;
    // Half the cap height below the centre puts the capitals evenly around it: centre 39.5 and cap
    // height 8 give a baseline of 43.5.
    const float baseline = label.centreY + metrics.capHeight / 2.0f;
    return gfx::Rect::fromLTRB (x, baseline - metrics.capHeight, x + tw, baseline);
}

gfx::Color4f MRV0066GRHistoryControls::labelColour (const Label& label) const
{
    const auto& text = spec->namedColors.at ("text");
    const auto& b = darkMode ? text.second : text.first;
    const gfx::Color4f faint { b.red, b.green, b.blue, labelAlpha };
    if (! label.followsHover) return faint;
    const auto& a = spec->color1;
    return mixColoursHSL (mHoverAmount, faint, { a.red, a.green, a.blue, 1.0f });
}

std::vector<SketchText> MRV0066GRHistoryControls::drawnTexts() const
{
    std::vector<SketchText> texts;
    for (const auto& label : labels())
        texts.push_back ({ label.text, labelBox (label), 0.0f, {}, labelColour (label).toColor() });
    return texts;
}

void MRV0066GRHistoryControls::drawLabels (gfx::Canvas* canvas)
{
    // The fade is stepped even when nothing can be drawn, so it still runs to its end. The hover
    // amount must be eased before the loop, since labelColour reads it.
    mHoverFade.beginFrame();
    mHoverAmount = mHoverFade.ease (mHoverAmount, mHover ? 1.0f : 0.0f);

    if (canvas != nullptr && mDbPerDivision.isValid())
    {
        for (const auto& label : labels())
        {
            const auto box = labelBox (label);
            gfx::Paint paint (mLabelStyle.colour);
            paint.setAntiAlias (true);
            // Replaces the style's fixed colour given to the paint above.
            paint.setColor4f (labelColour (label));
            canvas->drawSimpleText (label.text.data(), label.text.size(), gfx::TextEncoding::utf8, box.left, box.bottom,
                                    mLabelStyle.font, paint);
        }
    }

    mHoverFade.stepFrame();
}
