#pragma once

#include <cstdint>
#include <map>

// The bus layouts the plug-ins support. Layouts cross subsystem borders only
// as these codes; each has a fixed channel count. The DSP library stores the
// codes and passes them on, and decides everything from channel counts.
enum class QWChannelSet : std::int32_t
{
    none = -1,
    mono = 0,
    stereo = 1,
    lcr = 2,
    lcrs = 3,
    quadraphonic = 4,
    surround5_0 = 5,
    surround5_1 = 6,
    surround5_1_2 = 7,
    surround5_1_4 = 8,
    surround6_0 = 9,
    surround6_1 = 10,
    surround7_0 = 11,
    surround7_0SDDS = 12,
    surround7_0_2 = 13,
    surround7_0_4 = 14,
    surround7_0_6 = 15,
    surround7_1 = 16,
    surround7_1SDDS = 17,
    surround7_1_2 = 18,
    surround7_1_4 = 19,
    surround7_1_6 = 20,
    surround9_0_4 = 21,
    surround9_0_6 = 22,
    surround9_1_4 = 23,
    surround9_1_6 = 24,
};

// Number of supported layouts (codes 0 to 24).
inline constexpr int numChannelSets = 25;

// Layout code -> channel count, 26 entries (none counts -1). Built on first
// use, so static initialisers elsewhere may read it; never modified.
const std::map<QWChannelSet, int>& channelSetChannelCounts();

// The channel count of a layout; std::out_of_range for a code outside the
// table.
int channelCountOf (QWChannelSet layout);
