#pragma once

// What the sketch views need to know of the product they run in: its
// parameter count, its Reset Meters parameter, the editor canvas and its
// regions, the layout entries of its views and its parameter conversions.
// One implementation of the sketch layer serves both products; each product
// hands its own record (static data that lives as long as the plug-in).

#include "gui/sketch/SketchElementSpec.h"

#include <stdexcept>

struct ParameterTable;

struct SketchProduct
{
    using Conversion = float (*) (unsigned index, float value);

    unsigned parameterCount = 0;
    unsigned resetMetersIndex = 0;
    // The editor canvas in layout units.
    int canvasWidth = 0, canvasHeight = 0;
    // Views entirely inside the sidebar strip never switch to dark mode.
    SketchRect sidebarStrip;
    // The advanced pane's rectangle with the pane open.
    SketchRect advancedPane;
    const SketchElementSpecs* elementSpecs = nullptr;

    // The product's conversions: normalised to plain, normalised to plain
    // snapped to the parameter's resolution, plain to normalised, and a
    // plain value snapped to the resolution and held inside the range.
    Conversion normalisedToPlain = nullptr;
    Conversion normalisedToPlainSnapped = nullptr;
    Conversion plainToNormalised = nullptr;
    Conversion snapToPrecision = nullptr;

    // The product's parameter rows, for views laid over a parameter's
    // control (its geometry, range and colours); null when the product
    // hands none, and then such views cannot be built.
    const ParameterTable* parameterTable = nullptr;

    // The layout entry of a sketch id; std::out_of_range "map::at:  key not
    // found" for an id without one.
    const SketchElementSpec& spec (int sketchId) const
    {
        if (elementSpecs != nullptr)
            if (const auto it = elementSpecs->find (sketchId); it != elementSpecs->end()) return it->second;
        throw std::out_of_range ("map::at:  key not found");
    }

    // std::out_of_range "array::at" for an index past the parameter table.
    unsigned checkedParameter (long index) const
    {
        if (index < 0 || static_cast<unsigned long> (index) >= parameterCount) throw std::out_of_range ("array::at");
        return static_cast<unsigned> (index);
    }
};
