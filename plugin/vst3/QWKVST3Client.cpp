// JUCE's VST3 wrapper, compiled here in place of JUCE's own unit of it
// (cmake/OstrelPlugin.cmake), with the two things the processor needs of it
// that JUCE's interfaces do not offer (plugin/QWKWrapperHooks.h):
//
//   - whether a value being set is one the host sent. The wrapper applies
//     such a value and tells the host nothing, as the host knows it. But
//     JUCE's host hands a value set off its message thread to the edit
//     controller later, from a timer: one that arrives after a state
//     restore, or after a newer value set on the message thread, changes
//     the plug-in while the host holds the other value. The processor
//     tells the host what it then holds (QWKAudioProcessor::
//     audioProcessorParameterChanged). The wrapper keeps the answer in a
//     variable of this unit only.
//   - the host's component handler, to tell the host such a value, and to
//     announce a new latency at once: JUCE
//     tells the host from the plug-in's own message thread, later, while
//     JUCE's host reads the latency before it activates the plug-in, before
//     prepareToPlay has built the DSP that decides it.

// JUCE's buffer mapper, which the wrapper runs for every block, reaches
// this unit through plugin/vst3/juce/juce_audio_processors/format_types/
// juce_VST3Common.h (on this unit's include path only), which adds what makes
// a block allocate nothing.
#include <juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp>

#if JucePlugin_Build_VST3

#include "plugin/QWKWrapperHooks.h"

namespace juce
{
namespace
{

class ComponentHandlerAnnouncer final : public QWKHostAnnouncer
{
public:
    explicit ComponentHandlerAnnouncer (VSTComSmartPtr<Vst::IComponentHandler> h) : handler (std::move (h)) {}

    void latencyChanged() override { handler->restartComponent (Vst::kLatencyChanged); }

    void valueChanged (const AudioProcessorParameter& parameter, float normalised) override
    {
        handler->performEdit (idOf (parameter), (Vst::ParamValue) normalised);
    }

private:
    // The identifier the wrapper gives a parameter of the processor's list
    // (JuceAudioProcessor::generateVSTParamIDForParam, under this unit's
    // settings).
    static Vst::ParamID idOf (const AudioProcessorParameter& parameter)
    {
        const auto id = LegacyAudioParameter::getParamID (&parameter, false);
       #if JUCE_FORCE_USE_LEGACY_PARAM_IDS
        return static_cast<Vst::ParamID> (id.getIntValue());
       #else
        auto hash = static_cast<Vst::ParamID> (id.hashCode());
        #if JUCE_USE_STUDIO_ONE_COMPATIBLE_PARAMETERS
        hash &= ~(((Vst::ParamID) 1) << (sizeof (Vst::ParamID) * 8 - 1));
        #endif
        return hash;
       #endif
    }

    VSTComSmartPtr<Vst::IComponentHandler> handler;
};

bool applyingHostValue() noexcept { return inParameterChangedCallback; }

std::unique_ptr<QWKHostAnnouncer> announcerFor (Steinberg::FUnknown* componentHandler)
{
    VSTComSmartPtr<Vst::IComponentHandler> handler;
    if (! handler.loadFrom (componentHandler)) return nullptr;
    return std::make_unique<ComponentHandlerAnnouncer> (std::move (handler));
}

// While the binary loads, before any host can make an instance.
[[maybe_unused]] const bool hooksInstalled = [] {
    auto& hooks = wrapperHooks();
    hooks.applyingHostValue = applyingHostValue;
    hooks.announcerFor = announcerFor;
    return true;
}();

} // namespace
} // namespace juce

#endif
