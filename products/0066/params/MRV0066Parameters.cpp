#include "products/0066/params/MRV0066Parameters.h"

const ParameterTable& MRV0066::parameterTable()
{
    static const ParameterTable table { "0066", parameterDescriptors(), parameterShortInfos, parameterCurves };
    return table;
}

namespace
{

// Builds the rows while the plug-in loads, before a host can create an
// instance, so that no audio or render thread pays for it later.
[[maybe_unused]] const ParameterTable& builtAtLoad = MRV0066::parameterTable();

} // namespace
