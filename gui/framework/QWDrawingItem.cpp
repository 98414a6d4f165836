/*
 * Paints vector shapes onto a canvas. A list's draw goes through drawEach, which sets up the
 * optional alpha layer and hands the items over in list order, so later items cover earlier ones.
 * Within an item the calls run fill, shadow, stroke.
 */
#include "gui/framework/QWDrawingItem.h"

#include <algorithm>
#include <cmath>

namespace juce
{

namespace
{

void drawFill (const QWDrawingItem& item, gfx::Canvas* canvas)
{
    // A zero colour with a shader takes the other branch, where the path effect and mask filter
    // are not applied.
    if (item.fillColour != 0)
    {
        gfx::Paint paint (item.fillColour);
        paint.setAntiAlias (true);
        paint.setShader (item.fillShader);
        paint.setPathEffect (item.pathEffect);
        paint.setMaskFilter (item.maskFilter);
        canvas->drawPath (item.path, paint);
    }
    else if (item.fillShader != nullptr)
    {
        gfx::Paint paint;
        paint.setAntiAlias (true);
        paint.setShader (item.fillShader);
        canvas->drawPath (item.path, paint);
    }
}

} // namespace

void QWDrawingItem::draw (gfx::Canvas* canvas) const
{
    if (canvas == nullptr) return;
    if (hasShadow)
    {
        canvas->save();
        canvas->clipRect (gfx::Rect::fromXYWH (
                              static_cast<float> (shadowArea.getX()), static_cast<float> (shadowArea.getY()),
                              static_cast<float> (shadowArea.getWidth()), static_cast<float> (shadowArea.getHeight())),
                          gfx::ClipOp::intersect, true);
        // Drawn inside the clip, so the fill is cut to shadowArea as well; the stroke comes after
        // the restore and is not.
        drawFill (*this, canvas);
        gfx::Paint shadow (shadowColour);
        shadow.setAntiAlias (true);
        shadow.setMaskFilter (gfx::MaskFilter::makeBlur (
            gfx::BlurStyle::normal, gfx::blurRadiusToSigma (static_cast<float> (shadowRadius) * 0.5f)));
        canvas->drawPath (path, shadow);
        canvas->restore();
    }
    else
        drawFill (*this, canvas);

    if (hasStroke)
    {
        gfx::Paint stroke (strokeColour);
        stroke.setAntiAlias (true);
        stroke.setStyle (gfx::Paint::Style::stroke);
        stroke.setStrokeWidth (strokeWidth);
        canvas->drawPath (path, stroke);
    }
}

void QWDrawingItemList::draw (gfx::Canvas* canvas) const
{
    drawEach (canvas, [] (const QWDrawingItem& item, gfx::Canvas* c) { item.draw (c); });
}

unsigned QWDrawingItemList::layerAlphaByte() const
{
    // Clamping keeps the result within 0 to 255; an alpha of 0.5 gives 127.5, which rounds to 128.
    return static_cast<unsigned> (std::lround (std::clamp (alpha, 0.0f, 1.0f) * 255.0f));
}

} // namespace juce
