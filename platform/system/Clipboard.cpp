/*
 * Routes clipboard text either to JUCE's system clipboard or to the innermost live override. The
 * overrides form a linked stack through their previous pointers, and one static pointer marks its
 * top.
 */
#include "platform/system/Clipboard.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace systemclipboard
{

namespace
{
// Message thread only, like the clipboard itself: no lock.
ScopedClipboardOverride*& currentOverride()
{
    static ScopedClipboardOverride* current = nullptr;
    return current;
}
} // namespace

void copyText (const std::string& text)
{
    if (auto* o = currentOverride())
    {
        *o->content = text;
        ++*o->copyCount;
        return;
    }
    juce::SystemClipboard::copyTextToClipboard (juce::String::fromUTF8 (text.c_str()));
}

std::string readText()
{
    if (auto* o = currentOverride()) return *o->content;
    return juce::SystemClipboard::getTextFromClipboard().toStdString();
}

ScopedClipboardOverride::ScopedClipboardOverride (std::string initialText)
    : content (std::make_shared<std::string> (std::move (initialText))), copyCount (std::make_shared<int> (0)),
      previous (currentOverride())
{
    currentOverride() = this;
}

// Overrides must end in reverse order of construction: if an outer one went first, the inner one
// would later restore a pointer to a destroyed object.
ScopedClipboardOverride::~ScopedClipboardOverride() { currentOverride() = previous; }

} // namespace systemclipboard
