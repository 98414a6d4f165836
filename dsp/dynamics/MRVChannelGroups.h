#pragma once

// The roles of output channels in channel linking. Each channel type of the
// plug-in's channel sets (the JUCE channel-type codes 1 … 23 as they are,
// top side left and right as 24 and 25) belongs to one or two link groups:
//
//   centre (0)     centre, top front centre, top rear centre, and a mono
//                  layout's one channel
//   LFE (1)        the first LFE only; LFE 2 is "other"
//   left side (2)  L, Lc, Ls, Lss, Lrs, Lw and the left top channels
//   right side (3) their mirror images
//   back (4)       the surrounds (with their side) and Cs (alone)
//   other (5)      top middle, LFE 2 and every code not listed
//
// A channel's record also counts the earlier channels with the same group
// list: the first left surround pair is pairIndex 0, a second one (side and
// rear surrounds of 7.1) pairIndex 1, so successive pairs of one kind can
// be told apart and matched left to right.

#include <vector>

namespace MRVLinkGroup
{
inline constexpr int centre = 0;
inline constexpr int lfe = 1;
inline constexpr int leftSide = 2;
inline constexpr int rightSide = 3;
inline constexpr int back = 4;
inline constexpr int other = 5;
} // namespace MRVLinkGroup

struct MRVChannelGroups
{
    std::vector<int> groups;
    int pairIndex = 0;

    friend bool operator== (const MRVChannelGroups&, const MRVChannelGroups&) = default;
};

// The groups of one channel-type code, in table order (a left surround is
// {2, 4}).
std::vector<int> linkGroupsOf (int channelType);

// One record per channel, in channel order, with the pair indices counted.
// Allocates: call while the owning DSP is being built.
std::vector<MRVChannelGroups> channelGroupsOf (const std::vector<int>& channelTypes);
