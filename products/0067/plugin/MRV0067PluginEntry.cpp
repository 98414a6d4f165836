// The entry point JUCE's format wrappers call to make an instance.

#include "plugin/QWKAudioProcessor.h"
#include "products/0067/plugin/MRV0067Product.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new juce::QWKAudioProcessor (MRV0067::product()); }
