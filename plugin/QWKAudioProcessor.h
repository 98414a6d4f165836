#pragma once

// The plug-in's audio processor, one implementation for both products: the
// product (QWKProduct) brings the parameter table, the names and the
// version.
//
// Construction, in this order: the buses "Input", "Output" and "Sidechain"
// (stereo each), the queues, the state record, the undo and parameter
// managers, the load records and the audio-to-message queue, the signal
// connections, then one host parameter per table row in index order (its
// default taken from the default preset where that preset stores a value)
// and last the parameter links. The host's parameter order is the table's.
//
// Threads: construction, the state calls, the slots and the layout check
// run on the message thread; the queues are the only way work crosses to and
// from the audio thread.

#include "core/utils/MRVChecked.h"
#include "core/utils/MRVDataMover.h"
#include "core/utils/QWKSignals.h"
#include "dsp/delay/MRVLatencySanitizer.h"
#include "dsp/host/MRVPublicDSP.h"
#include "params/host/QWKAudioParameter.h"
#include "params/host/QWKMessageThreadHandOff.h"
#include "params/host/QWKParameterManager.h"
#include "params/QWKUndoManager.h"
#include "plugin/LockFreeFunctionQueue.h"
#include "plugin/ParameterHandOffSlots.h"
#include "plugin/QWKCPUUsage.h"
#include "plugin/QWKEditorNews.h"
#include "plugin/QWKLockFreeAsyncUpdateQueue.h"
#include "plugin/QWKMidiMap.h"
#include "plugin/QWKParameterChangeSchedule.h"
#include "plugin/QWKPluginState.h"
#include "plugin/QWKProduct.h"
#include "plugin/QWKWrapperHooks.h"
#include "presets/QWKPresetController.h"
#include "presets/QWKProcessorPresetHost.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace juce
{

class QWKAudioProcessorEditor;

class QWKAudioProcessor : public AudioProcessor,
                          public VST3ClientExtensions,
                          public QWKWrapperClient,
                          public QWKSignals::Trackable,
                          private AudioProcessorListener
{
public:
    using QWKPluginState = juce::QWKPluginState;
    using MidiMessageType = QWKMidiMessageType;
    using CPUUsage = QWKCPUUsage;
    using LockFreeAsyncUpdateQueue = QWKLockFreeAsyncUpdateQueue;

    // Which entry point a block came through.
    enum BypassState : std::int32_t
    {
        bypassed = 0,   // processBlockBypassed: Master On/Off reaches the DSP as 0
        processing = 1, // processBlock
    };

    // The audio configuration as the editor and the sketch views see it.
    // The first nine fields are what the views compare to notice a change.
    struct AudioParamsForUI
    {
        std::int32_t blockSize = 0;     // of the active DSP, at its own rate
        std::int32_t hostBlockSize = 0; // blockSize over the oversampling factor
        double sampleRate = 0.0;        // of the active DSP
        double hostSampleRate = 0.0;    // sampleRate over the oversampling factor
        std::int32_t numInputs = 0;
        std::int32_t numOutputs = 0;
        std::int32_t latencySamples = 0;
        std::int32_t inputLayout = -1;
        std::int32_t outputLayout = -1;
        std::weak_ptr<MeterMessaging> meters;
    };

    // One MIDI message as the parameter control reads it.
    struct MidiControlEvent
    {
        std::int32_t offset = 0; // frame in the block, limited to 0 … n − 1
        MidiMessageType type = MidiMessageType::other;
        std::int32_t number = 0;
        float value = 0.0f; // 0 … 1
        bool noteOn = false;
        bool isNote = false;
    };

    // The host's transport for one block (each value only when the host
    // gave it).
    struct HostTransport
    {
        MRVChecked<bool> playing;
        MRVChecked<double> tempo;
        MRVChecked<std::int32_t> frameRate;
        MRVChecked<double> timeInSeconds;
        MRVChecked<double> ppqPosition;
    };

    explicit QWKAudioProcessor (const QWKProduct& product);
    ~QWKAudioProcessor() override;

    QWKAudioProcessor (const QWKAudioProcessor&) = delete;
    QWKAudioProcessor& operator= (const QWKAudioProcessor&) = delete;

    // ---- Host answers ------------------------------------------------------

    const String getName() const override { return mProduct.name; }
    StringArray getAlternateDisplayNames() const override;
    // Builds (or resets) the DSP host. At a rate the DSP host cannot run
    // (MRVPublicDSP::isSampleRateSupported), or when building it fails, the
    // processor runs without one: every block passes through untouched,
    // the latency is 0 and dspUnavailable says why. Nothing is thrown.
    // A new DSP host starts at the parameters' current values, as after a
    // reset, and blocks use it only from then on: a block that runs on
    // another thread meanwhile keeps the previous one (or waits while the one
    // it runs is reset). A VST3 host hears of a new latency last, before
    // this returns, when everything is in place.
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    // Keeps the DSP host, buffers and connections until the next rebuild.
    void releaseResources() override {}
    using AudioProcessor::processBlock;
    using AudioProcessor::processBlockBypassed;
    void processBlock (AudioBuffer<float>& buffer, MidiBuffer& midi) override;
    void processBlockBypassed (AudioBuffer<float>& buffer, MidiBuffer& midi) override;
    // Re-sends every parameter but Master On/Off, then resets the DSP host;
    // a block that runs on another thread meanwhile finishes first.
    void reset() override;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    // The editor the product's binary installed (editorFactory); without
    // one (the processor's own tests) hosts show their generic view. The
    // binary's JUCE connects to the display only from here on
    // (plugin/EditorDisplay.h).
    AudioProcessorEditor* createEditor() override;
    // False also once an editor was asked for where no X display answers
    // (EditorDisplay.h).
    bool hasEditor() const override;
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    // The one program hosts list is the plug-in as it is: it carries the
    // name of the product's default preset (a host shows a nameless one as a
    // blank entry, and the LV2 description takes its preset label from it).
    const String getProgramName (int index) override { return index == 0 ? mProduct.presets.defaultName : ""; }
    void changeProgramName (int, const String&) override {}
    void getStateInformation (MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layout) const override;

    // The VST3 wrapper hands over the host's component handler when the host
    // connects the plug-in's halves, on its UI thread: this notes the thread.
    void setIComponentHandler (Steinberg::FUnknown* handler) override;
    // The VST3 binary's component, as it is made: the host's side.
    void setHostAnnouncer (std::unique_ptr<QWKHostAnnouncer> announcer) override;
    QWKHostAnnouncer* hostSide() const noexcept override { return hostSideAnnouncer.load (std::memory_order_acquire); }

    // The LV2 binary's wrapper: from now on the values to tell the host go
    // out with the blocks, at the end of each (the host's thread, once, before
    // the first block).
    void setBlockAnnouncer (std::unique_ptr<QWKBlockAnnouncer> announcer) override;

    // ---- Slots -------------------------------------------------------------

    // The default preset changed: every parameter's default becomes the
    // preset's value (unlimited) where it stores one, else its row's
    // default. Current values do not change.
    void applyPresetDefaults();

    // The state record was replaced: hand its MIDI map to the audio thread
    // and tell the editor.
    void midiMapUpdated();

    // The editor's "clear": no MIDI message drives a parameter any more,
    // for the audio thread and in the saved state.
    void midiClearMap();

    // ---- Audio configuration -----------------------------------------------

    // Builds the record from the current DSP host and publishes it to both
    // readers. Message thread, or the thread that swaps the DSP (the audio
    // thread while playing).
    void publishParamsForUI();
    // Tells the host the DSP host's latency (JUCE passes on changes only):
    // at once between blocks, from the message thread for a swap made by the
    // audio thread.
    void updateLatency();
    // The latency to report: the DSP host's for hosts (getHostLatency); the
    // output is delayed by what that adds to the active DSP's.
    static std::int32_t latencyOf (const MRVPublicDSP& host);

    MRVDataMover<AudioParamsForUI> paramsForEditor;
    MRVDataMover<AudioParamsForUI> paramsForRenderer;

    // ---- Audio block ---------------------------------------------------------

    void processBlockInternal (AudioBuffer<float>& buffer, MidiBuffer& midi, BypassState state);

    // Schedules the change a mapped MIDI message asks for; false when the
    // map has no entry for it or the parameter may not take the value.
    bool mapMidiEventToParameter (const MidiControlEvent& event, ParameterChangeSchedule& schedule,
                                  const MidiMap& map) const;

    // Reads a raw MIDI message; offset already limited by the caller.
    static MidiControlEvent parseMidiEvent (const std::uint8_t* data, int size, std::int32_t offset);

    // The host's play head for this block into hostTransport.
    void updateHostData();
    // The frame-rate code the product DSPs know (0 for a rate they do not).
    static std::int32_t frameRateCode (AudioPlayHead::FrameRate rate);

    // ---- Parts others use ----------------------------------------------------

    const QWKProduct& product() const noexcept { return mProduct; }
    QWKAudioParameter& parameter (int index) { return *parameters.at ((std::size_t) index); }
    const std::vector<QWKAudioParameter*>& getHostParameters() const noexcept { return parameters; }
    const std::vector<QWKAudioParameterUI*>& getParameterUIs() const noexcept { return parameterUIs; }

    // The default preset's stored normalised value of each parameter
    // (invalid where it stores none; all invalid without a default preset).
    std::vector<MRVChecked<float>> defaultPresetValues() const;

    std::shared_ptr<MRVPublicDSP> dspHost;
    std::mutex dspMutex;

    // Why the last prepareToPlay left no DSP host (the audio passes through
    // untouched meanwhile), and the host rate it was given. Any thread: the
    // editor shows a notice while it is not `running`.
    enum class DSPState : std::int32_t
    {
        running = 0,         // a DSP host runs, or prepareToPlay never came
        unsupportedRate = 1, // the host's rate is outside what the DSP runs at
        buildFailed = 2,     // building the DSP host threw (out of memory)
    };
    std::atomic<DSPState> dspState { DSPState::running };
    std::atomic<double> dspStateRate { 0.0 };
    QWKSignals::Signal<void()> midiMapChanged;
    LockFreeFunctionQueue<QWKAudioProcessorEditor> editorQueue { true };
    LockFreeFunctionQueue<QWKAudioProcessorEditor> renderQueue { true };
    LockFreeFunctionQueue<QWKAudioProcessor> audioQueue { false };
    // The open editor's side of the calls queued above (null while none is
    // open). The editor sets it before it drains the queues and clears it
    // after its last drain.
    std::atomic<QWKEditorNews*> editorNews { nullptr };
    // Message thread, when an editor opens: the queued transport news were
    // dropped with the queues' contents, so the next block queues them anew.
    void editorNewsDiscarded() noexcept;

private:
    // The parameters' hand-off: a gesture for the message thread, a value
    // for the host. Both are kept in `handOffSlots`, from any thread; the
    // message thread is woken to carry them out (a value to tell goes out
    // with the next block instead when a block announcer is installed).
    class HandOff : public QWKMessageThreadHandOff
    {
    public:
        explicit HandOff (QWKAudioProcessor& p) : processor (p) {}
        bool post (const QWKDeferredParameterChange& change) noexcept override;

    private:
        QWKAudioProcessor& processor;
    };

    // While a host's call that sets values runs on the calling thread (a
    // restore, a preparation whose channel layout fixes values; for its
    // lifetime): what it changes is the host's own doing.
    class HostCallScope
    {
    public:
        explicit HostCallScope (QWKAudioProcessor& p);
        ~HostCallScope();
        HostCallScope (const HostCallScope&) = delete;
        HostCallScope& operator= (const HostCallScope&) = delete;

    private:
        QWKAudioProcessor& processor;
        bool marked = false;
    };

    // "Input", "Output" and "Sidechain", each in the default layout.
    static BusesProperties defaultBuses();
    void createParameters();

    // The block with a DSP host: MIDI, transport, the segments between the
    // changes, the host block cut to the prepared size.
    void runBlock (AudioBuffer<float>& buffer, MidiBuffer& midi, BypassState state);
    // One segment of a block: the parameter snapshot, the transport moved
    // on by `offset` frames and the DSP host's processing of `frames`
    // frames starting at `bufferOffset` of the scratch buffers.
    void processSegment (std::int32_t offset, std::int32_t bufferOffset, std::int32_t frames, bool sidechainPresent);
    // Every parameter's snapped value (trigger parameters: first the value
    // replaced by their latest change) into pendingValues / triggerValues.
    void takeParameterSnapshot();
    void sendParameterValues();
    // The message thread tells the host and the undo history what MIDI
    // moved in the block.
    void postMidiChangeNotification();
    // The host's tempo and position to the editor's timer and render thread.
    void postTransportNews (double tempo, double position);
    // Hands a map to the audio thread; the map the audio thread gives up
    // comes back inside the queued function and is freed on this thread.
    void handMidiMapToAudioThread (MidiMap map);
    // No DSP host from here on: the old one goes, the parameters and the
    // published record forget it, the latency becomes 0.
    void runWithoutDSP (DSPState why, double sampleRate);
    // A new DSP host takes every parameter's current value and is reset, so
    // that its smoothed values stand at them from its first sample.
    void startAtCurrentValues (MRVPublicDSP& host);
    // The audio thread's latency news of a swap, to the message thread.
    void postSwapLatencyNews();
    // Message thread: setLatencySamples with the current DSP host's latency.
    void setLatencyOfCurrentHost();
    // setLatencySamples; a change is announced to a VST3 host at once, also
    // to one that prepares the plug-in again inside the announcement. The
    // thread of the host's call that prepares the plug-in.
    void reportLatency (int samples);
    // A value the host sent is told back to it where the host may hold
    // another one (see the definition).
    void audioProcessorParameterChanged (AudioProcessor*, int index, float) override;
    void audioProcessorChanged (AudioProcessor*, const AudioProcessorListener::ChangeDetails&) override {}
    // Any thread: the host is to be told the value parameter `index` holds
    // (from the message thread, or at the end of the next block).
    void announceToHost (std::size_t index) noexcept;
    // Message thread, after every drain of the async queue: the gestures and
    // announcements the hand-off slots hold.
    void runHandedOffWork();
    // The audio thread, at the end of a block: the announcements, when a
    // block announcer takes them.
    void announceWithBlock() noexcept;
    // The plug-in changed its saved state itself (`values`: parameter
    // values only, which a VST3 host hears as edits already): the host is
    // told, so that it marks its session modified; nothing inside the
    // host's own restore or preparation on this thread. Any thread;
    // lock-free towards an LV2 host, the message thread towards a VST3 one.
    void stateChangedHere (bool values);
    // Slot of the state record's edits (locks, MIDI map, preset, pane).
    void recordEdited() { stateChangedHere (false); }
    // The listeners were told parameter `index`'s value on this thread (see
    // the definition). Any thread; locks, waits and allocates nothing.
    void valueToldHere (int index) noexcept;
    // Layout rules and allowed values of every parameter for the new buses.
    void applyChannelConfigurationRules (std::int32_t inLayout, std::int32_t outLayout, std::int32_t numIn,
                                         std::int32_t numOut);

    const QWKProduct& mProduct;
    std::vector<QWKAudioParameter*> parameters;
    std::vector<QWKAudioParameterUI*> parameterUIs;

public:
    QWKPluginState pluginState;
    QWKUndoManager undoManager;
    QWKParameterManager parameterManager;
    QWKProcessorPresetHost presetHost;
    std::shared_ptr<QWKPresetController> presetController;
    std::shared_ptr<CPUUsage> processingLoad;
    std::shared_ptr<CPUUsage> renderLoad;
    // Ended first when the processor is destroyed, from whichever thread
    // the wrapper destroys it on (QWKLockFreeAsyncUpdateQueue::dispose).
    std::unique_ptr<LockFreeAsyncUpdateQueue> asyncQueue = std::make_unique<LockFreeAsyncUpdateQueue>();
    std::atomic<bool> midiLearnActive { false };
    std::atomic<std::int32_t> midiLearnTarget { -1 };

    // Makes the product's editor. The editor sits above the processor in
    // the layering, so the plug-in binary, which links both, installs it.
    AudioProcessorEditor* (*editorFactory) (QWKAudioProcessor&) = nullptr;
    // The host's language code ("en" until the host reports another); the
    // editor's automatic language follows it.
    String hostLanguage { "en" };
    // What every editor of this instance shares and that outlives each of
    // them (the parsed drawing description), kept opaque here.
    std::shared_ptr<void> editorSharedData;

private:
    ParameterHandOffSlots handOffSlots { mProduct.table.size() };
    HandOff handOff { *this };
    // The thread that runs a host's restore or preparation while it runs
    // (HostCallScope); none otherwise.
    std::atomic<std::thread::id> hostCallThread {};
    // Set once by the LV2 binary before any block (setBlockAnnouncer): the
    // values to tell go out with the blocks.
    std::unique_ptr<QWKBlockAnnouncer> blockAnnouncer;
    std::atomic<bool> announcesWithBlocks { false };
    // The host's side of a VST3 instance (null in the other formats), and
    // the thread the host connected it on (its UI thread).
    std::unique_ptr<QWKHostAnnouncer> hostAnnouncer;
    std::atomic<QWKHostAnnouncer*> hostSideAnnouncer { nullptr };
    std::atomic<std::thread::id> hostUIThread {};
    // A change of the latency for reportLatency to tell the host, and
    // whether it is telling one.
    std::atomic<bool> latencyToTell { false };
    std::atomic<bool> announcingLatency { false };
    // A swap's latency on its way to the message thread.
    enum class LatencyNews : std::int32_t
    {
        none,
        toPost, // the queue was full: the next block posts it
        posted,
    };
    std::atomic<LatencyNews> swapLatencyNews { LatencyNews::none };
    // The host's transport played in the last block.
    std::atomic<bool> hostPlaying { false };
    // The audio thread's copy; replaced only through audioQueue.
    MidiMap midiMap;

    struct PendingValue
    {
        float value = 0.0f;
        bool valid = false;
    };
    std::vector<PendingValue> pendingValues;
    std::vector<PendingValue> triggerValues;
    std::vector<bool> isTrigger;
    MRVChecked<BypassState> bypassState;
    HostTransport hostTransport;
    // The block's transport before it is moved on for later segments.
    HostTransport blockTransport;
    // The transport news for the editor. A queued call reads the latest
    // tempo and position when it runs, and each queue holds at most one such
    // call (its flag is up while it waits): a host that calls with tiny
    // blocks between two editor frames cannot fill the queue, and the call
    // captures only the processor, which std::function stores without
    // allocating, so queuing costs the audio thread no allocation.
    std::atomic<double> newsTempo { 0.0 }, newsPosition { 0.0 };
    std::atomic<bool> tempoNewsQueued { false }, transportNewsQueued { false };
    // The tempo of the last render-thread call queued; not a number before
    // the first one and once an editor went away.
    std::atomic<double> renderNewsTempo { std::numeric_limits<double>::quiet_NaN() };
    double hostSampleRate = 0.0;
    ParameterChangeSchedule schedule;

    std::unique_ptr<MRVAudioBuffer<float>> inputBuffer, outputBuffer, sidechainBuffer;
    std::unique_ptr<MRVAudioBuffer<float>> inputView, outputView, sidechainView;
    // Delays the output by what rounds the active DSP's latency up to the
    // latency reported (MRVPublicDSP::hostLatencyFor).
    std::unique_ptr<MRVLatencySanitizer<float>> outputPadding;
    // The block size the scratch buffers hold: larger host blocks run in
    // sub-blocks of at most this many frames.
    std::int32_t preparedBlockSize = 0;
};

} // namespace juce
