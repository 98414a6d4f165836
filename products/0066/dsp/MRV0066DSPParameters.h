#pragma once

// What the product DSP needs of the product's parameter table: the compact
// records (for the defaults its parameter states start from) and the two
// value mappers it hands to the DSP base. The DSP reaches the table only
// through here.

#include "params/ParameterShortInfo.h"

namespace MRV0066DSPParameters
{

inline constexpr unsigned kCount = 57;

// The 57 compact records, in parameter-index order.
const ParameterShortInfo* shortInfos();

// The plain value rounded to the parameter's fine step and held inside its
// range (a NaN gives the range start).
float snapToPrecision (unsigned index, float plain);

// The plain value as 0 … 1 over the parameter's range; 0 for an index past
// the table.
float plainToNormalised (unsigned index, float plain);

} // namespace MRV0066DSPParameters
