#pragma once

// Processor detection, choice of kernel build, the process-wide kernel object
// and the denormal scope guard.

#include "core/vector/MRVSIMD.h"

// The one kernel object of the process. Created for the detected processor by
// the library's static initialisation and deleted at exit; replaced only by
// vMRV_vSSETestInit and vMRV_wrapperReset.
extern MRVSIMD* vMRV_simdInstance;

// Raw processor queries, replaceable so detection can be tested against
// made-up processors.
struct MRVCPUQuery
{
    // Fills abcd[0..3] with EAX, EBX, ECX, EDX of CPUID(leaf, subleaf).
    void (*cpuid) (unsigned leaf, unsigned subleaf, unsigned abcd[4]);
    // Returns XCR0 (XGETBV with ECX = 0).
    unsigned long long (*xgetbv0)();
};

class MRVCPUDetect
{
public:
    // Instruction-set level 0-9 of this processor, detected once and cached:
    // 5 = SSE4.1, 6 = SSE4.2 + POPCNT, 7 = AVX, 8 = AVX2, 9 = AVX-512F.
    static int instrset_detect();
    static bool hasFMA3();
    static bool hasFMA4();
    static bool hasXOP();

    // The detection itself, on any processor description.
    static int levelFrom (const MRVCPUQuery& query);
    static bool fma3From (const MRVCPUQuery& query, int level);

    static const MRVCPUQuery& hostQuery();

private:
    static int sLevel;
};

// Creates the build for the detected processor into *target; below level 5
// stores null and throws std::runtime_error.
void vMRV_createSIMD (MRVSIMD** target);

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
