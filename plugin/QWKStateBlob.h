#pragma once

// The bytes a host stores for an instance (getStateInformation) and hands
// back on reload (setStateInformation), in JUCE's binary XML framing:
//
//   bytes 0-3      "VC2!" (0x21324356 little-endian)
//   bytes 4-7      length L of the XML text, unsigned 32-bit little-endian
//   bytes 8..8+L-1 the XML document, UTF-8, on one line
//   byte  8+L      0
//
// The document:
//   <MYPLUGINSETTINGS _0="0.5" _1="1.0" ... _56="0.0">
//     <PluginState LastPresetRecorded="" AdvancedPaneIsOpen="0" .../>
//   </MYPLUGINSETTINGS>
// with one "_<id>" attribute per parameter holding its normalised value.
//
// Hosts hand back whatever they stored, and sessions get damaged: reading is
// stricter than JUCE's getXmlFromBinary, which reads a length past the end
// of the data as "up to the end" and hands bytes that are not UTF-8 to a
// decoder that reads past its buffer. Here a blob that is truncated, carries
// another header, a length past its end, a zero byte or bad UTF-8 inside
// its text, or text that is not XML with the right root, is refused as a
// whole and changes nothing. Parameter values in an accepted blob are
// checked one by one (restore).
//
// JUCE's XML parser recurses once per nesting level and expands entities of
// a document type declaration recursively, so a few kilobytes of nested
// tags overflow the stack of the thread that restores the state (a host's
// loader thread may have far less than the message thread's). A linear
// scan therefore comes first: text longer than maxDocumentBytes, elements
// nested deeper than maxNestingDepth, a document type declaration or markup
// the scan cannot follow exactly as the parser would is refused before the
// parser sees it. A state of ours is a few kilobytes two levels deep.

#include "plugin/QWKPluginState.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <memory>

namespace juce::QWKStateBlob
{

inline constexpr const char* rootTag = "MYPLUGINSETTINGS";

// Bounds of an accepted document's text (the largest MIDI map, every
// controller, note and pitch bend learnt, is under 10 KB) and of its element
// nesting (ours is 2: the root and the state record).
inline constexpr std::uint32_t maxDocumentBytes = 4u << 20;
inline constexpr int maxNestingDepth = 8;

// The document above for the processor's parameters (each one with a JUCE
// parameter identifier, in the processor's order) and the state record.
std::unique_ptr<XmlElement> makeDocument (const AudioProcessor& processor, const QWKPluginState& state);

// makeDocument, framed, into dest (replacing its contents).
void write (const AudioProcessor& processor, const QWKPluginState& state, MemoryBlock& dest);

// The document of a blob, or null when the framing, the text or the XML is
// malformed or the root tag is not rootTag.
std::unique_ptr<XmlElement> read (const void* data, int sizeInBytes);

// Applies a document read by read():
//   - the first "PluginState" child, if any, replaces the state record (see
//     QWKPluginState::restore); without one the record is kept;
//   - every parameter with an identifier takes its "_<id>" value: a value
//     outside 0 ... 1 is clamped, a non-finite one (and a missing attribute)
//     keeps the current value; text that is not a number reads as 0. Once
//     every value is in place, every such parameter is announced to the
//     host with the value it holds, also when it did not change.
void restore (AudioProcessor& processor, QWKPluginState& state, const XmlElement& document);

// read() and restore(); false (and nothing changed) for a refused blob.
bool restore (AudioProcessor& processor, QWKPluginState& state, const void* data, int sizeInBytes);

} // namespace juce::QWKStateBlob
