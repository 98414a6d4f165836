#include "products/0067/plugin/MRV0067Product.h"

#include "core/version/OstrelVersion.h"
#include "products/0067/dsp/MRV0067HostedProduct.h"
#include "products/0067/params/MRV0067HostParameters.h"
#include "products/0067/params/MRV0067Layout.h"
#include "products/0067/params/MRV0067Parameters.h"

namespace MRV0067
{
namespace
{

// The state URL starts with the product page the product's identity names:
// one address for the product, wherever it is shown or copied.
QWKPresetProduct presetConstants()
{
    auto constants = presetproducts::softClipper (parameterTable());
    constants.webAddress = productIdentity().productPageAddress.c_str();
    return constants;
}

} // namespace

const juce::QWKProduct& product()
{
    // "OS" is the product's two-letter abbreviation in the short names; it
    // begins with the compressor's "Os" letter, so both sort together.
    static const juce::QWKProduct p { parameterTable(),
                                      "Ostrel Soft Clip",
                                      { "Mrv Ostrel Soft Clip 3 C1", "Ostrel Soft Clip 3", "OS 3", "OS3", "OS", "O" },
                                      ostrel::versionText,
                                      static_cast<std::int32_t> (kSoftClipHostParameters.hq),
                                      presetConstants(),
                                      mrv0067HostedProduct };
    return p;
}

} // namespace MRV0067
