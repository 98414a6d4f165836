#include "products/0066/plugin/MRV0066Product.h"

#include "core/version/OstrelVersion.h"
#include "products/0066/dsp/MRV0066HostedProduct.h"
#include "products/0066/params/MRV0066Layout.h"
#include "products/0066/params/MRV0066Parameters.h"

namespace MRV0066
{
namespace
{

// The state URL starts with the product page the product's identity names:
// one address for the product, wherever it is shown or copied.
QWKPresetProduct presetConstants()
{
    auto constants = presetproducts::compressor (parameterTable());
    constants.webAddress = productIdentity().productPageAddress.c_str();
    return constants;
}

} // namespace

const juce::QWKProduct& product()
{
    // "Os" is the product's two-letter abbreviation in the short names.
    static const juce::QWKProduct p { parameterTable(),
                                      "Ostrel",
                                      { "Mrv Ostrel 3 C1", "Ostrel 3", "Os 3", "Os 3", "Os3", "Os", "O" },
                                      ostrel::versionText,
                                      53,
                                      presetConstants(),
                                      mrv0066HostedProduct };
    return p;
}

} // namespace MRV0066
