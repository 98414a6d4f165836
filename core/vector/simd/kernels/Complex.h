#pragma once

// PLACEHOLDER: to be written (kernels part 2). Every body traps.

#include "core/vector/MRVTypes.h"
#include "core/vector/simd/kernels/Drivers.h"

namespace mrv::simd::k
{
template <typename A, typename... Args> inline void zvAdd (Args...) { __builtin_trap(); }
template <typename A, typename... Args> inline void zvMul (Args...) { __builtin_trap(); }
template <typename A, typename... Args> inline void zvMulSplit (Args...) { __builtin_trap(); }
template <typename A, typename... Args> inline void zvMulSplitInPlace (Args...) { __builtin_trap(); }
template <typename A, typename... Args> inline void zvMulAdd (Args...) { __builtin_trap(); }
template <typename A, typename... Args> inline void zvMulAddSplit (Args...) { __builtin_trap(); }
template <typename A, typename... Args> inline void zvMulAdd2 (Args...) { __builtin_trap(); }
template <typename A, typename... Args> inline void dotProduct (Args...) { __builtin_trap(); }
template <typename A, typename... Args> inline void dotProduct2 (Args...) { __builtin_trap(); }
} // namespace mrv::simd::k
