#include "products/0067/editor/MRV0067Editor.h"

#include "editor/QWKEditorFactory.h"
#include "products/0067/params/MRV0067Layout.h"
#include "products/0067/params/MRV0067Parameters.h"
#include "products/0067/view/MRV0067SketchView.h"

namespace MRV0067
{
namespace
{

constexpr std::int32_t advancedPageParameter = 35;
constexpr std::int32_t hqModeParameter = 36;
constexpr std::int32_t resetMetersParameter = 37;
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
