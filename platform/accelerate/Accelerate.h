#pragma once

// Stand-in for the platform vector library (vDSP, vForce, BLAS) on machines
// that do not have it. Each routine computes the formula its callers rely
// on, under the routine's own name, inside namespace `accelerate`.
//
// Only the vMRV_ vector functions and the few DSP classes that call a routine
// directly use this layer.

#include "accelerate/cblas.h"
#include "accelerate/vDSP.h"
#include "accelerate/vDSP_complex.h"
#include "accelerate/vDSP_fft.h"
#include "accelerate/vDSP_generate.h"
#include "accelerate/vForce.h"
