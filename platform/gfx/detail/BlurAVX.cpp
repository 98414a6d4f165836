// The blur's box passes built for AVX; called only where the processor has
// it (the blur checks once).
#include "platform/gfx/detail/BoxLanes.h"

namespace gfx::detail
{

float* boxLanes8AVX (float* in, float* out, int length, int pad, const std::array<BoxPass, 3>& passes, bool clamp)
{
    return boxLanesWith<8, AVXLanes> (in, out, length, pad, passes, clamp);
}

float* boxLanes16AVX (float* in, float* out, int length, int pad, const std::array<BoxPass, 3>& passes, bool clamp)
{
    return boxLanesWith<16, AVXLanes> (in, out, length, pad, passes, clamp);
}

} // namespace gfx::detail
