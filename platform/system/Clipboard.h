#pragma once

// The system clipboard as plain UTF-8 text: the one place the plug-in reads
// or writes it (state addresses, the diagnostics report).
//
// Tests replace the clipboard with a text of their own for the life of a
// ScopedClipboardOverride, so no test touches the desktop's clipboard or
// depends on what another program left there. Message thread.

#include <memory>
#include <string>

namespace systemclipboard
{

// Puts the text on the clipboard.
void copyText (const std::string& text);

// The clipboard's text; empty when it holds none.
std::string readText();

// While it lives, copyText and readText use its own text instead of the
// system's (overrides nest; the innermost wins).
class ScopedClipboardOverride
{
public:
    explicit ScopedClipboardOverride (std::string initialText = {});
    ~ScopedClipboardOverride();
    ScopedClipboardOverride (const ScopedClipboardOverride&) = delete;
    ScopedClipboardOverride& operator= (const ScopedClipboardOverride&) = delete;

    // What the clipboard holds now, and how often something was copied.
    const std::string& text() const noexcept { return *content; }
    int copies() const noexcept { return *copyCount; }

private:
    std::shared_ptr<std::string> content;
    std::shared_ptr<int> copyCount;
    ScopedClipboardOverride* previous = nullptr;

    friend void copyText (const std::string&);
    friend std::string readText();
};

} // namespace systemclipboard
