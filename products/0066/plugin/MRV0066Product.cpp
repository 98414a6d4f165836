/*
 * Builds the product record that the plug-in entry constructs its processor from, once, and
 * returns the same object afterwards.
 */
#include "products/0066/plugin/MRV0066Product.h"

#include "products/0066/dsp/MRV0066HostedProduct.h"
#include "products/0066/params/MRV0066Layout.h"
#include "products/0066/params/MRV0066Parameters.h"

const juce::QWKProduct& MRV0066::product()
{
    static const auto p =
        juce::makeProduct (parameterTable(), productIdentity(), presetproducts::compressor, mrv0066HostedProduct);
    return p;
}
