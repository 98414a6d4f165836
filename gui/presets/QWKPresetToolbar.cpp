/*
 * Paints a title bar across the top 24 pixels of its component in three layers: a blurred shadow,
 * an opaque bar and the text. The constructor hands the painter a raw pointer to the component's
 * scaffold, and paint reads position, width and colours from it on each call.
 */
#include "gui/presets/QWKPresetToolbar.h"

#include "gui/framework/QWKColorPalette.h"
#include "gui/framework/QWKTextRun.h"
#include "gui/framework/QWKTextStyle.h"
#include "gui/framework/QWKTypefaces.h"
#include "platform/gfx/MaskFilter.h"

namespace juce
{

QWKPresetToolbar::QWKPresetToolbar (std::shared_ptr<QWKPresetController> controller)
    : mController (std::move (controller)), painter (std::make_shared<Painter>())
{
    painter->scaffold = scaffold.get();
    setPainter (painter);
}

QWKPresetToolbar::~QWKPresetToolbar() = default;

void QWKPresetToolbar::Painter::paint (gfx::Canvas* canvas)
{
    if (canvas == nullptr || scaffold == nullptr) return;
    const float x = scaffold->position.x, y = scaffold->position.y;
    const auto bar =
        gfx::Rect::fromXYWH (x, y, static_cast<float> (scaffold->bounds.width), static_cast<float> (barHeight));

    gfx::Paint shadow (0xbf000000u);
    shadow.setMaskFilter (gfx::MaskFilter::makeBlur (gfx::BlurStyle::normal, gfx::blurRadiusToSigma (5.0f)));
    // Drawn before the bar, which then covers the shadow except where the blur spreads past its
    // edges.
    canvas->drawRect (bar.inset (2.0f, 2.0f), shadow);

    // Forcing the alpha byte to 0xff keeps the shadow from showing through a translucent palette
    // colour.
    canvas->drawRect (bar, gfx::Paint (scaffold->getColour (listBackgroundColourId) | 0xff000000u));

    const QWKTextStyle style (QWKTextBold, scaffold->getColour (textColourId), 1, 0xff111111, 0, 15.0f);
    drawTextInRect (canvas, "Presets", style, 0, { bar.left, bar.top }, { bar.right, bar.bottom });
}

} // namespace juce
