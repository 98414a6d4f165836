#pragma once

// The soft-clip plug-in shows the compressor's widgets for its soft-clip
// readout, transfer plot and emphasis filter. One implementation serves
// both; these are the names its view uses. They take the product's own
// layout entries, parameter table and filter groups.

#include "gui/views/MRV0066FilterBackground.h"
#include "gui/views/MRV0066FilterControls.h"
#include "gui/views/MRV0066SoftClipCurve.h"
#include "gui/views/MRVReadouts.h"

using MRV0067NumericDisplay = MRV0066NumericDisplay;
using MRV0067SoftClipCurve = MRV0066SoftClipCurve;
using MRV0067FilterControls = MRV0066FilterControls;
using MRV0067FilterBackground = MRV0066FilterBackground;
