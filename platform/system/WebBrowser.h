#pragma once

// Opening a web address in the user's default browser: the one place the
// plug-in hands an address to the system.
//
// Only http and https addresses are opened. The address of a link can come
// from stored data (a preset's address field), and the system's opener
// also accepts file paths and other schemes that start programs; a link in
// a plug-in window has no business doing either.
//
// Tests replace the opener with a recorder for the life of a
// ScopedBrowserOverride, so no test launches a browser. Message thread.

#include <functional>
#include <string>

namespace systemweb
{

// Whether the address is an absolute http or https address (scheme in any
// case, something after "://").
bool isWebAddress (const std::string& address);

// Opens the address in the default browser. False when it is not a web
// address or the system could not open it.
bool openInBrowser (const std::string& address);

// While it lives, openInBrowser hands web addresses to the given function
// instead of the system (overrides nest; the innermost wins).
class ScopedBrowserOverride
{
public:
    explicit ScopedBrowserOverride (std::function<bool (const std::string&)> opener);
    ~ScopedBrowserOverride();
    ScopedBrowserOverride (const ScopedBrowserOverride&) = delete;
    ScopedBrowserOverride& operator= (const ScopedBrowserOverride&) = delete;

private:
    std::function<bool (const std::string&)> previous;
};

} // namespace systemweb
