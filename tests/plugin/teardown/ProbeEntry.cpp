// The entry point of the sanitizer trees' lean VST3: OstrelSoftClip3's
// processor without its editor, so that those trees compile no editor to
// follow a host's teardown of the wrapper's halves.

#include "plugin/QWKAudioProcessor.h"
#include "products/0067/plugin/MRV0067Product.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new juce::QWKAudioProcessor (MRV0067::product()); }
