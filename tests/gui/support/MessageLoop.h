#pragma once

// Running JUCE's message loop from a test until something it waits for has
// happened (a window shown, a menu closed, a resize answered).

#include <juce_core/juce_core.h>

namespace juce
{
// JUCE's own step of its message loop (juce_events); true while it
// dispatched something.
// a tie to JUCE's internals: docs/developers.md
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace gui_test
{

// Dispatches every pending message, checking `done` after each, then pauses
// pauseMs; at most `rounds` rounds. The bound only turns a result that never
// comes into a failure instead of a hang. Returns done() at the end.
template <typename Done>
bool pumpMessagesUntil (Done&& done, int rounds, int pauseMs)
{
    for (int round = 0; round < rounds; ++round)
    {
        while (juce::dispatchNextMessageOnSystemQueue (true))
            if (done()) return true;
        if (done()) return true;
        juce::Thread::sleep (pauseMs);
    }
    return done();
}

} // namespace gui_test
