// The key handler: presses become key-down records, auto-repeats are
// swallowed or marked, a focus move during keyDown keeps the key out of the
// table, and releases reach keyUp once per stored key.

#include "gui/controls/QWKKeyHandler.h"

#include <gtest/gtest.h>

#include <vector>

using namespace juce;

namespace
{

struct Recorder : public QWKKeyHandler
{
    using QWKKeyHandler::QWKKeyHandler;
    bool keyDown (const KeyRecord& r) override
    {
        downs.push_back (r);
        if (resetOnDown) resetKeys();
        return acceptDown;
    }
    bool keyUp (const KeyRecord& r) override
    {
        ups.push_back (r.key.getKeyCode());
        return acceptUp;
    }
    std::vector<KeyRecord> downs;
    std::vector<int> ups;
    bool acceptDown = true, acceptUp = false, resetOnDown = false;
};

} // namespace

TEST (KeyHandler, RepeatsAreSwallowedOrMarked)
{
    Component owner;
    for (const bool swallow : { true, false })
    {
        Recorder handler (&owner);
        handler.swallowRepeats = swallow;
        EXPECT_TRUE (handler.keyPressed (KeyPress ('x'), &owner));
        EXPECT_TRUE (handler.keyPressed (KeyPress ('x'), &owner));
        ASSERT_EQ (handler.downs.size(), swallow ? 1u : 2u);
        EXPECT_FALSE (handler.downs[0].repeat);
        EXPECT_EQ (handler.downs[0].originatingComponent, &owner);
        if (! swallow)
        {
            EXPECT_TRUE (handler.downs[1].repeat);
        }
        EXPECT_EQ (handler.keys.size(), 1u);
    }
}

TEST (KeyHandler, RefusedPressesAndFocusMovesAreNotStored)
{
    Component owner, other;
    Recorder handler (&owner);
    EXPECT_FALSE (handler.keyPressed (KeyPress ('a'), &other)) << "not this handler's component";
    EXPECT_TRUE (handler.downs.empty());

    handler.acceptDown = false;
    EXPECT_FALSE (handler.keyPressed (KeyPress ('a'), &owner));
    EXPECT_TRUE (handler.keys.empty());

    handler.acceptDown = true;
    handler.resetOnDown = true;
    EXPECT_TRUE (handler.keyPressed (KeyPress ('a'), &owner));
    EXPECT_TRUE (handler.keys.empty());
}

TEST (KeyHandler, ReleasesGoToKeyUpUntilOneIsHandled)
{
    Component owner;
    Recorder handler (&owner);
    handler.keyPressed (KeyPress ('a'), &owner);
    handler.keyPressed (KeyPress ('b'), &owner);
    EXPECT_FALSE (handler.keyStateChanged (true, &owner)) << "a press changes nothing here";
    EXPECT_EQ (handler.keys.size(), 2u);

    // No key is held on the virtual display: both are released, the first
    // handled release ends the calls, and the table empties.
    handler.acceptUp = true;
    EXPECT_TRUE (handler.keyStateChanged (false, &owner));
    EXPECT_EQ (handler.ups, (std::vector<int> { 'a' }));
    EXPECT_TRUE (handler.keys.empty());
}
