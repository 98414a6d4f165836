#pragma once

// A preset store over files of the test's own, and synthetic mouse events
// and pixel helpers for the browser's components.

#include "tests/presets/PresetTestSupport.h"

#include "platform/gfx/Surface.h"

#include <nlohmann/json.hpp>

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <vector>

class BrowserFixture : public PresetFolders
{
protected:
    // The store over a user file with this text (and a factory file when given).
    void open (const std::string& user, const char* factory = nullptr)
    {
        writeFile (userFile(), user);
        if (factory != nullptr) writeFile (factoryFile(), factory);
        store = makeStore();
    }

    // The uuids of one section of the user file, in file order.
    std::vector<std::string> fileOrder (std::size_t section = 0) const
    {
        const auto document = nlohmann::json::parse (readFile (userFile()));
        std::vector<std::string> out;
        for (const auto& p : document.at ("OST1").at ("sections").at (section).at ("presets"))
            out.push_back (p.at ("uuid").get<std::string>());
        return out;
    }

    // The uuids the store lists, in list order.
    std::vector<std::string> listed() const
    {
        std::vector<std::string> out;
        for (const auto& p : store->mPresets)
            out.push_back (p.uuid.toStdString());
        return out;
    }

    std::shared_ptr<QWKPresetController> store;
};

// A mouse event on the component at (x, y), pressed at (x, downY).
inline juce::MouseEvent mouseAt (juce::Component& c, float x, float y, float downY, juce::ModifierKeys mods,
                                 bool dragged)
{
    const juce::Time t (1000);
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { x, y }, mods,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, t, { x, downY },
                             t, 1, dragged);
}

// Paints a painter onto a transparent surface of the given size, with the
// component's render state given that size first.
template <typename Component>
std::shared_ptr<gfx::Surface> paintComponent (Component& c, int w, int h)
{
    c.scaffold->bounds.width = w;
    c.scaffold->bounds.height = h;
    auto surface = gfx::Surface::makeRaster (gfx::ImageInfo::makeNative (w, h));
    surface->canvas()->clear (0);
    c.getPainter()->paint (surface->canvas());
    surface->canvas()->flush();
    return surface;
}

inline int channelOf (std::uint32_t argb, int shift) { return static_cast<int> ((argb >> shift) & 0xffu); }
