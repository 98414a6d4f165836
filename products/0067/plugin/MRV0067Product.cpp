#include "products/0067/plugin/MRV0067Product.h"

#include "core/version/OstrelVersion.h"
#include "products/0067/dsp/MRV0067HostedProduct.h"
#include "products/0067/params/MRV0067HostParameters.h"
#include "products/0067/params/MRV0067Layout.h"
#include "products/0067/params/MRV0067Parameters.h"

#include <cstdint>
#include <vector>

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

// The names, codes and addresses hosts see are the product's identity
// record (parameter_table.toml): one list of names, whoever asks.
std::vector<const char*> alternateNames()
{
    std::vector<const char*> names;
    for (const auto& name : productIdentity().alternateDisplayNames)
        names.push_back (name.c_str());
    return names;
}

} // namespace

const juce::QWKProduct& product()
{
    static const juce::QWKProduct p { parameterTable(),
                                      productIdentity().productFamilyName.c_str(),
                                      alternateNames(),
                                      ostrel::versionText,
                                      static_cast<std::int32_t> (kSoftClipHostParameters.hq),
                                      presetConstants(),
                                      mrv0067HostedProduct };
    return p;
}

} // namespace MRV0067
