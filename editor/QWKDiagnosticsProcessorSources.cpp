/*
 * Fills a record from the processor at once, except for the state URL: that is a function which
 * reads the parameters afresh on each call.
 */
#include "editor/QWKDiagnosticsProcessorSources.h"

#include "presets/QWKStateURL.h"

#include <vector>

DiagnosticsSources diagnosticsSourcesOf (juce::QWKAudioProcessor& processor)
{
    DiagnosticsSources sources;
    sources.version = processor.product().version;
    sources.wrapperType = static_cast<int> (processor.wrapperType);
    if (processor.presetController != nullptr) sources.presets = &processor.presetController->mPresets;
    sources.stateURL = [&processor] {
        // A missing parameter counts as 0, so the values after it keep their positions.
        std::vector<float> plain;
        for (const auto* parameter : processor.getHostParameters())
            plain.push_back (parameter != nullptr ? parameter->getSnappedPlainValue() : 0.0f);
        return buildStateURL (processor.product().presets, plain);
    };
    return sources;
}
