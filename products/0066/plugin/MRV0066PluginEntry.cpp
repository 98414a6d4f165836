// The entry point JUCE's format wrappers call to make an instance.

#include "plugin/QWKAudioProcessor.h"
#include "products/0066/editor/MRV0066Editor.h"
#include "products/0066/plugin/MRV0066Product.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    auto* processor = new juce::QWKAudioProcessor (MRV0066::product());
    processor->editorFactory = &MRV0066::createEditor;
    return processor;
}
