#pragma once

// Processor detection, choice of kernel build, the process-wide kernel object
// and the denormal scope guard.

#include "core/vector/MRVSIMD.h"
#include "platform/cpu/MRVCPUDetect.h"

// The one kernel object of the process. Created for the detected processor by
// the library's static initialisation and deleted at exit; replaced only by
// vMRV_vSSETestInit and vMRV_wrapperReset.
extern MRVSIMD* vMRV_simdInstance;

// Creates the build for the detected processor into *target; below level 5
// (SSE4.1) stores null and throws std::runtime_error saying that the
// processor lacks SSE4.1.
void vMRV_createSIMD (MRVSIMD** target);

// The same for a processor of the given level and FMA3 flag.
void vMRV_createSIMDFor (int level, bool fma, MRVSIMD** target);

// A new object of the build the choice table gives for (level, fma), without
// asking the processor; null below level 5. The caller owns it.
MRVSIMD* GetSIMDFor (int level, bool fma);

// Replaces the process-wide object by the build for (level, fma) if the
// processor supports it; false (and nothing changed) otherwise. Only while no
// other thread uses vector operations.
bool vMRV_vSSETestInit (int level, bool fma);

// Restores the best build for this processor.
bool vMRV_wrapperReset();

void vMRV_vInit();

int vMRV_alignment();

// Sets denormals-are-zero and flush-to-zero for the current scope on the
// current thread and restores the control register on exit; writes nothing
// when both are already set.
struct vMRV_dazftzSentry
{
    vMRV_dazftzSentry();
    ~vMRV_dazftzSentry();
    vMRV_dazftzSentry (const vMRV_dazftzSentry&) = delete;
    vMRV_dazftzSentry& operator= (const vMRV_dazftzSentry&) = delete;

    long saved;
    long wanted;
};
