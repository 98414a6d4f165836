#pragma once

// The kernel builds a benchmark runs: every build this processor supports,
// each as its own kernel object; the others are named as skipped.

#include "core/vector/MRVDispatch.h"
#include "core/vector/MRVSIMDBuilds.h"

#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

namespace benchbuilds
{

struct Build
{
    const char* name;
    int level;
    bool fma;
};

inline constexpr Build kBuilds[] = {
    { "SSE41", 5, false }, { "AVX", 7, false }, { "AVXFMA", 7, true }, { "AVX2FMA", 8, true }, { "AVX512F", 9, true }
};

using Available = std::vector<std::pair<const Build*, std::shared_ptr<MRVSIMD>>>;

inline Available availableBuilds()
{
    Available available;
    for (const auto& b : kBuilds)
    {
        if (MRVCPUDetect::instrset_detect() >= b.level && (! b.fma || MRVCPUDetect::hasFMA3()))
            available.emplace_back (&b, std::shared_ptr<MRVSIMD> (GetSIMDFor (b.level, b.fma)));
        else
            std::printf ("skipping %s: this processor does not support it\n", b.name);
    }
    return available;
}

} // namespace benchbuilds
