// The limiter's release recurrence built for AVX2 with fused multiply-adds;
// used only where the processor has both.
#include "dsp/limiter/MRVLimiterRelease.h"

void limiterReleaseAVX2FMA (double* const* envelope, const double* const* logEnvelope, double* state, unsigned channels,
                            unsigned n, const MRVLimiterReleaseConstants& k)
{
    limiter_release::run (envelope, logEnvelope, state, channels, n, k);
}
