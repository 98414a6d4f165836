#include "dsp/loudness/MRVChannelPositions.h"

#include <array>

namespace
{

using namespace MRVChannelType;

// Where each channel type's loudspeaker stands, after the layouts of
// ITU-R BS.775 (5.1: surrounds at 100° to 120°, taken as 110°) and
// ITU-R BS.2051 (labels M±azimuth for the ear-height layer, U± for the
// upper layer, T for overhead). BS.2051 places the upper layer 30° to 55°
// up; we take 45°, and with it every height channel is 30° or more up and
// weighs 1.0 whatever its azimuth. The weight column is what
// loudnessWeightAt gives.
//
//   type                 azimuth  elevation  label        weight
//   left                   +30       0       M+030        1.0
//   right                  −30       0       M−030        1.0
//   centre                   0       0       M+000        1.0   (also mono)
//   LFE, LFE 2               –       –       LFE          0     (not counted)
//   left surround         +110       0       M+110        1.41  (5.x, quad, 6.x)
//   right surround        −110       0       M−110        1.41
//   left centre            +15       0       between L and C  1.0  (SDDS)
//   right centre           −15       0                    1.0
//   centre surround        180       0       M+180        1.0   (LCRS, 6.x)
//   left surround side     +90       0       M+090        1.41  (7.x side)
//   right surround side    −90       0       M−090        1.41
//   left surround rear    +135       0       M+135        1.0   (7.x back, 135° to 150°)
//   right surround rear   −135       0       M−135        1.0
//   wide left              +60       0       M+060        1.41  (9.x wide)
//   wide right             −60       0       M−060        1.41
//   top middle               0      90       T+000        1.0
//   top front left/centre/right  +45/0/−45  45  U+045 …    1.0
//   top rear left/centre/right  +135/180/−135  45  U+135 …  1.0
//   top side left/right    ±90      45       U±090        1.0
//
// Weighing by type instead (every surround 1.41) would read a 7.x back
// surround or a centre surround alone 1.5 dB too loud.
constexpr std::array<MRVChannelPosition, 25> kPositions { {
    { left, 30.0, 0.0, false },
    { right, -30.0, 0.0, false },
    { centre, 0.0, 0.0, false },
    { lfe, 0.0, 0.0, true },
    { leftSurround, 110.0, 0.0, false },
    { rightSurround, -110.0, 0.0, false },
    { leftCentre, 15.0, 0.0, false },
    { rightCentre, -15.0, 0.0, false },
    { centreSurround, 180.0, 0.0, false },
    { leftSurroundSide, 90.0, 0.0, false },
    { rightSurroundSide, -90.0, 0.0, false },
    { topMiddle, 0.0, 90.0, false },
    { topFrontLeft, 45.0, 45.0, false },
    { topFrontCentre, 0.0, 45.0, false },
    { topFrontRight, -45.0, 45.0, false },
    { topRearLeft, 135.0, 45.0, false },
    { topRearCentre, 180.0, 45.0, false },
    { topRearRight, -135.0, 45.0, false },
    { lfe2, 0.0, 0.0, true },
    { leftSurroundRear, 135.0, 0.0, false },
    { rightSurroundRear, -135.0, 0.0, false },
    { wideLeft, 60.0, 0.0, false },
    { wideRight, -60.0, 0.0, false },
    { topSideLeft, 90.0, 45.0, false },
    { topSideRight, -90.0, 45.0, false },
} };

// Row i holds type i + 1, so a type finds its row without a search.
constexpr bool rowsInTypeOrder()
{
    for (std::size_t i = 0; i < kPositions.size(); ++i)
        if (kPositions[i].type != (int) i + 1) return false;
    return true;
}
static_assert (rowsInTypeOrder());

} // namespace

const MRVChannelPosition* channelPositionOf (int type)
{
    if (type < 1 || type > (int) kPositions.size()) return nullptr;
    return &kPositions[(std::size_t) type - 1];
}

double loudnessWeightOf (int type)
{
    const auto* position = channelPositionOf (type);
    return position != nullptr ? loudnessWeightAt (*position) : 1.0;
}
