#pragma once

// Window events that wait where the message loop does not look.
//
// JUCE's message loop hears of X events by waiting for its display
// connection to become readable, and then takes every event Xlib has. But a
// round trip on that connection (a property asked for, a GLX call of the
// render thread) reads every event that arrived before its reply into
// Xlib's own queue: the connection is then empty again, and those events
// wait until something else arrives on it. An idle editor would so hold a
// click for seconds, until the pointer next moves (the Standalone's
// advanced-pane button, clicked without moving the pointer, would seem to
// ignore clicks).

namespace juce
{

class ComponentPeer;

// Message thread, once per tick. When Xlib holds events that the message
// loop has not taken, sends a client message through the server to the
// peer's window: the connection becomes readable, and JUCE's reader takes
// the held events with it (it ignores the message itself). Returns whether
// it sent one; false without an X display or a peer.
bool wakeForQueuedWindowEvents (const ComponentPeer* peer);

} // namespace juce
