/*
 * Joins layout, identity, sketch record and view factory into the record the shared editor works
 * from, built on the first call and then reused.
 */
#include "products/0066/editor/MRV0066Editor.h"

#include "products/0066/dsp/MRV0066ParameterIndex.h"
#include "products/0066/params/MRV0066Layout.h"
#include "products/0066/view/MRV0066SketchView.h"

const juce::QWKEditorProduct& MRV0066::editorProduct()
{
    static const auto p = juce::makeEditorProduct (productLayout(), productIdentity(), sketchProduct(), sketchFactory(),
                                                   { MRV0066Param::kAdvPage, MRV0066Param::kHQMode, "Ostrel" });
    return p;
}
