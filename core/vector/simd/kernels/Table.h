#pragma once

// PLACEHOLDER: to be written (kernels part 2). Every body traps.

#include "core/vector/MRVTypes.h"
#include "core/vector/simd/kernels/Drivers.h"

namespace mrv::simd::k
{
template <typename A, typename... Args> inline void vTabi (Args...) { __builtin_trap(); }
template <typename A, typename... Args> inline void vTabiExtrp (Args...) { __builtin_trap(); }
template <typename A, typename... Args> inline void vTri (Args...) { __builtin_trap(); }
template <typename A, typename... Args> inline void vTriNorm (Args...) { __builtin_trap(); }
} // namespace mrv::simd::k
