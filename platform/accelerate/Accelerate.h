#pragma once

// Stand-in for the platform vector library (vDSP, vForce, BLAS) on machines
// that do not have it. Each routine computes the formula its callers rely
// on, under the routine's own name, inside namespace `accelerate`.
//
// Only the vMRV_ vector functions and the few DSP classes that call a routine
// directly use this layer.

#include "platform/accelerate/cblas.h"
#include "platform/accelerate/vDSP.h"
#include "platform/accelerate/vDSP_complex.h"
#include "platform/accelerate/vDSP_fft.h"
#include "platform/accelerate/vDSP_generate.h"
#include "platform/accelerate/vForce.h"
