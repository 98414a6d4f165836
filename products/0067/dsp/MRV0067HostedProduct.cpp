/*
 * Pairs the product's DSP type with its host parameter record through makeHostedProduct.
 */
#include "products/0067/dsp/MRV0067HostedProduct.h"

#include "products/0067/dsp/MRV0067DSP.h"
#include "products/0067/params/MRV0067HostParameters.h"

MRVHostedProduct mrv0067HostedProduct() { return makeHostedProduct<MRV0067DSP> (kSoftClipHostParameters); }
