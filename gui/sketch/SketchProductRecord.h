#pragma once

// A product's sketch record, read from its layout and parameter table: both
// products build theirs the same way and differ only in their data and in
// the index of their Reset Meters parameter.

#include "gui/sketch/SketchProduct.h"
#include "params/ParameterTable.h"
#include "params/ProductLayout.h"

// Conversions: the product's ProductConversions instance.
template <typename Conversions>
SketchProduct makeSketchProduct (const ProductLayout& layout, const ParameterTable& table, unsigned resetMetersIndex)
{
    SketchProduct p;
    p.parameterCount = static_cast<unsigned> (table.size());
    p.resetMetersIndex = resetMetersIndex;
    p.canvasWidth = static_cast<int> (layout.editorWidth);
    p.canvasHeight = static_cast<int> (layout.editorHeight);
    p.sidebarStrip = layout.sidebarBounds;
    p.advancedPane = layout.advancedPaneBounds;
    p.elementSpecs = &layout.sketchElementSpecs;
    p.normalisedToPlain = Conversions::normalisedToPlain;
    p.normalisedToPlainSnapped = Conversions::normalisedToPlainSnapped;
    p.plainToNormalised = Conversions::plainToNormalised;
    p.snapToPrecision = Conversions::snapToPrecision;
    p.parameterTable = &table;
    return p;
}
