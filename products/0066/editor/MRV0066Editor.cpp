#include "products/0066/editor/MRV0066Editor.h"

#include "editor/QWKAudioProcessorEditor.h"
#include "products/0066/params/MRV0066Layout.h"
#include "products/0066/params/MRV0066Parameters.h"

namespace MRV0066
{
namespace
{

constexpr std::int32_t advancedPageParameter = 52;
constexpr std::int32_t hqModeParameter = 53;
constexpr std::int32_t resetMetersParameter = 54;
constexpr std::int32_t advancedPageCount = 3;

const SketchProduct& sketchProduct()
{
    static const SketchProduct product = [] {
        const auto& layout = productLayout();
        SketchProduct p;
        p.parameterCount = (unsigned) parameterTable().size();
        p.resetMetersIndex = (unsigned) resetMetersParameter;
        p.canvasWidth = (int) layout.editorWidth;
        p.canvasHeight = (int) layout.editorHeight;
        p.sidebarStrip = layout.sidebarBounds;
        p.advancedPane = layout.advancedPaneBounds;
        p.elementSpecs = &layout.sketchElementSpecs;
        p.normalisedToPlain = &Conversions::normalisedToPlain;
        p.normalisedToPlainSnapped = &Conversions::normalisedToPlainSnapped;
        p.plainToNormalised = &Conversions::plainToNormalised;
        p.snapToPrecision = &Conversions::snapToPrecision;
        p.parameterTable = &parameterTable();
        return p;
    }();
    return product;
}

} // namespace

const juce::QWKEditorProduct& editorProduct()
{
    // The live views arrive with the product's sketch; until then the
    // editor shows its frame without them.
    static const juce::QWKEditorProduct product {
        productLayout(), productIdentity(),    sketchProduct(),   {},      advancedPageParameter,
        hqModeParameter, resetMetersParameter, advancedPageCount, "Ostrel"
    };
    return product;
}

juce::AudioProcessorEditor* createEditor (juce::QWKAudioProcessor& processor)
{
    // The host asks on its message thread: a window that cannot be built
    // leaves the host without one instead of ending it.
    try
    {
        return new juce::QWKAudioProcessorEditor (processor, editorProduct());
    }
    catch (...)
    {
        return nullptr;
    }
}

} // namespace MRV0066
