#include "products/0067/editor/MRV0067Editor.h"

#include "editor/QWKEditorFactory.h"
#include "products/0067/dsp/MRV0067ParameterIndex.h"
#include "products/0067/params/MRV0067Layout.h"
#include "products/0067/params/MRV0067Parameters.h"
#include "products/0067/view/MRV0067SketchView.h"

namespace MRV0067
{
namespace
{

constexpr std::int32_t advancedPageParameter = MRV0067Param::kAdvPage;
constexpr std::int32_t hqModeParameter = MRV0067Param::kHQMode;
constexpr std::int32_t resetMetersParameter = MRV0067Param::kResetMeters;
constexpr std::int32_t advancedPageCount = 2;

} // namespace

const juce::QWKEditorProduct& editorProduct()
{
    static const juce::QWKEditorProduct product {
        productLayout(), productIdentity(),    sketchProduct(),   sketchFactory(),    advancedPageParameter,
        hqModeParameter, resetMetersParameter, advancedPageCount, "Ostrel Soft Clip", { { 3, "section-Emphasis" } }
    };
    return product;
}

juce::AudioProcessorEditor* createEditor (juce::QWKAudioProcessor& processor)
{
    return juce::makeEditorOrNull (processor, &editorProduct);
}

} // namespace MRV0067
