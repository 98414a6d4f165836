/*
 * Stamps each accepted press with the wall clock and lets keyDown decide whether it enters the key
 * table; when some key is released, asks JUCE which stored codes are no longer held and hands
 * those records to keyUp. Either callback may empty the table, so its state is checked again after
 * the call.
 */
#include "gui/controls/QWKKeyHandler.h"

#include <vector>

namespace juce
{

namespace
{

std::int64_t wallClockMs() { return Time::currentTimeMillis(); }

} // namespace

bool QWKKeyHandler::keyPressed (const KeyPress& key, Component* originatingComponent)
{
    if (! isKeyHandlerFor (originatingComponent)) return false;
    const auto now = wallClockMs();
    return handleKeyPress ({ key, now, now, false, originatingComponent });
}

bool QWKKeyHandler::handleKeyPress (KeyRecord record)
{
    const int code = record.key.getKeyCode();
    if (keys.find (code) != keys.end())
    {
        if (swallowRepeats) return true;
        record.repeat = true;
    }
    // Cleared first, so that only a reset made during this keyDown keeps the press out of the
    // table.
    keysReset = false;
    if (! keyDown (record)) return false;
    if (keysReset) return true;
    keys.insert_or_assign (code, record);
    return true;
}

bool QWKKeyHandler::keyStateChanged (bool isKeyDown, Component* originatingComponent)
{
    if (isKeyDown || ! isKeyHandlerFor (originatingComponent)) return false;

    // Collected first: keyUp may reset the table.
    std::vector<int> released;
    for (const auto& [code, record] : keys)
        if (! KeyPress::isKeyCurrentlyDown (code)) released.push_back (code);

    bool handled = false;
    for (const int code : released)
    {
        const auto it = keys.find (code);
        if (it == keys.end()) continue;
        // Copied and erased before keyUp runs, because a reset in there would invalidate the
        // iterator.
        KeyRecord record = it->second;
        keys.erase (it);
        record.time = wallClockMs();
        if (! handled) handled = keyUp (record);
    }
    return handled;
}

void QWKKeyHandler::resetKeys()
{
    keysReset = true;
    keys.clear();
}

} // namespace juce
