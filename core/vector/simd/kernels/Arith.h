#pragma once

// PLACEHOLDER: to be written (kernels part 2). Every body traps.

#include "core/vector/MRVTypes.h"
#include "core/vector/simd/kernels/Drivers.h"

namespace mrv::simd::k
{
template <typename A, typename... Args> inline void vAddMul (Args...) { __builtin_trap(); }
template <typename A, typename... Args> inline void vCrossfade (Args...) { __builtin_trap(); }
template <typename A, typename... Args> inline void vMulMul (Args...) { __builtin_trap(); }
template <typename A, typename... Args> inline void vMulMulAdd (Args...) { __builtin_trap(); }
template <typename A, typename... Args> inline void vSub (Args...) { __builtin_trap(); }
template <typename A, typename... Args> inline void vsAddInt (Args...) { __builtin_trap(); }
template <typename A, typename... Args> inline void vsMulInt (Args...) { __builtin_trap(); }
template <typename A, typename... Args> inline void vsMulAdd (Args...) { __builtin_trap(); }
template <typename A, typename... Args> inline void vsMulsMulAdd (Args...) { __builtin_trap(); }
template <typename A, typename... Args> inline void vSubMul (Args...) { __builtin_trap(); }
template <typename A, typename... Args> inline void vSubsMul (Args...) { __builtin_trap(); }
template <typename A, typename... Args> inline void vSq (Args...) { __builtin_trap(); }
template <typename A, typename... Args> inline void vSqInPlace (Args...) { __builtin_trap(); }
template <typename A, typename... Args> inline void vSwap (Args...) { __builtin_trap(); }
template <typename A, typename... Args> inline void vThreshold (Args...) { __builtin_trap(); }
template <typename A, typename... Args> inline void vThreshSignedConst (Args...) { __builtin_trap(); }
} // namespace mrv::simd::k
