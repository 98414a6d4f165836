#pragma once

// The soft-clip plug-in's parameter tables: 40 rows, generated from
// parameter_table.toml when the product is built.
//
//   MRV0067::parameterShortInfos, MRV0067::parameterCurves  constexpr, for the DSP
//   MRV0067::parameterDescriptors()                         the full rows
//   MRV0067::parameterTable()                               all three as the view
//                                                           the shared parameter code takes
//   MRV0067::Conversions                                    the conversions as functions
//                                                           of (index, value)
//
// The descriptor rows are built once, on first use (a static initialiser of
// this library asks for them, so that happens while the plug-in loads), and
// are never modified; any thread may read them.

#include "params/ParameterTable.h"
#include "params/ProductConversions.h"
#include "products/0067/params/MRV0067ParameterData.h"

#include <array>

namespace MRV0067
{

const std::array<ParameterDescriptor, kParameterCount>& parameterDescriptors();

const ParameterTable& parameterTable();

using Conversions = ProductConversions<&parameterTable>;

} // namespace MRV0067
