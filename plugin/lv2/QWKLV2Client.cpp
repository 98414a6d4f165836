// JUCE's LV2 wrapper, compiled here in place of JUCE's own unit of it
// (cmake/OstrelPlugin.cmake), with what the processor needs of it that
// JUCE's interfaces do not offer: telling the host a value from inside a
// block, and that the plug-in's state changed, without a lock.
//
// An LV2 host hears the plug-in only through the output of its blocks: the
// wrapper sends a patch:Set for every parameter whose value it heard of, at
// the end of the block. It hears through AudioProcessorListener, which JUCE
// calls under the processor's listener lock (and the parameter's), both
// taken by the message thread too; and it drops what it hears while it
// applies a value of the host's. A value a link changed, or one the plug-in
// would not take, reaches the host instead through the wrapper's own
// parameter cache, lock-free, at the end of the block
// (QWKAudioProcessor::announceWithBlock).
//
// A host that keeps a session (Ardour, Qtractor) takes none of those values
// into it, so it would never learn that a change made in the plug-in (its
// editor, a preset, a MIDI mapping) left unsaved state: its session stayed
// unmodified and quitting lost the change. The LV2 way to say so is a
// state:StateChanged object on the control output. JUCE's wrapper writes
// one after the block's patch:Set messages when its flag is up, within the
// port's capacity; the flag is raised here through the instance's own
// listener, lock-free, from whichever thread the change came on.
//
// The plug-in's entry point is ours: JUCE's, compiled under another name,
// makes the instance, and each new instance is handed its announcer. Every
// other function of JUCE's descriptor is used as it is (the LV2 helper that
// writes the description, the state interface and the UI all see JUCE's
// handle).

// a tie to JUCE's internals: docs/developers.md
#define lv2_descriptor juce_lv2_descriptor
#define lv2ui_descriptor juce_lv2ui_descriptor
#include <juce_audio_plugin_client/juce_audio_plugin_client_LV2.cpp>
#undef lv2ui_descriptor
#undef lv2_descriptor

#include "plugin/JuceVersionCheck.h"

#if JucePlugin_Build_LV2

#include "plugin/QWKWrapperHooks.h"
#include "plugin/WrapperMemberAccess.h"

#include <type_traits>

// The instance's processor and parameter cache, which JUCE keeps private.
// a tie to JUCE's internals: docs/developers.md
struct InstanceProcessor
{
    friend auto memberPointer (InstanceProcessor);
};
struct InstanceParameters
{
    friend auto memberPointer (InstanceParameters);
};
template struct WrapperMember<InstanceProcessor, &juce::lv2_client::LV2PluginInstance::processor>;
template struct WrapperMember<InstanceParameters, &juce::lv2_client::LV2PluginInstance::parameters>;

namespace juce::lv2_client
{
namespace
{

// Writes into the wrapper's parameter cache as the wrapper's own listener
// does (ParameterStorage::audioProcessorParameterChanged: an atomic flag and
// value per parameter), called directly: the cache is its private base's
// listener, reached through that base (a C-style cast may name an
// inaccessible base). The block's own patch:Set output then carries it.
// Between unrelated classes the cast would compile as a reinterpret_cast:
// the base is checked.
// a tie to JUCE's internals: docs/developers.md
static_assert (std::is_base_of_v<AudioProcessorListener, ParameterStorage>,
               "JUCE's LV2 parameter cache no longer hears the processor as its listener");

// The instance's flag for a state:StateChanged notification is set by its
// own listener (LV2PluginInstance::audioProcessorChanged, for a change of
// state that is no parameter's), reached the same way.
// a tie to JUCE's internals: docs/developers.md
static_assert (std::is_base_of_v<AudioProcessorListener, LV2PluginInstance>,
               "JUCE's LV2 instance no longer hears the processor as its listener");

class ParameterCacheAnnouncer final : public QWKBlockAnnouncer
{
public:
    ParameterCacheAnnouncer (ParameterStorage& storage, LV2PluginInstance& instance)
        : listener ((AudioProcessorListener&) storage), instanceListener ((AudioProcessorListener&) instance)
    {}

    void valueChanged (int index, float normalised) noexcept override
    {
        listener.audioProcessorParameterChanged (nullptr, index, normalised);
    }

    void stateChanged() noexcept override
    {
        instanceListener.audioProcessorChanged (
            nullptr, AudioProcessorListener::ChangeDetails().withNonParameterStateChanged (true));
    }

private:
    AudioProcessorListener& listener;
    AudioProcessorListener& instanceListener;
};

const LV2_Descriptor& juceDescriptor() { return *juce_lv2_descriptor (0); }

LV2_Handle instantiate (const LV2_Descriptor*, double sampleRate, const char* bundlePath,
                        const LV2_Feature* const* features)
{
    const auto& juce = juceDescriptor();
    auto* handle = juce.instantiate (&juce, sampleRate, bundlePath, features);
    if (handle == nullptr) return nullptr;
    auto& instance = *static_cast<LV2PluginInstance*> (handle);
    if (auto* client = dynamic_cast<QWKWrapperClient*> ((instance.*memberPointer (InstanceProcessor {})).get()))
        client->setBlockAnnouncer (
            std::make_unique<ParameterCacheAnnouncer> (instance.*memberPointer (InstanceParameters {}), instance));
    return handle;
}

} // namespace
} // namespace juce::lv2_client

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    if (index != 0) return nullptr;
    static const LV2_Descriptor descriptor = [] {
        LV2_Descriptor d = juce::lv2_client::juceDescriptor();
        d.instantiate = &juce::lv2_client::instantiate;
        return d;
    }();
    return &descriptor;
}

#endif
