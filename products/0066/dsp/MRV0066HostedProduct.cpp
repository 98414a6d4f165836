/*
 * Pairs the compressor's DSP class with its host parameter list for the host.
 */
#include "products/0066/dsp/MRV0066HostedProduct.h"

#include "products/0066/dsp/MRV0066DSP.h"
#include "products/0066/params/MRV0066HostParameters.h"

MRVHostedProduct mrv0066HostedProduct() { return makeHostedProduct<MRV0066DSP> (kCompressorHostParameters); }
