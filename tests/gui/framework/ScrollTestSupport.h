#pragma once

// Synthetic mouse and wheel events and a painter-to-pixels helper for the
// scroll bar and viewport tests.

#include "gui/framework/QWKSkiaComponent.h"
#include "platform/gfx/Surface.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace scroll_test
{

inline juce::MouseEvent mouseAt (juce::Component& c, int x, int y, juce::ModifierKeys mods = {})
{
    const juce::Time t (1000);
    const juce::Point<float> p ((float) x, (float) y);
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, mods,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, t, p, t, 1,
                             false);
}

inline juce::MouseWheelDetails wheel (float dx, float dy)
{
    juce::MouseWheelDetails w;
    w.deltaX = dx;
    w.deltaY = dy;
    w.isReversed = false;
    w.isSmooth = false;
    w.isInertial = false;
    return w;
}

// What the render thread would draw for the component at its current size.
inline std::shared_ptr<const gfx::Image> render (juce::QWKSkiaComponent& c)
{
    const int w = c.getWidth(), h = c.getHeight();
    c.scaffold->bounds.width = w;
    c.scaffold->bounds.height = h;
    auto surface = gfx::Surface::makeRaster (gfx::ImageInfo::makeNative (w, h));
    surface->canvas()->clear (0);
    if (auto painter = c.scaffold->loadPainter()) painter->paint (surface->canvas());
    return surface->makeImageSnapshot();
}

inline std::uint32_t alphaOf (std::uint32_t argb) { return argb >> 24; }

} // namespace scroll_test
