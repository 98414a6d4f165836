#pragma once

// When a plug-in binary's JUCE connects to the X display: when the first
// editor is built, not when the first instance is.
//
// JUCE's format wrappers start the plug-in's message thread with the
// instance, and that thread builds JUCE's window system, which connects to
// the display in DISPLAY. A host that never shows our editor (a renderer, a
// batch run, a session on a server) would hold an X connection it never
// asked for: every window moved anywhere on that display reaches the
// instance (and builds JUCE's desktop inside it), and when the display goes
// away, Xlib's default handler ends the host's process.
//
// The VST3 and LV2 binaries route JUCE's dlopen calls through a hook
// (XlibOnDemand.h, linked with --wrap=dlopen) that refuses Xlib until this
// says an editor was asked for: JUCE then builds its window system without a
// display, as on a machine without X, and connects to nothing. The processor
// calls prepareDisplayForEditor() before it builds an editor: from then on
// Xlib loads, and a window system built without a display is dropped so that
// JUCE builds it again, connected. Hosts ask for the editor on their message
// thread while JUCE's own message thread is held (the VST3 wrapper takes the
// message manager lock, the LV2 wrapper's editor stops that thread), so
// nothing uses the dropped one meanwhile.
//
// Elsewhere (the Standalone, the tests) no hook is linked: nothing is
// refused, and prepareDisplayForEditor() finds nothing to drop.

namespace juce
{

// The hook's question: may JUCE load Xlib now? Remembers a no.
bool xlibMayLoad() noexcept;

// Called before an editor is built, on the message thread. From then on
// Xlib may load, and a window system that was built without it is dropped;
// so is one whose display went away while no window of JUCE's is left on
// it (its loss met quietly first): JUCE then connects again, to the display
// DISPLAY names now. Whether it found a display is remembered; a display
// that went away with a window still on it counts as none.
void prepareDisplayForEditor();

// How a display's loss is told, from the editor's handling of it
// (gui/framework/QWKDisplayLoss.h, a layer above): whether JUCE's display
// went away, and meeting that loss on this thread, quietly (true once it is
// met). Given when that handling first keeps a display's loss; before it,
// no display counts as lost.
struct DisplayLossAnswers
{
    bool (*lost) (void* display) = nullptr;
    bool (*meet) (void* display) = nullptr;
};
void answerDisplayLossWith (DisplayLossAnswers answers);

// Whether the last editor asked for found no X display (DISPLAY names none
// that answers, or none is set and nothing answers at :0). Then there is no
// editor to be had: the processor says it has none (hasEditor()), which is
// what the VST3 wrapper answers a host's isPlatformTypeSupported() and
// attached() with (kResultFalse). (The LV2 UI made without a display has
// no widget, and is refused for that: LV2UIEntry.cpp.) False before any
// editor was asked for: hosts and JUCE's LV2 description writer ask
// hasEditor() before, and must hear that there is one.
bool editorDisplayMissing() noexcept;

} // namespace juce
