#include "core/vector/MRVDispatch.h"

#include "core/vector/MRVSIMDBuilds.h"

#include <stdexcept>

MRVSIMD* vMRV_simdInstance = nullptr;

// The interface's key function: its vtable and type information live here
// alone, not as weak copies in every kernel build unit.
MRVSIMD::~MRVSIMD() = default;

MRVSIMD* GetSIMDFor (int level, bool fma)
{
    if (level >= 9 && fma) return new MRVAVX512F();
    if (level == 8 && fma) return new MRVAVX2FMA();
    if (level == 7 && fma) return new MRVAVXFMA();
    if (level >= 7) return new MRVAVX();
    if (level >= 5) return new MRVSSE41();
    return nullptr;
}

void vMRV_createSIMDFor (int level, bool fma, MRVSIMD** target)
{
    *target = GetSIMDFor (level, fma);
    // The lowest build is SSE4.1 (level 5): the message names what is missing.
    if (*target == nullptr) throw std::runtime_error ("vMRV: CPU does not support SSE4.1");
}

void vMRV_createSIMD (MRVSIMD** target)
{
    vMRV_createSIMDFor (MRVCPUDetect::instrset_detect(), MRVCPUDetect::hasFMA3(), target);
}

bool vMRV_vSSETestInit (int level, bool fma)
{
    if (MRVCPUDetect::instrset_detect() < level) return false;
    if (fma && ! MRVCPUDetect::hasFMA3()) return false;
    delete vMRV_simdInstance;
    vMRV_simdInstance = nullptr;
    if (level >= 5) vMRV_simdInstance = GetSIMDFor (level, fma);
    return true;
}

bool vMRV_wrapperReset() { return vMRV_vSSETestInit (MRVCPUDetect::instrset_detect(), MRVCPUDetect::hasFMA3()); }

void vMRV_vInit() {}

int vMRV_alignment() { return vMRV_simdInstance->getAlignment(); }

vMRV_dazftzSentry::vMRV_dazftzSentry()
{
    saved = vMRV_simdInstance->getCSR();
    wanted = saved | vMRV_simdInstance->getDAZFTZMask();
    if (wanted != saved) vMRV_simdInstance->setCSR (wanted);
}

vMRV_dazftzSentry::~vMRV_dazftzSentry()
{
    if (wanted != saved) vMRV_simdInstance->setCSR (saved);
}

namespace
{
// The process-wide kernel object lives until the process (or the binary,
// when a host unloads it) ends: it is never deleted. A host may exit while
// a thread still runs DSP code (a DSP being built on our work thread, a
// block on the host's audio thread): deleted by the exit
// sequence, the object would be gone under it. It holds no state, so what
// stays behind is one small object per load of the binary.
struct SimdInstanceInit
{
    SimdInstanceInit() { vMRV_createSIMD (&vMRV_simdInstance); }
};

// Runs before ordinary static objects, so any of them may use the kernels.
SimdInstanceInit gSimdInstanceInit __attribute__ ((init_priority (1000)));
} // namespace
