#include "dsp/dynamics/MRVChannelGroups.h"

#include <map>

std::vector<int> linkGroupsOf (int channelType)
{
    using namespace MRVLinkGroup;
    switch (channelType)
    {
        case 1: return { leftSide };        // left
        case 2: return { rightSide };       // right
        case 3: return { centre };          // centre
        case 4: return { lfe };             // LFE
        case 5: return { leftSide, back };  // left surround
        case 6: return { rightSide, back }; // right surround
        case 7: return { leftSide };        // left centre
        case 8: return { rightSide };       // right centre
        case 9: return { back };            // centre surround
        case 10: return { leftSide, back }; // left surround side
        case 11: return { rightSide, back };
        case 12: return { other };     // top middle
        case 13: return { leftSide };  // top front left
        case 14: return { centre };    // top front centre
        case 15: return { rightSide }; // top front right
        case 16: return { leftSide };  // top rear left
        case 17: return { centre };    // top rear centre
        case 18: return { rightSide }; // top rear right
        case 19: return { other };     // LFE 2
        case 20: return { leftSide, back }; // left surround rear
        case 21: return { rightSide, back };
        case 22: return { leftSide };  // wide left
        case 23: return { rightSide }; // wide right
        case 24: return { leftSide };  // top side left
        case 25: return { rightSide }; // top side right
        default: return { other };
    }
}

std::vector<MRVChannelGroups> channelGroupsOf (const std::vector<int>& channelTypes)
{
    std::vector<MRVChannelGroups> records;
    records.reserve (channelTypes.size());
    std::map<std::vector<int>, int> seen;
    for (const int type : channelTypes)
    {
        MRVChannelGroups record { linkGroupsOf (type), 0 };
        const auto [it, first] = seen.try_emplace (record.groups, 0);
        if (! first) record.pairIndex = ++it->second;
        records.push_back (std::move (record));
    }
    return records;
}
