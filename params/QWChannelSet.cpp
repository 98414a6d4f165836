/*
 * Keeps one table of channel counts by layout code and answers single lookups from it.
 */
#include "params/QWChannelSet.h"

const std::map<QWChannelSet, int>& channelSetChannelCounts()
{
    using enum QWChannelSet;
    // Concurrent first calls still build the table once, as the language guarantees for a local
    // static.
    static const std::map<QWChannelSet, int> counts {
        { none, -1 },
        { mono, 1 },
        { stereo, 2 },
        { lcr, 3 },
        { lcrs, 4 },
        { quadraphonic, 4 },
        { surround5_0, 5 },
        { surround5_1, 6 },
        { surround5_1_2, 8 },
        { surround5_1_4, 10 },
        { surround6_0, 6 },
        { surround6_1, 7 },
        { surround7_0, 7 },
        { surround7_0SDDS, 7 },
        { surround7_0_2, 9 },
        { surround7_0_4, 11 },
        { surround7_0_6, 13 },
        { surround7_1, 8 },
        { surround7_1SDDS, 8 },
        { surround7_1_2, 10 },
        { surround7_1_4, 12 },
        { surround7_1_6, 14 },
        { surround9_0_4, 13 },
        { surround9_0_6, 15 },
        { surround9_1_4, 14 },
        { surround9_1_6, 16 },
    };
    return counts;
}

// at() throws for a missing code where a default would pass for a real count; surround7_1_4 gives
// 12, while none gives -1, which must not be used as a size.
int channelCountOf (QWChannelSet layout) { return channelSetChannelCounts().at (layout); }
