/*
 * Assembles a product's description from its table and identity record, pointing into the record's
 * strings rather than copying them.
 */
#include "plugin/QWKProduct.h"

#include "core/version/OstrelVersion.h"

#include <utility>

namespace juce
{

QWKProduct makeProduct (const ParameterTable& table, const ProductIdentity& identity,
                        QWKPresetProduct (*presets) (const ParameterTable&), std::function<MRVHostedProduct()> hosted)
{
    // Builds a hosted product just to read this index, which must happen before hosted is moved
    // from below.
    const auto hqModeIndex = static_cast<std::int32_t> (hosted().parameters.hq);
    std::vector<const char*> alternateNames;
    // By reference, because the pointer kept from a copy would dangle after each pass.
    for (const auto& name : identity.alternateDisplayNames)
        alternateNames.push_back (name.c_str());
    QWKPresetProduct presetConstants = presets (table);
    presetConstants.webAddress = identity.productPageAddress.c_str();
    return QWKProduct { table,
                        identity.productFamilyName.c_str(),
                        std::move (alternateNames),
                        ostrel::versionText,
                        hqModeIndex,
                        presetConstants,
                        std::move (hosted) };
}

} // namespace juce
