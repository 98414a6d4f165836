#pragma once

// Which parameter a MIDI message drives: the key is the message's kind and
// number (the channel is ignored, all 16 channels share one key space), the
// value the parameter index. The audio thread keeps one map for block
// processing; the plug-in state keeps it as JSON text for the session.

#include <cstdint>
#include <map>
#include <utility>

enum class QWKMidiMessageType : std::int32_t
{
    pitchBend = 0,  // number -1
    controller = 1, // controller number
    note = 2,       // note on/off and polyphonic key pressure: note number
    other = 3,      // number 0; never mapped
};

using QWKMidiKey = std::pair<QWKMidiMessageType, std::int32_t>;
using MidiMap = std::map<QWKMidiKey, std::uint32_t>;
