/*
 * Passes http and https addresses to the default browser, or to a replacement function while an
 * override is alive. The replacement sits in one static slot guarded by a mutex, and each override
 * keeps the value it displaced so that it can put it back.
 */
#include "platform/system/WebBrowser.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <utility>

namespace systemweb
{

namespace
{
std::mutex openerMutex;
std::function<bool (const std::string&)>& currentOpener()
{
    static std::function<bool (const std::string&)> opener;
    return opener;
}

bool startsWithNoCase (const std::string& s, const std::string& prefix)
{
    if (s.size() < prefix.size()) return false;
    // The size check above is what keeps this from reading past the end of s, since std::equal
    // gets no end for it.
    return std::equal (prefix.begin(), prefix.end(), s.begin(), [] (char a, char b) {
        return std::tolower ((unsigned char) a) == std::tolower ((unsigned char) b);
    });
}
} // namespace

bool isWebAddress (const std::string& address)
{
    for (const char* scheme : { "https://", "http://" })
    {
        const std::string prefix (scheme);
        if (startsWithNoCase (address, prefix)) return address.size() > prefix.size();
    }
    return false;
}

bool openInBrowser (const std::string& address)
{
    if (! isWebAddress (address)) return false;
    std::function<bool (const std::string&)> opener;
    {
        // The function is copied under the lock and called after its release, so it may itself
        // open an address or create an override without deadlocking.
        const std::lock_guard<std::mutex> lock (openerMutex);
        opener = currentOpener();
    }
    if (opener) return opener (address);
    return juce::URL (juce::String::fromUTF8 (address.c_str())).launchInDefaultBrowser();
}

ScopedBrowserOverride::ScopedBrowserOverride (std::function<bool (const std::string&)> opener)
{
    const std::lock_guard<std::mutex> lock (openerMutex);
    // An empty function is accepted too; openInBrowser then goes to the system as if there were no
    // override.
    previous = std::exchange (currentOpener(), std::move (opener));
}

ScopedBrowserOverride::~ScopedBrowserOverride()
{
    const std::lock_guard<std::mutex> lock (openerMutex);
    currentOpener() = std::move (previous);
}

} // namespace systemweb
