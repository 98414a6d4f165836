#pragma once

// What the editor needs to show the soft-clip plug-in's live views: the
// product record the sketch layer reads (parameter count, Reset Meters,
// canvas, regions, layout entries, conversions, parameter rows) and the
// factory the sketch component calls to build the product's sketch:
//
//   QWKSketchPublic sketches (MRV0067::sketchProduct(), MRV0067::sketchFactory(), hostParameters, gpu);
//
// Both are static data of the plug-in: any thread may read the record.

#include "gui/sketch/QWKSketchPublic.h"
#include "gui/sketch/SketchProduct.h"

namespace MRV0067
{

const SketchProduct& sketchProduct();

// Builds an MRV0067QWKSketch for the configuration (render thread).
QWKSketchPublic::ProductSketchFactory sketchFactory();

} // namespace MRV0067
