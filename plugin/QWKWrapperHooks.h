#pragma once

// What a plug-in format's wrapper can tell the processor, and do for it,
// beyond JUCE's AudioProcessor interface. The VST3 binary installs the hooks
// (plugin/vst3/QWKVST3Client.cpp, at load) and the LV2 binary gives each
// instance a block announcer (plugin/lv2/QWKLV2Client.cpp); in the other
// binaries and in tests they stay empty and the processor does without.

#include <memory>

namespace juce
{

class AudioProcessor;
class AudioProcessorParameter;

// The host's side of a VST3 instance: the wrapper's edit controller (what
// the host reads) and, through it, the host's component handler (whatever
// handler the host gave, and when). Once the host begins to take the
// instance down it tells nothing more.
class QWKHostAnnouncer
{
public:
    virtual ~QWKHostAnnouncer() = default;

    // Tells the host at once that the latency changed: it reads it again
    // before this returns (JUCE's host does). The host's UI thread, or the
    // plug-in's message thread.
    virtual void latencyChanged() = 0;
    // The processor is about to set `latency` and tell it through
    // latencyChanged(): a later telling of the same latency from elsewhere
    // (JUCE's wrapper tells every change of it) is left out.
    virtual void willTellLatency (int latency) noexcept = 0;

    // Tells the host at once that the parameter holds `normalised` now: the
    // edit controller takes the value and the host hears it as an edit of
    // the plug-in's own. The host's UI thread, or the plug-in's message
    // thread.
    virtual void valueChanged (const AudioProcessorParameter& parameter, float normalised) = 0;

    // Tells the host at once that the plug-in's saved state changed where no
    // edit of a parameter says so (IComponentHandler2::setDirty): a host
    // that keeps a session marks it modified. The plug-in's message thread.
    virtual void stateChanged() = 0;
};

// The host's side of an LV2 instance: what the wrapper sends the host with
// the block it is running.
class QWKBlockAnnouncer
{
public:
    virtual ~QWKBlockAnnouncer() = default;

    // Tells the host, with the output of the block being run, that parameter
    // `index` holds `normalised`. The audio thread, inside the block: locks,
    // waits and allocates nothing.
    virtual void valueChanged (int index, float normalised) noexcept = 0;

    // Tells the host, with the output of the next block, that the plug-in's
    // saved state changed (a state:StateChanged notification): a host that
    // keeps a session marks it modified. Any thread: locks, waits and
    // allocates nothing.
    virtual void stateChanged() noexcept = 0;
};

// What a wrapper unit of ours hands a processor it made (reached by
// dynamic_cast from JUCE's AudioProcessor).
class QWKWrapperClient
{
public:
    // The LV2 binary, once per instance, before the first block: from now
    // on the values to tell the host go out with the blocks.
    virtual void setBlockAnnouncer (std::unique_ptr<QWKBlockAnnouncer> announcer) = 0;

    // The VST3 binary, once per instance, as its component is made (before
    // any other thread knows the processor): the host's side.
    virtual void setHostAnnouncer (std::unique_ptr<QWKHostAnnouncer> announcer) = 0;
    // That announcer (null until given). Any thread.
    virtual QWKHostAnnouncer* hostSide() const noexcept = 0;

protected:
    ~QWKWrapperClient() = default;
};

struct QWKWrapperHooks
{
    // True while the wrapper, on the calling thread, applies a value the
    // host sent (through the edit controller, or a block's parameter
    // changes). The wrapper tells the host nothing of such a change.
    bool (*applyingHostValue)() noexcept = nullptr;
    // True while it applies the parameter changes of a block whose transport
    // plays (the host's automation), on the calling thread.
    bool (*applyingPlayingBlock)() noexcept = nullptr;
};

// The binary's hooks: written once while it loads, read from then on.
QWKWrapperHooks& wrapperHooks() noexcept;

} // namespace juce
