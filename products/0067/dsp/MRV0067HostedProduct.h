#pragma once

// The soft-clip plug-in as the DSP host runs it: its product DSP, built with
// the host's nine configuration arguments, and the parameters the host
// itself reads or gates (kSoftClipHostParameters).
//
//   MRVPublicDSP host (mrv0067HostedProduct(), blockSize, sampleRate, ...);

#include "dsp/productbase/MRVHostedProduct.h"

MRVHostedProduct mrv0067HostedProduct();
