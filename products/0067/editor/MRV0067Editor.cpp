#include "products/0067/editor/MRV0067Editor.h"

#include "editor/QWKAudioProcessorEditor.h"
#include "products/0067/params/MRV0067Layout.h"
#include "products/0067/params/MRV0067Parameters.h"

namespace MRV0067
{
namespace
{

constexpr std::int32_t advancedPageParameter = 35;
constexpr std::int32_t hqModeParameter = 36;
constexpr std::int32_t resetMetersParameter = 37;
constexpr std::int32_t advancedPageCount = 2;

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
        productLayout(),      productIdentity(), sketchProduct(),   {}, advancedPageParameter, hqModeParameter,
        resetMetersParameter, advancedPageCount, "Ostrel Soft Clip"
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

} // namespace MRV0067
