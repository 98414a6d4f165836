#pragma once

// The soft-clip product's compact parameter records, in index order: what
// its DSP is built from (each parameter's range and default, its steps and
// short code), and the two value mappers the DSP base takes.
//
// The DSP keeps its own copy of these records so that it can be built and
// tested on its own; the product's full parameter table holds the same
// values and, with its conversion curves, the mappers the plug-in uses.

#include "params/ParameterShortInfo.h"
#include "products/0067/dsp/MRV0067ParameterIndex.h"

#include <array>

namespace MRV0067Param
{

const std::array<ParameterShortInfo, kParameterCount>& compactTable();

// Mapper A of the DSP base: the plain value held inside the parameter's
// range (a NaN gives the range start). 0 for an index past the table.
float holdInRange (unsigned index, float plain);

// Mapper B: the plain value's place in the range, 0 at the start, 1 at the
// end. 0 for an index past the table.
float rangeFraction (unsigned index, float plain);

} // namespace MRV0067Param
