/*
 * Fits a list of shaped text runs into a rectangle with one uniform scale and a shift. Measuring
 * and drawing use the same union of run bounds and the same placement, so the two agree. Both
 * check the ready flag before they touch the runs.
 */
#include "gui/controls/QWKTextRunList.h"

#include "platform/gfx/Matrix.h"

#include <cmath>

namespace juce
{
namespace
{

// Solves for the shift that goes with the scale, cancelling the bounds' own offset. Right-aligned
// with x 0, width 100, scale 2, bounds left 2 and bounds width 10, px is 100 - 24 = 76.
gfx::Point placement (const QWKTextList& list, const gfx::Rect& b, float x, float y, float width, float height,
                      float scale)
{
    float px = 0.0f;
    if (list.alignment == 1)
        px = x - b.left * scale;
    else if (list.alignment == 2)
        px = x + width - (b.left + b.width()) * scale;
    else
        px = x + width / 2.0f - (b.left + b.width() / 2.0f) * scale;
    const float py = y + height / 2.0f - (b.top + b.height() / 2.0f) * scale;
    return { px, py };
}

} // namespace

gfx::Rect textRunListBounds (const QWKTextList& list, float x, float y, float width, float height, float scale)
{
    if (! list.ready.load (std::memory_order_acquire)) return {};
    const gfx::Rect b = unionOfRunBounds (list.runs);
    const gfx::Point p = placement (list, b, x, y, width, height, scale);
    return gfx::Rect::fromXYWH (p.x + b.left * scale, p.y + b.top * scale, b.width() * scale, b.height() * scale);
}

void drawTextRunList (const QWKTextList& list, gfx::Canvas* canvas, float x, float y, float width, float height,
                      float scale)
{
    if (! list.ready.load (std::memory_order_acquire)) return;
    const int count = canvas->save();
    const gfx::Rect b = unionOfRunBounds (list.runs);
    const gfx::Point p = placement (list, b, x, y, width, height, scale);
    canvas->concat (gfx::Matrix::makeAll (scale, 0.0f, p.x, 0.0f, scale, p.y));
    if (list.alpha != 1.0f)
    {
        // Clamped before conversion to a byte; 0.5 gives 128.
        const float a = list.alpha > 0.0f ? (list.alpha < 1.0f ? list.alpha : 1.0f) : 0.0f;
        canvas->saveLayerAlpha (nullptr, (unsigned) std::lround (a * 255.0f));
    }
    // Each run was shaped at its own origin (left end of its bounds, on the
    // baseline), so the runs sit side by side as laid out.
    for (const auto& run : list.runs)
        run.drawInRect (canvas, { run.bounds.left, run.bounds.bottom }, {}, {});
    // Closes the alpha layer too, if one was opened.
    canvas->restoreToCount (count);
}

} // namespace juce
