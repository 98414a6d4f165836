#pragma once

// What a plug-in format's wrapper can tell the processor, and do for it,
// beyond JUCE's AudioProcessor interface. Only the VST3 binary installs
// them (plugin/vst3/QWKVST3Client.cpp, at load); in the other binaries and
// in tests they stay empty and the processor does without.

#include <memory>

namespace Steinberg
{
class FUnknown;
} // namespace Steinberg

namespace juce
{

class AudioProcessorParameter;

// The host's side of a VST3 instance: its component handler.
class QWKHostAnnouncer
{
public:
    virtual ~QWKHostAnnouncer() = default;

    // Tells the host at once that the latency changed: it reads it again
    // before this returns (JUCE's host does). The host's UI thread.
    virtual void latencyChanged() = 0;

    // Tells the host at once that the parameter holds `normalised` now, as an
    // edit of the plug-in's own. The host's UI thread.
    virtual void valueChanged (const AudioProcessorParameter& parameter, float normalised) = 0;
};

struct QWKWrapperHooks
{
    // True while the wrapper, on the calling thread, applies a value the
    // host sent (through the edit controller, or a block's parameter
    // changes). The wrapper tells the host nothing of such a change.
    bool (*applyingHostValue)() noexcept = nullptr;

    // The announcer for the component handler a host gave the wrapper; null
    // for none.
    std::unique_ptr<QWKHostAnnouncer> (*announcerFor) (Steinberg::FUnknown* componentHandler) = nullptr;
};

// The binary's hooks: written once while it loads, read from then on.
QWKWrapperHooks& wrapperHooks() noexcept;

} // namespace juce
