// The entry point JUCE's format wrappers call to make an instance.

#include "editor/QWKEditorFactory.h"
#include "plugin/QWKAudioProcessor.h"
#include "products/0066/editor/MRV0066Editor.h"
#include "products/0066/plugin/MRV0066Product.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    auto* processor = new juce::QWKAudioProcessor (MRV0066::product());
    processor->editorFactory = &juce::editorFactoryFor<&MRV0066::editorProduct>;
    return processor;
}
