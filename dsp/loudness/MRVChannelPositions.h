#pragma once

// The channel types of the plug-ins' layouts as the DSP knows them, where
// each one's loudspeaker nominally stands, and the weight that position
// gives the channel in a loudness sum.
//
// The plug-in layer names every channel of a bus layout by one of these
// codes (setChannelTypes of the DSP); the DSP never sees the wrapper's own
// channel types. The codes of the loudspeaker channels are those of the
// plug-ins' channel sets in the order the layouts list them.

namespace MRVChannelType
{
inline constexpr int unknown = 0;
inline constexpr int left = 1;
inline constexpr int right = 2;
inline constexpr int centre = 3;
inline constexpr int lfe = 4;
inline constexpr int leftSurround = 5;
inline constexpr int rightSurround = 6;
inline constexpr int leftCentre = 7;
inline constexpr int rightCentre = 8;
inline constexpr int centreSurround = 9;
inline constexpr int leftSurroundSide = 10;
inline constexpr int rightSurroundSide = 11;
inline constexpr int topMiddle = 12;
inline constexpr int topFrontLeft = 13;
inline constexpr int topFrontCentre = 14;
inline constexpr int topFrontRight = 15;
inline constexpr int topRearLeft = 16;
inline constexpr int topRearCentre = 17;
inline constexpr int topRearRight = 18;
inline constexpr int lfe2 = 19;
inline constexpr int leftSurroundRear = 20;
inline constexpr int rightSurroundRear = 21;
inline constexpr int wideLeft = 22;
inline constexpr int wideRight = 23;
inline constexpr int topSideLeft = 24;
inline constexpr int topSideRight = 25;
} // namespace MRVChannelType

struct MRVChannelPosition
{
    int type;
    double azimuth;   // degrees, 0 straight ahead, positive to the left
    double elevation; // degrees above the listener's ear height
    bool lfe;         // a low-frequency effects channel: no direction
};

// ITU-R BS.1770-4 weighs a channel by where its loudspeaker stands: 1.41
// (+1.5 dB) from 60° to 120° to either side at an elevation below 30°, 1.0
// everywhere else; an LFE channel does not count.
constexpr double loudnessWeightAt (const MRVChannelPosition& p)
{
    if (p.lfe) return 0.0;
    const double side = p.azimuth < 0.0 ? -p.azimuth : p.azimuth;
    return side >= 60.0 && side <= 120.0 && p.elevation < 30.0 ? 1.41 : 1.0;
}

// The nominal position of a channel type, or null for a type without one
// (unknown, or not a loudspeaker channel).
const MRVChannelPosition* channelPositionOf (int type);

// The loudness weight of a channel type by its position; 1.0 for a type
// without one.
double loudnessWeightOf (int type);
