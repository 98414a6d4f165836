// The entry point JUCE's format wrappers call to make an instance.

#include "plugin/QWKAudioProcessor.h"
#include "products/0067/editor/MRV0067Editor.h"
#include "products/0067/plugin/MRV0067Product.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    auto* processor = new juce::QWKAudioProcessor (MRV0067::product());
    processor->editorFactory = &MRV0067::createEditor;
    return processor;
}
