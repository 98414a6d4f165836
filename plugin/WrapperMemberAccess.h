#pragma once

// Reaching a member that JUCE's plug-in wrappers keep private, from the unit
// of ours that compiles the wrapper (plugin/vst3/QWKVST3Client.cpp,
// plugin/lv2/QWKLV2Client.cpp).
//
// The wrappers offer a processor no way to reach the objects a host talks to
// (the VST3 edit controller, the LV2 parameter cache), and they are what the
// processor must tell the host through. An explicit instantiation may name
// private members: the usual access checks do not apply to its arguments.
// So each member needed is named once, in one line, and the compiler checks
// it against the wrapper it compiles: a JUCE whose wrapper names it
// otherwise does not build.
//
//   struct EditController { friend auto memberPointer (EditController); };
//   template struct WrapperMember<EditController, &Component::controller>;
//   ... object.*memberPointer (EditController {})
//
// Both the tag and the instantiation sit in the global namespace: the
// friend the tag declares and the one the instantiation defines are then
// the same function.

// a tie to JUCE's internals: docs/developers.md
template <typename Tag, auto member>
struct WrapperMember
{
    friend auto memberPointer (Tag) { return member; }
};
