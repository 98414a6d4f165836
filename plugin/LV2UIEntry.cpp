// The LV2 binaries' UI entry point: JUCE's UI, refused where it cannot be.
//
// JUCE's LV2 UI instantiates whatever happens: with no X display to be had
// it returns a handle whose widget is NULL, and in a parent id that names
// no window it returns one whose window was never made. A host takes either
// for an editor on screen. The LV2 way to say there is none is to return
// NULL from instantiate, and the host then goes on without a UI (processing
// is the plug-in instance's, which the UI never owned).
//
// JUCE's entry point is compiled under another name (cmake/OstrelPlugin.cmake
// renames it where JUCE's LV2 client is compiled); this one, the binary's
// only UI export, hands out JUCE's descriptor with instantiate in front of
// JUCE's: once JUCE has made its UI (the host's thread is then the
// message thread, held so by the UI), a UI without a widget, or in a parent
// that is no window on JUCE's display, is cleaned up again by JUCE and NULL
// is returned.

#include "gui/framework/QWKDisplayCheck.h"
#include "gui/framework/QWKRenderThreadStop.h"

#include <lv2/core/lv2.h>
#include <lv2/ui/ui.h>

#include <cstdint>
#include <cstring>

// a tie to JUCE's internals: docs/developers.md
extern "C" const LV2UI_Descriptor* juce_lv2ui_descriptor (uint32_t index);

namespace
{

const LV2UI_Descriptor& juceUI() { return *juce_lv2ui_descriptor (0); }

unsigned long parentOf (const LV2_Feature* const* features)
{
    for (auto* const* f = features; f != nullptr && *f != nullptr; ++f)
        if (std::strcmp ((*f)->URI, LV2_UI__parent) == 0) return reinterpret_cast<unsigned long> ((*f)->data);
    return 0;
}

// JUCE's instantiate and cleanup each are a set-up of the editor's
// graphics, which exit() waits for (QWKRenderThreadStop.h): they make and
// destroy the editor's X window, whose Xlib calls met libX11's locks freed
// by an exit() on another thread. Once the process is ending, no UI is made,
// and a cleanup leaves it as it is, the process's end taking it.
LV2UI_Handle instantiate (const LV2UI_Descriptor*, const char* pluginUri, const char* bundlePath,
                          LV2UI_Write_Function write, LV2UI_Controller controller, LV2UI_Widget* widget,
                          const LV2_Feature* const* features)
{
    const juce::GraphicsSetUp setUp;
    if (! setUp) return nullptr;
    const auto& ui = juceUI();
    LV2UI_Widget made = nullptr;
    LV2UI_Handle handle = ui.instantiate (&ui, pluginUri, bundlePath, write, controller, &made, features);
    if (handle == nullptr) return nullptr;
    if (made == nullptr || ! juce::isWindowOnDisplay (parentOf (features)))
    {
        ui.cleanup (handle);
        return nullptr;
    }
    *widget = made;
    return handle;
}

void cleanup (LV2UI_Handle handle)
{
    const juce::GraphicsSetUp setUp;
    if (setUp) juceUI().cleanup (handle);
}

} // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (uint32_t index)
{
    if (index != 0) return nullptr;
    static const LV2UI_Descriptor descriptor = [] {
        LV2UI_Descriptor d = juceUI();
        d.instantiate = &instantiate;
        d.cleanup = &cleanup;
        return d;
    }();
    return &descriptor;
}
