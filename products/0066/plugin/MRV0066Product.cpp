#include "products/0066/plugin/MRV0066Product.h"

#include "products/0066/params/MRV0066Parameters.h"

namespace MRV0066
{

const juce::QWKProduct& product()
{
    // "Os" is the product's two-letter abbreviation in the short names.
    static const juce::QWKProduct p {
        parameterTable(), "Ostrel", { "Mrv Ostrel 3 C1", "Ostrel 3", "Os 3", "Os 3", "Os3", "Os", "O" },
        "3.12.2",         53,       presetproducts::compressor (parameterTable())
    };
    return p;
}

} // namespace MRV0066
