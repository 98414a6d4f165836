// The gain computer's recurrence built for AVX2 with fused multiply-adds;
// used only where the processor has both (MRV0066CompBallistics::setKernel).
#include "products/0066/dsp/MRV0066CompRecurrence.h"

void runMRV0066CompRecurrenceAVX2FMA (const MRV0066CompBallistics::Curve& curve, const MRV0066CompRecurrenceIO& io,
                                      unsigned averageLength, unsigned n)
{
    recurrence::run<recurrence::QuadColumns> (curve, io, averageLength, n);
}
