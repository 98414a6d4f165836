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
std::atomic<bool (*) (void*)> lostDisplayAnswer { nullptr };
std::atomic<bool (*) (void*)> meetLossAnswer { nullptr };
} // namespace

void answerDisplayLossWith (DisplayLossAnswers answers)
{
    lostDisplayAnswer.store (answers.lost);
    meetLossAnswer.store (answers.meet);
}

bool xlibMayLoad() noexcept
{
    if (editorAskedFor.load()) return true;
    xlibRefused.store (true);
    return false;
}

namespace
{
// A window system whose display went away, with no window of JUCE's left
// on it: it goes, quietly, and JUCE connects again. While an editor's
// window is still on it, the display stays, and there is no editor to be
// had.
// a tie to JUCE's internals: docs/developers.md
bool isLost (void* display)
{
    const auto lost = lostDisplayAnswer.load();
    return display != nullptr && lost != nullptr && lost (display);
}

bool dropsLostDisplay (void* display)
{
    if (! isLost (display) || ComponentPeer::getNumPeers() > 0) return false;
    const auto meet = meetLossAnswer.load();
    return meet != nullptr && meet (display);
}
} // namespace

// a tie to JUCE's internals: docs/developers.md
void prepareDisplayForEditor()
{
    editorAskedFor.store (true);
    const bool builtWithoutXlib = xlibRefused.exchange (false);
    if (auto* windowSystem = XWindowSystem::getInstanceWithoutCreating(); windowSystem != nullptr)
        if (auto* display = windowSystem->getDisplay();
            (builtWithoutXlib && display == nullptr) || dropsLostDisplay (display))
            XWindowSystem::deleteInstance();
    auto* display = XWindowSystem::getInstance()->getDisplay();
    displayMissing.store (display == nullptr || isLost (display));
}

bool editorDisplayMissing() noexcept { return displayMissing.load(); }

} // namespace juce
