#pragma once

// The compressor plug-in's editor: what the shared editor needs of the product
// (layout, identity, the sketch views' record and factory, the Adv Page,
// HQ Mode and Reset Meters parameters) and the function the plug-in binary
// installs as the processor's editor factory.

#include "editor/QWKEditorProduct.h"
#include "plugin/QWKAudioProcessor.h"

namespace MRV0066
{

const juce::QWKEditorProduct& editorProduct();

// A new editor for a processor of this product (the host owns it); null
// when it could not be built.
juce::AudioProcessorEditor* createEditor (juce::QWKAudioProcessor& processor);

} // namespace MRV0066
