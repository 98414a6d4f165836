/*
 * Binds the parameter table, identity, preset product and DSP maker into one record, built on
 * first call and kept.
 */
#include "products/0067/plugin/MRV0067Product.h"

#include "products/0067/dsp/MRV0067HostedProduct.h"
#include "products/0067/params/MRV0067Layout.h"
#include "products/0067/params/MRV0067Parameters.h"

const juce::QWKProduct& MRV0067::product()
{
    static const auto p =
        juce::makeProduct (parameterTable(), productIdentity(), presetproducts::softClipper, mrv0067HostedProduct);
    return p;
}
