/*
 * Looks up a view's parameter in the product's table and derives the control's track and plain
 * range from its row. Row lookups throw without a table, whereas range lookups return 0.
 */
#include "gui/sketch/SketchParameterControl.h"

#include "params/ParameterConversions.h"
#include "params/ParameterTable.h"

#include <stdexcept>

MRVChecked<int> linkedParameter (const SketchElementSpec& spec)
{
    if (spec.hasParameter) return spec.parameterIndex;
    return {};
}

const ParameterDescriptor& parameterRow (const SketchProduct& product, int index)
{
    // A negative index must be refused before the cast, which would turn it into a huge row
    // number.
    if (product.parameterTable == nullptr || index < 0) throw std::out_of_range ("array::at");
    return product.parameterTable->descriptor (static_cast<std::size_t> (index));
}

SketchControlTrack controlTrack (const SketchProduct& product, const SketchElementSpec& spec, int index)
{
    const auto& row = parameterRow (product, index);
    // A row at x 100 with content offset 5, seen from a view at x 90, gives left 15.
    return { row.bounds.x - spec.bounds.x + row.contentRect.x, row.bounds.y - spec.bounds.y + row.contentRect.y,
             row.contentRect.width, row.contentRect.height, row.widgetStyle };
}

float parameterRangeStart (const SketchProduct& product, int index)
{
    if (product.parameterTable == nullptr || index < 0) return 0.0f;
    return rangeStart (*product.parameterTable, static_cast<unsigned> (index));
}

float parameterRangeEnd (const SketchProduct& product, int index)
{
    if (product.parameterTable == nullptr || index < 0) return 0.0f;
    return rangeEnd (*product.parameterTable, static_cast<unsigned> (index));
}
