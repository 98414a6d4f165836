// JUCE's VST3 wrapper, compiled here in place of JUCE's own unit of it
// (cmake/OstrelPlugin.cmake), with what the processor needs of it that
// JUCE's interfaces do not offer (plugin/QWKWrapperHooks.h):
//
//   - whether a value being set is one the host sent; the wrapper keeps the
//     answer in a variable of this unit only;
//   - the instance's edit controller, through which the processor tells the
//     host a value at once and a new latency at once (when and why:
//     QWKAudioProcessor::announceToHost and reportLatency). The controller
//     passes both to whatever component handler the host gave, whenever it
//     gave it: many hosts give it after connecting the plug-in's halves,
//     when JUCE has handed the processor none.

// JUCE's buffer mapper, which the wrapper runs for every block, reaches
// this unit through plugin/vst3/juce/juce_audio_processors/format_types/
// juce_VST3Common.h (on this unit's include path only), which adds what makes
// a block allocate nothing.
#include <juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp>

#if JucePlugin_Build_VST3

#include "plugin/QWKWrapperHooks.h"
#include "plugin/WrapperMemberAccess.h"

// The component's edit controller and the processor's wrapper, which JUCE
// keeps private. The component is the processor's play head.
struct ComponentController
{
    friend auto memberPointer (ComponentController);
};
struct ComponentInstance
{
    friend auto memberPointer (ComponentInstance);
};
template struct WrapperMember<ComponentController, &juce::JuceVST3Component::juceVST3EditController>;
template struct WrapperMember<ComponentInstance, &juce::JuceVST3Component::comPluginInstance>;

namespace juce
{
namespace
{

class EditControllerAnnouncer final : public QWKHostAnnouncer
{
public:
    explicit EditControllerAnnouncer (JuceVST3Component& c) : component (c) {}

    void latencyChanged() override
    {
        if (auto* controller = editController())
            if (auto* handler = controller->getComponentHandler()) handler->restartComponent (Vst::kLatencyChanged);
    }

    void valueChanged (const AudioProcessorParameter& parameter, float normalised) override
    {
        auto* controller = editController();
        auto* instance = (component.*memberPointer (ComponentInstance {})).get();
        if (controller == nullptr || instance == nullptr) return;
        // As JUCE tells the host of an edit on its message thread: the
        // controller first (a host reads it back at once), then the handler.
        const auto id = instance->getVSTParamIDForIndex (parameter.getParameterIndex());
        controller->Vst::EditController::setParamNormalized (id, (Vst::ParamValue) normalised);
        controller->performEdit (id, (Vst::ParamValue) normalised);
    }

private:
    // Set once the host connects the halves; null before.
    JuceVST3EditController* editController() const
    {
        return (component.*memberPointer (ComponentController {})).get();
    }

    JuceVST3Component& component;
};

bool applyingHostValue() noexcept { return inParameterChangedCallback; }

std::unique_ptr<QWKHostAnnouncer> announcerFor (AudioProcessor& processor)
{
    auto* component = dynamic_cast<JuceVST3Component*> (processor.getPlayHead());
    if (component == nullptr) return nullptr;
    return std::make_unique<EditControllerAnnouncer> (*component);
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
