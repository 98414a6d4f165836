// The entry point JUCE's format wrappers call to make an instance.

#include "editor/QWKEditorFactory.h"
#include "plugin/QWKAudioProcessor.h"
#include "products/0067/editor/MRV0067Editor.h"
#include "products/0067/plugin/MRV0067Product.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    auto* processor = new juce::QWKAudioProcessor (MRV0067::product());
    processor->editorFactory = &juce::editorFactoryFor<&MRV0067::editorProduct>;
    return processor;
}
