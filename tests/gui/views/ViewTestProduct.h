#pragma once

// The compressor view's widgets are tested in the compressor's own product
// record: its layout entries (sizes, colours, named colours, hosted
// parameters), its parameter table and conversions.

#include "gui/sketch/QWSketchAudioParams.h"
#include "gui/sketch/SketchProduct.h"

namespace view_test
{

// The compressor's record around the given layout entries: its parameter
// table and conversions, its canvas and regions. The tests of views that no
// product places yet (and their benchmarks) bring layouts of their own.
SketchProduct compressorRecord (const SketchElementSpecs& elementSpecs);

// The compressor's record with its own layout.
const SketchProduct& product();
// The soft-clip plug-in's record (40 parameters, its own layout).
const SketchProduct& product0067();

inline QWSketchAudioParams configuration (double sampleRate = 48000.0, int maximumBlock = 512)
{
    return { maximumBlock, maximumBlock, sampleRate, sampleRate, 2, 2, 0, 1, 1 };
}

} // namespace view_test
