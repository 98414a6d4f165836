/*
 * Gathers the layout, identity, sketch record and sketch factory into the one record the editor
 * works from.
 */
#include "products/0067/editor/MRV0067Editor.h"

#include "products/0067/dsp/MRV0067ParameterIndex.h"
#include "products/0067/params/MRV0067Layout.h"
#include "products/0067/view/MRV0067SketchView.h"

const juce::QWKEditorProduct& MRV0067::editorProduct()
{
    // Built on the first call; later calls return the same object.
    static const auto p =
        juce::makeEditorProduct (productLayout(), productIdentity(), sketchProduct(), sketchFactory(),
                                 { MRV0067Param::kAdvPage, MRV0067Param::kHQMode, "Ostrel Soft Clip" });
    return p;
}
