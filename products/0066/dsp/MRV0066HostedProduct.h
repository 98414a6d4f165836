#pragma once

// The compressor plug-in as the DSP host runs it: its product DSP, built
// with the host's nine configuration arguments, and the parameters the host
// itself reads or gates.

#include "dsp/productbase/MRVHostedProduct.h"

MRVHostedProduct mrv0066HostedProduct();
