#pragma once

// The vector function API: small overloaded free functions over plain arrays
// (inputs, then scalars, then outputs, then the count), each routed to the
// kernel object, to the platform vector library or to a loop of its own.

#include "core/vector/MRVArray.h"
#include "core/vector/MRVDispatch.h"
#include "core/vector/MRVTypes.h"

#include "core/vector/api/vMRV_types.h"

#include "core/vector/api/vMRV_arith.h"
#include "core/vector/api/vMRV_complex.h"
#include "core/vector/api/vMRV_copy.h"
#include "core/vector/api/vMRV_elementary.h"
#include "core/vector/api/vMRV_generate.h"
#include "core/vector/api/vMRV_reduce.h"
#include "core/vector/biquad/vMRV_biquad.h"
#include "core/vector/fft/vMRV_FFT.h"
