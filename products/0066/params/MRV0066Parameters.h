#pragma once

// The compressor plug-in's parameter tables: 57 rows, generated from
// parameter_table.toml when the product is built.
//
//   MRV0066::parameterShortInfos, MRV0066::parameterCurves  constexpr, for the DSP
//   MRV0066::parameterDescriptors()                         the full rows
//   MRV0066::parameterTable()                               all three as the view
//                                                           the shared parameter code takes
//   MRV0066::Conversions                                    the conversions as functions
//                                                           of (index, value)
//
// The descriptor rows are built once, on first use (a static initialiser of
// this library asks for them, so that happens while the plug-in loads), and
// are never modified; any thread may read them.

#include "params/ParameterTable.h"
#include "params/ProductConversions.h"
#include "products/0066/params/MRV0066ParameterData.h"

#include <array>

namespace MRV0066
{

const std::array<ParameterDescriptor, kParameterCount>& parameterDescriptors();

const ParameterTable& parameterTable();

using Conversions = ProductConversions<&parameterTable>;

} // namespace MRV0066
