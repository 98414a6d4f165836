#pragma once

// The end of both products' soft-clip sections, in one place so that the
// order of its stages cannot drift apart between them: the limiter turns the
// saturated detector into the clip gain (which comes back delayed as the
// section's input is), folds in its own gain and brickwall, then the output
// gain and the section's on/off fade scale it, and the delayed input is
// multiplied by the result.
//
// Audio thread only; allocates nothing.

#include "dsp/buffers/MRVAudioBuffer.h"
#include "dsp/limiter/MRV0066DirivezuvuClipper.h"
#include "dsp/smoothing/MRVEasingFloat.h"

namespace MRVSoftClip
{

// `gain` receives the whole gain per channel; `work` holds the section's
// delayed input and receives its output. The fade is applied as an
// exponent: at 0 the gain is exactly 1 (the section off, or listening), at 1
// it is untouched. Advances the output gain by n.
void applyLimitedSectionGain (MRV0066DirivezuvuClipper& limiter, const MRVAudioBuffer<double>& saturatedDetector,
                              MRVAudioBuffer<double>& gain, MRVAudioBuffer<double>& work,
                              MRVEasingFloat<double>& outputGain, MRVEasingFloat<double>& fade, unsigned n);

} // namespace MRVSoftClip
