// JUCE's X11 declarations (its window system and display connection) come
// with its headers only on request, before any of them.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "plugin/EditorDisplay.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

namespace juce
{

namespace
{
std::atomic<bool> editorAskedFor { false };
std::atomic<bool> xlibRefused { false };
std::atomic<bool> displayMissing { false };
} // namespace

bool xlibMayLoad() noexcept
{
    if (editorAskedFor.load()) return true;
    xlibRefused.store (true);
    return false;
}

// a tie to JUCE's internals: docs/developers.md
void prepareDisplayForEditor()
{
    editorAskedFor.store (true);
    if (xlibRefused.exchange (false))
        if (auto* windowSystem = XWindowSystem::getInstanceWithoutCreating();
            windowSystem != nullptr && windowSystem->getDisplay() == nullptr)
            XWindowSystem::deleteInstance();
    displayMissing.store (XWindowSystem::getInstance()->getDisplay() == nullptr);
}

bool editorDisplayMissing() noexcept { return displayMissing.load(); }

} // namespace juce
