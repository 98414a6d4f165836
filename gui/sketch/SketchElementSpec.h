#pragma once

// The layout entry of one sketch view: where it sits in the editor, whether
// it follows the sliding advanced pane, which parameters it draws, its
// colours. The record and each product's table of them belong to the
// product's layout data (params/ProductLayout.h, generated with its
// parameter table); the sketch views read them under these names.

#include "params/ProductLayout.h"

using SketchRect = DescriptorRect;
using SketchRgb = RgbColour;
