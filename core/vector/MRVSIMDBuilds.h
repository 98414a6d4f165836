#pragma once

// The five kernel builds. Their member functions are defined in one
// translation unit each, compiled with that build's instruction-set flags;
// calling into a build the processor lacks faults, so choose through the
// dispatch functions of MRVDispatch.h.
//
//   MRVSSE41    16-byte alignment, 4 float / 2 double lanes, no fusing
//   MRVAVX      32-byte alignment, 8 / 4 lanes, no fusing
//   MRVAVXFMA   32-byte alignment, 8 / 4 lanes, fused multiply-add
//   MRVAVX2FMA  32-byte alignment, 8 / 4 lanes, fused multiply-add
//   MRVAVX512F  64-byte alignment, 16 / 8 lanes, fused multiply-add

#include "core/vector/MRVSIMD.h"

#define MRV_BUILD_CLASS MRVSSE41
#include "core/vector/simd/BuildClass.inl"
#undef MRV_BUILD_CLASS

#define MRV_BUILD_CLASS MRVAVX
#include "core/vector/simd/BuildClass.inl"
#undef MRV_BUILD_CLASS

#define MRV_BUILD_CLASS MRVAVXFMA
#include "core/vector/simd/BuildClass.inl"
#undef MRV_BUILD_CLASS

#define MRV_BUILD_CLASS MRVAVX2FMA
#include "core/vector/simd/BuildClass.inl"
#undef MRV_BUILD_CLASS

#define MRV_BUILD_CLASS MRVAVX512F
#include "core/vector/simd/BuildClass.inl"
#undef MRV_BUILD_CLASS
