#pragma once

// The bus layouts the processor accepts, their conversion to and from the
// QWChannelSet codes the rest of the system uses, and the DSP's codes of
// their channel types.
//
// Each code stands for exactly one set of JUCE channel types (order does not
// matter; JUCE compares channel sets as sets). Every bus pair is a layout
// with itself: input and output always have the same layout, and the side
// chain is either that layout too or mono. Discrete layouts, disabled main
// buses and a disabled side chain are refused.

#include "params/QWChannelSet.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <utility>

namespace juce
{

// The code of a layout, tried in code order 0 to 24; -1 for any other set
// (an empty one and discrete layouts among them).
int channelSetIndexOf (const AudioChannelSet& set);

// The layout of a code; the empty (disabled) set for anything outside 0..24.
AudioChannelSet channelSetFromIndex (int index);

// (input, output) codes of the main buses of a new instance: stereo, stereo.
std::pair<int, int> defaultChannelSetPair();

// Reads the main input, the main output and the side chain (second input
// bus); further buses are not examined. Never throws.
bool isBusesLayoutSupported (const AudioProcessor::BusesLayout& layout);

// The DSP's code for a channel type (MRVChannelType: every loudspeaker
// channel of the layouts above has one, with a position), 26 to 29 for the
// first-order ambisonic channels, 0 for anything else.
int channelTypeCodeOf (AudioChannelSet::ChannelType type);

} // namespace juce
