#pragma once

// Views laid over a parameter's control (the level meter and the level
// indicator) take their geometry, range and colours from the control's
// parameter row, so that what they draw lines up with the control's own
// value scale.

#include "core/utils/MRVChecked.h"
#include "gui/sketch/SketchProduct.h"
#include "params/ParameterKinds.h"

struct ParameterDescriptor;

// The control's value area (its track) in the view's own units, and the
// control's style.
struct SketchControlTrack
{
    float left = 0.0f, top = 0.0f, width = 0.0f, height = 0.0f;
    WidgetStyle style = WidgetStyle::standard;
};

// The parameter a view stands for: valid when its layout entry names one.
MRVChecked<int> linkedParameter (const SketchElementSpec& spec);

// The parameter row; std::out_of_range "array::at" for an index outside the
// product's table, or when the product hands no table.
const ParameterDescriptor& parameterRow (const SketchProduct& product, int index);

// The track of the parameter's control relative to the view's rectangle:
// control origin - view origin + value-area offset, value-area size.
SketchControlTrack controlTrack (const SketchProduct& product, const SketchElementSpec& spec, int index);

// The parameter's plain range ends; 0 for an index outside the table or
// without a table.
float parameterRangeStart (const SketchProduct& product, int index);
float parameterRangeEnd (const SketchProduct& product, int index);
