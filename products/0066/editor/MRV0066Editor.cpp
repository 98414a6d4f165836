#include "products/0066/editor/MRV0066Editor.h"

#include "editor/QWKEditorFactory.h"
#include "products/0066/dsp/MRV0066ParameterIndex.h"
#include "products/0066/params/MRV0066Layout.h"
#include "products/0066/params/MRV0066Parameters.h"
#include "products/0066/view/MRV0066SketchView.h"

namespace MRV0066
{
namespace
{

constexpr std::int32_t advancedPageParameter = MRV0066Param::kAdvPage;
constexpr std::int32_t hqModeParameter = MRV0066Param::kHQMode;
constexpr std::int32_t resetMetersParameter = MRV0066Param::kResetMeters;
constexpr std::int32_t advancedPageCount = 3;

} // namespace

const juce::QWKEditorProduct& editorProduct()
{
    static const juce::QWKEditorProduct product { productLayout(),
                                                  productIdentity(),
                                                  sketchProduct(),
                                                  sketchFactory(),
                                                  advancedPageParameter,
                                                  hqModeParameter,
                                                  resetMetersParameter,
                                                  advancedPageCount,
                                                  "Ostrel",
                                                  { { 0, "" }, { 9, "section-Sidechain" } } };
    return product;
}

juce::AudioProcessorEditor* createEditor (juce::QWKAudioProcessor& processor)
{
    return juce::makeEditorOrNull (processor, &editorProduct);
}

} // namespace MRV0066
