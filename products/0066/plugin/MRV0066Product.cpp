#include "products/0066/plugin/MRV0066Product.h"

#include "core/version/OstrelVersion.h"
#include "products/0066/dsp/MRV0066HostedProduct.h"
#include "products/0066/params/MRV0066HostParameters.h"
#include "products/0066/params/MRV0066Layout.h"
#include "products/0066/params/MRV0066Parameters.h"

#include <cstdint>
#include <vector>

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
                                      static_cast<std::int32_t> (kCompressorHostParameters.hq),
                                      presetConstants(),
                                      mrv0066HostedProduct };
    return p;
}

} // namespace MRV0066
