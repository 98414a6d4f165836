#pragma once

// PLACEHOLDER: to be written (kernels part 2). Every body traps.

#include "core/vector/MRVTypes.h"
#include "core/vector/simd/kernels/Drivers.h"

namespace mrv::simd::k
{
template <typename A, typename... Args> inline void vConv (Args...) { __builtin_trap(); }
template <typename A, typename... Args> inline void vDownsample (Args...) { __builtin_trap(); }
template <typename A, typename... Args> inline void vDownsample2 (Args...) { __builtin_trap(); }
template <typename A, typename... Args> inline void vBiquadProcess (Args...) { __builtin_trap(); }
} // namespace mrv::simd::k
