#pragma once

// What the chrome tests share: clicks as JUCE delivers them, a receiver of
// button signals, and painting a component's painter into pixels.

#include "gui/controls/QWKTextButton.h"
#include "platform/gfx/Surface.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <utility>
#include <vector>

namespace chrome_test
{

inline juce::MouseEvent clickOn (juce::Component& c, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    const juce::Time t (1000);
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { 2.0f, 2.0f }, mods,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, t, { 2.0f, 2.0f },
                             t, 1, false);
}

// The (state, id) pairs of the clicks it heard.
struct ClickLog : QWKSignals::Trackable
{
    void onClicked (unsigned state, unsigned id) { clicks.push_back ({ state, id }); }
    std::vector<std::pair<unsigned, unsigned>> clicks;
};

// Paints the component's painter at the size into a cleared raster, the way
// the render thread does after copying the node's geometry.
inline std::shared_ptr<const gfx::Image> paintComponent (juce::QWKSkiaComponent& c, int w, int h,
                                                         std::uint32_t background = 0)
{
    c.scaffold->bounds.width = w;
    c.scaffold->bounds.height = h;
    auto surface = gfx::Surface::makeRaster (gfx::ImageInfo::makeNative (w, h));
    surface->canvas()->clear (background);
    c.scaffold->loadPainter()->paint (surface->canvas());
    return surface->makeImageSnapshot();
}

inline unsigned alphaOf (std::uint32_t argb) { return argb >> 24; }

// The text of a state's one-run label, or "" when the state has none.
inline std::string labelOf (const juce::QWKTextButton::ButtonData* data)
{
    if (data == nullptr || data->text == nullptr || data->text->lists[0].runs.empty()) return {};
    return data->text->lists[0].runs[0].text;
}

} // namespace chrome_test
