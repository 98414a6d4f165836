#pragma once

// The soft-clip plug-in as the DSP host runs it: its DSP built from the
// host's configuration, and its host parameter table.
//
//   MRVPublicDSP host (hostedSoftClipProduct(), blockSize, sampleRate, ...);
//
// Whoever includes this links the product's DSP library (product0067_dsp).

#include "dsp/host/MRVHostedProduct.h"
#include "products/0067/dsp/MRV0067DSP.h"

inline MRVHostedProduct hostedSoftClipProduct() { return makeHostedProduct<MRV0067DSP> (kSoftClipHostParameters); }
