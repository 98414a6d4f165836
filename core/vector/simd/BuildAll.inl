// Body of a kernel build translation unit: the build class's declaration and
// its definitions over every kernel family. MRV_BUILD_CLASS and
// MRV_BUILD_ARCH are defined by the including unit.

#include "core/vector/MRVSIMD.h"
#include "core/vector/simd/kernels/Arith.h"
#include "core/vector/simd/kernels/Complex.h"
#include "core/vector/simd/kernels/Control.h"
#include "core/vector/simd/kernels/Curve.h"
#include "core/vector/simd/kernels/Elementwise.h"
#include "core/vector/simd/kernels/Filter.h"
#include "core/vector/simd/kernels/Reduce.h"
#include "core/vector/simd/kernels/Table.h"

#include "core/vector/simd/BuildClass.inl"
#include "core/vector/simd/BuildImpl.inl"
