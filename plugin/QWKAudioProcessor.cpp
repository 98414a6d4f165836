#include "plugin/QWKAudioProcessor.h"

#include "params/ParameterConversions.h"
#include "params/ParameterRules.h"
#include "plugin/EditorDisplay.h"
#include "plugin/QWKChannelLayouts.h"
#include "plugin/QWKStateBlob.h"

#include <algorithm>
#include <new>
#include <thread>
#include <utility>

namespace juce
{

AudioProcessor::BusesProperties QWKAudioProcessor::defaultBuses()
{
    const auto [in, out] = defaultChannelSetPair();
    return AudioProcessor::BusesProperties()
        .withInput ("Input", channelSetFromIndex (in), true)
        .withOutput ("Output", channelSetFromIndex (out), true)
        .withInput ("Sidechain", channelSetFromIndex (in), true);
}

namespace
{

float limitedTo (float value, float a, float b) { return std::clamp (value, std::min (a, b), std::max (a, b)); }

} // namespace

bool QWKAudioProcessor::HandOff::post (const QWKDeferredParameterChange& change) noexcept
{
    if (change.parameter == nullptr) return false;
    const int index = change.parameter->getParameterIndex();
    if (index < 0) return false;
    using Kind = QWKDeferredParameterChange::Kind;
    if (change.kind == Kind::notifyListeners)
    {
        processor.announceToHost ((std::size_t) index);
        return true;
    }
    if (! processor.handOffSlots.keepGesture ((std::size_t) index, change.normalised,
                                             change.kind == Kind::setWithGestureNotifyingHost))
        return false;
    processor.asyncQueue->requestUpdate();
    return true;
}

QWKAudioProcessor::QWKAudioProcessor (const QWKProduct& product)
    : AudioProcessor (defaultBuses()), mProduct (product), pluginState (product.table.size(), product.version),
      parameterManager (*this, undoManager, product.table),
      presetHost (
          *this, [this] { return pluginState.getLastPresetRecorded(); },
          [this] { return pluginState.getParameterLockStates(); }),
      presetController (std::make_shared<QWKPresetController> (presetHost, product.presets)),
      processingLoad (std::make_shared<CPUUsage>()), renderLoad (std::make_shared<CPUUsage>()),
      pendingValues (product.table.size()), triggerValues (product.table.size()), isTrigger (product.table.size())
{
    for (std::size_t i = 0; i < product.table.size(); ++i)
        isTrigger[i] = product.table.descriptor (i).momentary == 1;

    // The plug-in wrappers tell the processor no language of their host:
    // the system's display language stands in for it.
    if (const auto language = SystemStats::getDisplayLanguage(); language.isNotEmpty()) hostLanguage = language;

    // Undo and A/B re-select presets through the store.
    parameterManager.setPresetController (presetController);

    // A preset load is one undo step; the current preset is recorded with
    // the session; a new default preset becomes the parameters' defaults.
    presetController->mPresetLoadBegins.connect (&parameterManager, &QWKParameterManager::beginStateChange);
    presetController->mPresetLoadEnds.connect (&parameterManager, &QWKParameterManager::endStateChange);
    presetController->mPresetUuidChanged.connect (&pluginState, &QWKPluginState::setLastPresetRecorded);
    presetController->mDefaultPresetChanged.connect (this, &QWKAudioProcessor::applyPresetDefaults);
    pluginState.stateChanged.connect (this, &QWKAudioProcessor::midiMapUpdated);

    // The presets first: the parameters take their defaults from the
    // default preset.
    presetController->initSources();
    createParameters();
    wireParameterLinks (parameters);

    asyncQueue->setWorkAfterDrain ([this] { runHandedOffWork(); });
    addListener (this);
    // Last: what the construction itself recorded (the preset it starts
    // on) is no change a host could have missed.
    pluginState.edited.connect (this, &QWKAudioProcessor::recordEdited);
}

QWKAudioProcessor::~QWKAudioProcessor()
{
    removeListener (this);
    // Nothing posts from here on: the hand-off dies before the queue and
    // the parameters (the base deletes them last).
    for (auto* p : parameters)
        p->setMessageThreadHandOff (nullptr);
    // Before anything goes: the message thread may be running queued
    // functions that reach into this processor (a wrapper that destroys it
    // on the host's thread). Disposing waits for them and stops the rest.
    LockFreeAsyncUpdateQueue::dispose (std::move (asyncQueue));
}

std::vector<MRVChecked<float>> QWKAudioProcessor::defaultPresetValues() const
{
    std::vector<MRVChecked<float>> values (mProduct.table.size());
    if (presetController == nullptr || presetController->mDefaultIndex >= presetController->mPresets.size())
        return values;

    const auto& stored = presetController->mPresets[presetController->mDefaultIndex].values;
    for (std::size_t i = 0; i < values.size() && i < stored.size(); ++i)
        if (stored[i].present) values[i] = stored[i].normalised;
    return values;
}

void QWKAudioProcessor::createParameters()
{
    const auto& table = mProduct.table;
    const auto presetValues = defaultPresetValues();
    // The LV2 wrapper makes names of the identifiers that may not start with
    // a digit; every other format keeps the plain index.
    // a tie to JUCE's internals: docs/developers.md
    const String idPrefix = wrapperType == wrapperType_LV2 ? "p" : "";
    for (unsigned i = 0; i < table.size(); ++i)
    {
        float initial = plainDefault (table, i);
        // A stored value outside the range (a hand-edited or older preset)
        // must not become a default the parameter cannot hold.
        if (presetValues[i].isValid())
            initial = limitedTo (normalisedToPlain (table, i, presetValues[i].value()), rangeStart (table, i),
                                 rangeEnd (table, i));

        auto p = std::make_unique<QWKAudioParameter> (table, (int) i, initial, idPrefix);
        p->setMessageThreadHandOff (&handOff);
        parameters.push_back (p.get());
        parameterUIs.push_back (p.get());
        addParameter (p.release());
    }
}

void QWKAudioProcessor::applyPresetDefaults()
{
    const auto& table = mProduct.table;
    const auto presetValues = defaultPresetValues();
    for (unsigned i = 0; i < table.size(); ++i)
        parameters[i]->setDefaultPlain (presetValues[i].isValid()
                                            ? normalisedToPlain (table, i, presetValues[i].value())
                                            : plainDefault (table, i));
}

void QWKAudioProcessor::handMidiMapToAudioThread (MidiMap map)
{
    // The map travels to the audio thread inside the function; the audio
    // thread swaps it with its own, so the map it gives up stays in the
    // function's slot and is freed when this thread next pushes into that
    // slot (or when the queue dies), never on the audio thread. A full
    // queue drops the replacement.
    auto box = std::make_shared<MidiMap> (std::move (map));
    audioQueue.push ([box] (QWKAudioProcessor* p) { std::swap (p->midiMap, *box); });
}

void QWKAudioProcessor::midiMapUpdated()
{
    handMidiMapToAudioThread (pluginState.getMidiMap());
    midiMapChanged.emit();
}

void QWKAudioProcessor::midiClearMap()
{
    handMidiMapToAudioThread ({});
    pluginState.setMidiMap ({});
    midiMapChanged.emit();
}

StringArray QWKAudioProcessor::getAlternateDisplayNames() const
{
    StringArray names;
    for (const char* n : mProduct.alternateNames)
        names.add (n);
    return names;
}

bool QWKAudioProcessor::hasEditor() const { return editorFactory != nullptr && ! editorDisplayMissing(); }

AudioProcessorEditor* QWKAudioProcessor::createEditor()
{
    if (editorFactory == nullptr) return nullptr;
    prepareDisplayForEditor();
    return editorFactory (*this);
}

// ---- Preparing to play ------------------------------------------------------

namespace
{

int wrapperTypeCode (AudioProcessor::WrapperType type)
{
    const int t = (int) type;
    return t >= 1 && t <= 8 ? t : 0;
}

} // namespace

std::int32_t QWKAudioProcessor::latencyOf (const MRVPublicDSP& host)
{
    return (std::int32_t) host.getHostLatency();
}

// a tie to JUCE's internals: docs/developers.md
void QWKAudioProcessor::updateLatency()
{
    const auto host = dspHost;
    if (host == nullptr) return;
    // Between blocks (prepareToPlay, reset) the host's thread swapped the
    // DSP, or an offline render's thread, which may wait: the latency is set
    // here, before the call returns. In a real-time block the audio thread
    // swapped it, which must not set it: JUCE tells its listeners under
    // their lock, and the VST3 wrapper answers by posting a message, which
    // allocates. The message thread sets it then; the VST3 wrapper tells the
    // host (restartComponent), and the LV2 wrapper writes it to its latency
    // port from the next block.
    if (! host->callsComeFromBlocks() || host->getActiveDSP().isNonRealtime())
    {
        setLatencySamples (latencyOf (*host));
        return;
    }
    swapLatencyNews.store (LatencyNews::toPost);
    postSwapLatencyNews();
}

void QWKAudioProcessor::postSwapLatencyNews()
{
    // Holds only the processor: the function fits its own storage. A full
    // queue keeps the news for the next block to post.
    if (asyncQueue->post ([this] (LockFreeAsyncUpdateQueue*) {
            swapLatencyNews.store (LatencyNews::none);
            setLatencyOfCurrentHost();
        }))
    {
        auto expected = LatencyNews::toPost;
        swapLatencyNews.compare_exchange_strong (expected, LatencyNews::posted);
    }
}

void QWKAudioProcessor::setLatencyOfCurrentHost()
{
    // Another thread may prepare the processor meanwhile (a VST3 or LV2
    // host's own thread is not JUCE's message thread) and report its new
    // host's latency: whichever of the two sets it last, it ends as the
    // current host's.
    const auto current = [this] {
        const std::lock_guard lock (dspMutex);
        return dspHost;
    };
    for (auto host = current();;)
    {
        setLatencySamples (host != nullptr ? latencyOf (*host) : 0);
        auto now = current();
        if (now == host) return;
        host = std::move (now);
    }
}

void QWKAudioProcessor::publishParamsForUI()
{
    AudioParamsForUI record;
    if (auto host = dspHost)
        if (auto dsp = host->shareActiveDSP())
        {
            const unsigned f = dsp->getOversamplingFactor();
            record.blockSize = (std::int32_t) dsp->getBlockSize();
            record.hostBlockSize = f != 0 ? (std::int32_t) (dsp->getBlockSize() / f) : record.blockSize;
            record.sampleRate = dsp->getSampleRate();
            record.hostSampleRate = record.sampleRate / (f != 0 ? (double) f : 1.0);
            record.numInputs = (std::int32_t) dsp->getInputChannels();
            record.numOutputs = (std::int32_t) dsp->getOutputChannels();
            record.latencySamples = latencyOf (*host);
            record.inputLayout = (std::int32_t) dsp->getInputLayout();
            record.outputLayout = (std::int32_t) dsp->getOutputLayout();
            record.meters = dsp->getMeterMessaging();
        }

    // Written in place into the movers' back slots: nothing is allocated.
    {
        auto slot = paramsForEditor.write();
        *slot = record;
    }
    auto slot = paramsForRenderer.write();
    *slot = record;
}

void QWKAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    const HostCallScope hostsOwn (*this);
    samplesPerBlock = std::max (1, samplesPerBlock);
    auto* mainIn = getBus (true, 0);
    auto* mainOut = getBus (false, 0);
    auto* side = getBusCount (true) >= 2 ? getBus (true, 1) : nullptr;
    const auto layouts = getBusesLayout();

    const int numIn = mainIn != nullptr ? mainIn->getNumberOfChannels() : 0;
    const int numOut = mainOut != nullptr ? mainOut->getNumberOfChannels() : 0;
    const int inLayout = mainIn != nullptr ? channelSetIndexOf (mainIn->getCurrentLayout()) : -1;
    const int outLayout = mainOut != nullptr ? channelSetIndexOf (mainOut->getCurrentLayout()) : -1;
    const int numSc = layouts.inputBuses.size() >= 2 ? layouts.inputBuses[1].size() : 0;
    const int scLayout = side != nullptr ? channelSetIndexOf (side->getCurrentLayout()) : -1;
    const int scBufferChannels = side != nullptr ? side->getNumberOfChannels() : 0;

    // A rate the DSP cannot run is no reason to end the host's process (a
    // host may try any rate, even one no interface runs at): the plug-in
    // passes audio through instead, and runs again once prepared at a rate
    // it supports.
    if (! MRVPublicDSP::isSampleRateSupported (sampleRate))
    {
        runWithoutDSP (DSPState::unsupportedRate, sampleRate);
        return;
    }

    if (auto host = dspHost;
        host != nullptr && host->getBlockSize() >= (unsigned) samplesPerBlock && host->getSampleRate() == sampleRate
        && host->getInputChannels() == (unsigned) numIn && host->getOutputChannels() == (unsigned) numOut
        && host->getSidechainChannels() == (unsigned) numSc && (int) host->getInputLayout() == inLayout
        && (int) host->getOutputLayout() == outLayout && (int) host->getSidechainLayout() == scLayout)
    {
        // The host the blocks run: a block that runs meanwhile (a host that
        // prepares on one thread and processes on another) must wait.
        const ScopedLock noBlock (getCallbackLock());
        host->reset();
        outputPadding->reset();
        host->getActiveDSP().setNonRealtime (isNonRealtime());
        return;
    }

    // Everything the blocks use is made and started before the blocks see any
    // of it: a host may process on another thread while this runs, or from
    // inside the latency announcement below.
    std::shared_ptr<MRVPublicDSP> host;
    std::unique_ptr<MRVAudioBuffer<float>> in, out, sc, inView, outView, scView;
    std::unique_ptr<MRVLatencySanitizer<float>> padding;
    try
    {
        // The stored value acts: a host's 0.8 reads back as 0.8 and is On.
        const bool hq = parameters.at ((std::size_t) mProduct.hqModeIndex)->getSnappedPlainValue() == 1.0f;
        host = std::make_shared<MRVPublicDSP> (
            mProduct.hosted(), (unsigned) samplesPerBlock, sampleRate, (unsigned) numIn, (unsigned) numOut,
            (unsigned) numSc, (QWChannelSet) inLayout, (QWChannelSet) outLayout, (QWChannelSet) scLayout, hq);
        in = std::make_unique<MRVAudioBuffer<float>> ((unsigned) numIn, (unsigned) samplesPerBlock);
        out = std::make_unique<MRVAudioBuffer<float>> ((unsigned) numOut, (unsigned) samplesPerBlock);
        sc = std::make_unique<MRVAudioBuffer<float>> ((unsigned) scBufferChannels, (unsigned) samplesPerBlock);
        inView = std::make_unique<MRVAudioBuffer<float>> (*in, 0u, (unsigned) numIn);
        outView = std::make_unique<MRVAudioBuffer<float>> (*out, 0u, (unsigned) numOut);
        scView = std::make_unique<MRVAudioBuffer<float>> (*sc, 0u, (unsigned) scBufferChannels);
        padding = std::make_unique<MRVLatencySanitizer<float>> (
            MRVAudioSetup { .blockSize = (unsigned) samplesPerBlock, .sampleRate = sampleRate,
                            .channelCount = (unsigned) numOut },
            MRVPublicDSP::kHostLatencyStep, host->getLatency());
    }
    catch (...)
    {
        // An exception must not reach the host's call (it would end the
        // host's process): the plug-in passes audio through instead.
        runWithoutDSP (DSPState::buildFailed, sampleRate);
        return;
    }

    std::vector<int> types;
    if (mainIn != nullptr)
        for (auto type : mainIn->getCurrentLayout().getChannelTypes())
            types.push_back (channelTypeCodeOf (type));
    host->setChannelTypes (types);
    host->getActiveDSP().setWrapperType (wrapperTypeCode (wrapperType));
    host->getActiveDSP().setNonRealtime (isNonRealtime());
    host->dspChanged.connect (this, &QWKAudioProcessor::publishParamsForUI);
    host->latencyChanged.connect (this, &QWKAudioProcessor::updateLatency);
    host->latencyChanged.connect (this, &QWKAudioProcessor::publishParamsForUI);
    for (auto* p : parameters)
        p->setDSPHost (host);
    applyChannelConfigurationRules (inLayout, outLayout, numIn, numOut);
    startAtCurrentValues (*host);

    {
        std::lock_guard lock (dspMutex);
        const ScopedLock noBlock (getCallbackLock());
        std::swap (dspHost, host);
        std::swap (inputBuffer, in);
        std::swap (outputBuffer, out);
        std::swap (sidechainBuffer, sc);
        std::swap (inputView, inView);
        std::swap (outputView, outView);
        std::swap (sidechainView, scView);
        std::swap (outputPadding, padding);
        preparedBlockSize = samplesPerBlock;
        audioQueue.drain (this);
        // A switch in a block publishes too: one writer at a time.
        publishParamsForUI();
    }
    // The host swapped out goes here, with no lock held: its destructor
    // waits for its work thread.
    host.reset();
    dspState = DSPState::running;
    dspStateRate = sampleRate;
    // Last: a host may answer by deactivating and preparing the plug-in
    // again before this returns, and must find it ready.
    reportLatency (latencyOf (*dspHost));
}

void QWKAudioProcessor::startAtCurrentValues (MRVPublicDSP& host)
{
    // A new host holds the table's defaults. Left to the first block, the
    // current values would arrive as changes and glide there (the gains for
    // a quarter second), and an export made right after a host reopened a
    // session would start wrong: the host starts as a reset one does.
    // Triggers are not pressed. HQ Mode's value built the host: sent now, it
    // would only let go of the other DSP the host keeps ready, which a value
    // restored before the first block (a host that restores after it
    // prepared) then takes over at once, with nothing built in that block.
    for (unsigned k = 0; k < parameters.size(); ++k)
        if (k != (unsigned) mProduct.hqModeIndex) host.setParameter (k, parameters[k]->getSnappedPlainValue(), false);
    host.reset();
}

// a tie to JUCE's internals: docs/developers.md
void QWKAudioProcessor::reportLatency (int samples)
{
    // JUCE's VST3 wrapper tells the host later, from the plug-in's own
    // message thread. A host that reads the latency when it activates the
    // plug-in (JUCE's does, just before prepareToPlay builds the DSP that
    // decides it) would meanwhile hold the previous preparation's and
    // misalign the first blocks: it is told before prepareToPlay returns.
    //
    // A VST3 host calls and is called through its component handler on its
    // UI thread. On that thread, inside its call, it is told at once; on the
    // plug-in's message thread too (the host's run loop while an editor is
    // open in a host that gives one). A preparation on any other thread
    // (Ardour activates the plug-in on its audio thread when it changes
    // which buses it connects) tells nothing here: JUCE's controller tells
    // the new latency from the message thread. Told here, the latency is
    // marked before JUCE hears of it, so that JUCE does not tell it again.
    auto* host = hostSide();
    const bool hostsThread = std::this_thread::get_id() == hostUIThread.load();
    const bool tellsHere = host != nullptr && (hostsThread || MessageManager::existsAndIsCurrentThread());
    const bool changes = samples != getLatencySamples();
    if (tellsHere && changes)
    {
        host->willTellLatency (samples);
        latencyToTell = true;
    }
    setLatencySamples (samples);
    // A host may answer by deactivating and preparing the plug-in again
    // inside the call. Such a nested preparation announces nothing itself
    // (the host would recurse): this loop tells the host once more when the
    // nested one changed the latency it was told, a few times at most,
    // should a host keep changing the configuration in its answer.
    if (! tellsHere || announcingLatency.exchange (true)) return;
    for (int round = 0; round < 4 && latencyToTell.exchange (false); ++round)
    {
        host = hostSide();
        if (host == nullptr) break;
        host->latencyChanged();
    }
    announcingLatency = false;
}

void QWKAudioProcessor::setIComponentHandler (Steinberg::FUnknown*)
{
    // The host connects the plug-in's halves on its UI thread, where it also
    // calls the edit controller.
    hostUIThread.store (std::this_thread::get_id());
}

void QWKAudioProcessor::setHostAnnouncer (std::unique_ptr<QWKHostAnnouncer> announcer)
{
    hostAnnouncer = std::move (announcer);
    hostSideAnnouncer.store (hostAnnouncer.get(), std::memory_order_release);
}

void QWKAudioProcessor::setBlockAnnouncer (std::unique_ptr<QWKBlockAnnouncer> announcer)
{
    blockAnnouncer = std::move (announcer);
    announcesWithBlocks.store (blockAnnouncer != nullptr);
}

void QWKAudioProcessor::audioProcessorParameterChanged (AudioProcessor*, int index, float offered)
{
    valueToldHere (index);
    // The host must end up holding what the plug-in holds, whichever write
    // came last, and the wrappers tell it nothing of the values it sent. So
    // a value the parameter would not take (held by a link, fixed by the
    // layout, not a number) is told back as the value in force, and a VST3
    // host's value is echoed: JUCE's host hands values over late, and one
    // landing after a newer value or a restore left the plug-in on a value
    // the host had replaced. On the host's UI thread that goes at once, in
    // its call order; otherwise only while the transport stands. A playing
    // transport's blocks carry the host's automation, which the host keeps
    // itself and, in a touch or latch mode, would take back as the user's
    // edits: nothing of theirs is told, whatever thread runs them (a host
    // may run blocks on its UI thread).
    if (index < 0 || (std::size_t) index >= parameters.size()) return;
    auto& p = *parameters[(std::size_t) index];
    const float held = p.getValue();
    const auto applying = wrapperHooks().applyingHostValue;
    const bool fromHost = applying != nullptr && applying();
    const auto automating = wrapperHooks().applyingPlayingBlock;
    if (fromHost && automating != nullptr && automating()) return;
    if (fromHost && std::this_thread::get_id() == hostUIThread.load())
    {
        if (held != offered)
            announceToHost ((std::size_t) index);
        else if (auto* host = hostSide())
            host->valueChanged (p, held);
        return;
    }
    if (hostPlaying.load (std::memory_order_relaxed)) return;
    if (fromHost || held != offered) announceToHost ((std::size_t) index);
}

void QWKAudioProcessor::announceToHost (std::size_t index) noexcept
{
    if (index >= parameters.size()) return;
    // Inside a VST3 host's own call on its UI thread (a value it set through
    // the edit controller, or one that moved this one by a link), the host
    // is told at once, in the order of its calls, as it hears the values it
    // set: what it reads right after its call is what the plug-in holds.
    // Told later instead, from the plug-in's own message thread, the value
    // would meet the host's newer ones on their way (a host that hands the
    // values it is told back to the plug-in through a queue of its own
    // applies such a value after them).
    const auto applying = wrapperHooks().applyingHostValue;
    if (applying != nullptr && applying() && std::this_thread::get_id() == hostUIThread.load())
        if (auto* host = hostSide())
        {
            host->valueChanged (*parameters[index], parameters[index]->getValue());
            return;
        }
    handOffSlots.markAnnouncement (index);
    // An LV2 host hears the plug-in only through its blocks: the next one
    // takes the value.
    if (! announcesWithBlocks.load (std::memory_order_acquire)) asyncQueue->requestUpdate();
}

void QWKAudioProcessor::runHandedOffWork()
{
    handOffSlots.takeGestures ([this] (std::size_t index, float normalised, bool notifyHost) {
        parameters[index]->setValueWithGestureHere (notifyHost, normalised);
    });
    if (announcesWithBlocks.load (std::memory_order_acquire)) return;
    // The value held now, not the one it was when asked for: the host echoes
    // whatever it is told.
    handOffSlots.takeAnnouncements ([this] (std::size_t index) {
        auto& p = *parameters[index];
        // A VST3 host hears it through the edit controller (which a host may
        // read), and as an edit of the plug-in's own (which a host may keep
        // apart from what the controller reads, as JUCE's does).
        if (auto* host = hostSide())
            host->valueChanged (p, p.getValue());
        else
            p.sendValueChangedMessageToListeners (p.getValue());
    });
}

void QWKAudioProcessor::announceWithBlock() noexcept
{
    if (! announcesWithBlocks.load (std::memory_order_acquire)) return;
    handOffSlots.takeAnnouncements (
        [this] (std::size_t index) { blockAnnouncer->valueChanged ((int) index, parameters[index]->getValue()); });
}

// A host that keeps a session saves the plug-in's state when the user saves
// the session, and asks before quitting only when it holds the session as
// modified. It marks it so for what it does itself (its own controls, its
// restores, a VST3 plug-in's edits), never for what only the plug-in knows:
// a lock, a MIDI mapping, the preset chosen, the pane opened, and, towards
// an LV2 host, any value the plug-in changed (such a host reads the values
// the plug-in tells it, patch:Set, into no session). Ardour 7 and Qtractor
// then quit without asking and the change was lost. Each such change tells
// the host here, the way its format has for it: an LV2 host a
// state:StateChanged notification with the next block's output (the block
// announcer only raises a flag), a VST3 host setDirty through its edit
// controller. A host's restore, or the values a preparation's channel
// layout fixes (on the thread the call runs on), tell nothing: the host
// knows what it did, and a session that merely opened must not ask to be
// saved.
void QWKAudioProcessor::stateChangedHere (bool values)
{
    if (hostCallThread.load() == std::this_thread::get_id()) return;
    if (announcesWithBlocks.load (std::memory_order_acquire))
    {
        blockAnnouncer->stateChanged();
        return;
    }
    if (values) return;
    if (auto* host = hostSide()) host->stateChanged();
}

// An LV2 host's own values reach the plug-in only inside its blocks, on the
// audio thread, and its restores and preparations are marked
// (HostCallScope): every other value the listeners are told on the message
// thread is the plug-in's own (its editor, a preset, undo and redo, A/B,
// MIDI-mapped and linked changes carried out there). A momentary
// parameter's pulse (Reset Meters) ends where it began and changes no
// state. Nothing is done for the other formats: a VST3 host hears the
// plug-in's values as edits.
void QWKAudioProcessor::valueToldHere (int index) noexcept
{
    if (! announcesWithBlocks.load (std::memory_order_acquire)) return;
    if (index < 0 || (std::size_t) index >= isTrigger.size() || isTrigger[(std::size_t) index]) return;
    if (! handOff.isMessageThread()) return;
    stateChangedHere (true);
}

QWKAudioProcessor::HostCallScope::HostCallScope (QWKAudioProcessor& p) : processor (p)
{
    // A call inside another one, or one on a second thread at the same
    // time, leaves the mark to the first.
    std::thread::id none {};
    marked = processor.hostCallThread.compare_exchange_strong (none, std::this_thread::get_id());
}

QWKAudioProcessor::HostCallScope::~HostCallScope()
{
    if (marked) processor.hostCallThread.store ({});
}

void QWKAudioProcessor::runWithoutDSP (DSPState why, double sampleRate)
{
    std::shared_ptr<MRVPublicDSP> old;
    {
        std::lock_guard lock (dspMutex);
        const ScopedLock noBlock (getCallbackLock());
        std::swap (dspHost, old);
    }
    // Released with no lock held, as on a rebuild.
    old.reset();
    for (auto* p : parameters)
        p->setDSPHost ({});
    dspStateRate = sampleRate;
    dspState = why;
    publishParamsForUI();
    reportLatency (0);
}

void QWKAudioProcessor::applyChannelConfigurationRules (std::int32_t inLayout, std::int32_t outLayout,
                                                        std::int32_t numIn, std::int32_t numOut)
{
    const auto& table = mProduct.table;
    for (unsigned i = 0; i < parameters.size(); ++i)
    {
        auto& p = *parameters[i];
        const auto& row = table.descriptor (i);
        if (! row.layoutAvailability.empty())
        {
            const LayoutAvailability* rule = findLayoutAvailability (row, inLayout, outLayout);
            // The rule the offline renderer settles its values by too.
            if (const auto fixed = layoutFixedValue (row, inLayout, outLayout))
            {
                const float n = plainToNormalised (table, i, *fixed);
                p.setValue (n);
                p.sendValueChangedMessageToListeners (n);
                p.setAvailable (false);
                p.setHiddenForLayout (rule->state == 2);
            }
            else
            {
                if (! p.isAvailable())
                {
                    p.setAvailable (true);
                    const float n = plainToNormalised (table, i, p.getDefaultPlain());
                    p.setValue (n);
                    p.sendValueChangedMessageToListeners (n);
                }
                if (rule != nullptr) p.setHiddenForLayout (false);
            }
        }

        const auto excluded = valuesExcludedForConfiguration (row, numIn, numOut);
        p.setExcludedValues ({ excluded.begin(), excluded.end() });
    }
}

// ---- The audio block ----------------------------------------------------------

void QWKAudioProcessor::processBlock (AudioBuffer<float>& buffer, MidiBuffer& midi)
{
    processBlockInternal (buffer, midi, processing);
}

void QWKAudioProcessor::processBlockBypassed (AudioBuffer<float>& buffer, MidiBuffer& midi)
{
    processBlockInternal (buffer, midi, bypassed);
}

QWKAudioProcessor::MidiControlEvent QWKAudioProcessor::parseMidiEvent (const std::uint8_t* data, int size,
                                                                       std::int32_t offset)
{
    MidiControlEvent e;
    e.offset = offset;
    const int status = size > 0 ? data[0] : 0;
    const int d1 = size > 1 ? (data[1] & 0x7f) : 0;
    const int d2 = size > 2 ? (data[2] & 0x7f) : 0;
    const auto limited = [] (float v) { return std::clamp (v, 0.0f, 1.0f); };
    if (status >= 0x80 && status <= 0x9f)
    {
        e.type = MidiMessageType::note;
        e.number = d1;
        e.value = limited ((float) d2 / 127.0f);
        e.noteOn = status >= 0x90 && d2 != 0;
        e.isNote = true;
    }
    else if (status >= 0xa0 && status <= 0xaf)
    {
        e.type = MidiMessageType::note;
        e.number = d1;
        e.value = limited ((float) d2 / 127.0f);
    }
    else if (status >= 0xb0 && status <= 0xbf)
    {
        e.type = MidiMessageType::controller;
        e.number = d1;
        e.value = limited ((float) d2 / 127.0f);
    }
    else if (status >= 0xe0 && status <= 0xef)
    {
        e.type = MidiMessageType::pitchBend;
        e.number = -1;
        e.value = limited ((float) (d2 * 128 + d1) / 16383.0f);
    }
    return e;
}

bool QWKAudioProcessor::mapMidiEventToParameter (const MidiControlEvent& event, ParameterChangeSchedule& changes,
                                                 const MidiMap& map) const
{
    const auto found = map.find ({ event.type, event.number });
    if (found == map.end()) return false;
    const unsigned k = found->second;
    // Entries past the table never come from the state reader; a map built
    // by hand must not reach past the parameters either.
    if (k >= parameters.size()) return false;

    const auto& table = mProduct.table;
    const auto& p = *parameters[k];
    float v = 0.0f;
    if (event.type != MidiMessageType::note)
        v = snapToPrecision (table, k, normalisedToPlain (table, k, event.value));
    else if (p.getNumSteps() == 2)
    {
        if (! event.isNote) return false; // key pressure does not switch
        v = event.noteOn ? 1.0f : 0.0f;
    }
    else if (event.isNote && ! event.noteOn)
        v = 0.0f;
    else
        v = snapToPrecision (table, k, normalisedToPlain (table, k, event.value));

    if (! p.isValueAllowed (v)) return false;
    changes.add (event.offset, plainToNormalised (table, k, v), k);
    return true;
}

std::int32_t QWKAudioProcessor::frameRateCode (AudioPlayHead::FrameRate rate)
{
    const bool pull = rate.isPullDown();
    const bool drop = rate.isDrop();
    switch (rate.getBaseRate())
    {
        case 24: return pull ? 1 : 2;
        case 25: return 3;
        case 30: return pull ? (drop ? 5 : 4) : (drop ? 7 : 6);
        case 48: return pull ? 8 : 9;
        case 50: return 10;
        case 60: return pull ? (drop ? 12 : 11) : (drop ? 14 : 13);
        case 100: return 15;
        case 120: return pull ? (drop ? 17 : 16) : (drop ? 19 : 18);
        default: return 0;
    }
}

void QWKAudioProcessor::updateHostData()
{
    hostTransport = {};
    hostPlaying.store (false, std::memory_order_relaxed);
    auto* head = getPlayHead();
    if (head == nullptr) return;
    const auto position = head->getPosition();
    if (! position.hasValue()) return;

    // The editor's transport news (redraw on start, host tempo) go through
    // the editor's queues, which accept nothing until an editor drains them.
    const bool playing = position->getIsPlaying();
    hostTransport.playing = playing;
    hostPlaying.store (playing, std::memory_order_relaxed);
    if (playing && dspHost != nullptr && ! dspHost->getActiveDSP().getPlayingState().value)
        renderQueue.pushIfAccepted ([this] (QWKAudioProcessorEditor*) {
            if (auto* news = editorNews.load()) news->hostStartedPlaying();
        });
    if (const auto rate = position->getFrameRate()) hostTransport.frameRate = frameRateCode (*rate);
    if (const auto seconds = position->getTimeInSeconds()) hostTransport.timeInSeconds = *seconds;
    const auto bpm = position->getBpm();
    const auto ppq = position->getPpqPosition();
    if (bpm.hasValue() && ppq.hasValue())
    {
        hostTransport.tempo = *bpm;
        hostTransport.ppqPosition = *ppq;
        postTransportNews (*bpm, *ppq);
    }
}

void QWKAudioProcessor::postTransportNews (double tempo, double position)
{
    newsTempo.store (tempo);
    newsPosition.store (position);
    // A call clears its flag before it reads the values: a value stored
    // after that read finds the flag down and queues the next call.
    if (! tempoNewsQueued.exchange (true))
        if (! editorQueue.pushIfAccepted ([this] (QWKAudioProcessorEditor*) {
                tempoNewsQueued.store (false);
                if (auto* news = editorNews.load()) news->hostTempoArrived (newsTempo.load());
            }))
            tempoNewsQueued.store (false);
    // The render thread's views draw by the tempo alone: a call that would
    // bring the same tempo again would only cost the editor a frame.
    if (tempo == renderNewsTempo.load (std::memory_order_relaxed)) return;
    if (! transportNewsQueued.exchange (true))
    {
        if (renderQueue.pushIfAccepted ([this] (QWKAudioProcessorEditor*) {
                transportNewsQueued.store (false);
                if (auto* news = editorNews.load()) news->hostTransportArrived (newsPosition.load(), newsTempo.load());
            }))
            renderNewsTempo.store (tempo, std::memory_order_relaxed);
        else
            transportNewsQueued.store (false);
    }
}

void QWKAudioProcessor::editorNewsDiscarded() noexcept
{
    tempoNewsQueued.store (false);
    transportNewsQueued.store (false);
    renderNewsTempo.store (std::numeric_limits<double>::quiet_NaN(), std::memory_order_relaxed);
}

void QWKAudioProcessor::takeParameterSnapshot()
{
    const auto& table = mProduct.table;
    for (unsigned k = 0; k < parameters.size(); ++k)
    {
        auto& p = *parameters[k];
        if (isTrigger[k])
            triggerValues[k] = { snapToPrecision (table, k, p.exchangePreviousForAudio()), true };
        else
            triggerValues[k].valid = false;
        pendingValues[k] = { p.getSnappedPlainValue(), true };
    }
}

void QWKAudioProcessor::sendParameterValues()
{
    auto& host = *dspHost;
    for (unsigned k = 0; k < parameters.size(); ++k)
    {
        auto& trigger = triggerValues[k];
        auto& pending = pendingValues[k];
        if (trigger.valid && pending.valid && trigger.value != pending.value)
            host.setParameter (k, trigger.value, false);
        if (pending.valid) host.setParameter (k, pending.value, false);
        trigger.valid = false;
        pending.valid = false;
    }
}

void QWKAudioProcessor::processSegment (std::int32_t offset, std::int32_t bufferOffset, std::int32_t frames,
                                        bool sidechainPresent)
{
    auto& host = *dspHost;
    inputView->pointAt (*inputBuffer, 0, (unsigned) bufferOffset, (unsigned) frames);
    outputView->pointAt (*outputBuffer, 0, (unsigned) bufferOffset, (unsigned) frames);
    sidechainView->pointAt (*sidechainBuffer, 0, (unsigned) bufferOffset, (unsigned) frames);

    for (const auto& change : schedule.changesAt (offset))
        parameters[change.index]->setValue (change.normalised);

    takeParameterSnapshot();
    if (bypassState.value() == bypassed)
    {
        pendingValues[0] = { 0.0f, true };
        triggerValues[0].valid = false;
    }

    if (offset > 0)
    {
        const double seconds = (double) offset / hostSampleRate;
        if (blockTransport.timeInSeconds) hostTransport.timeInSeconds = blockTransport.timeInSeconds.value() + seconds;
        if (blockTransport.tempo && blockTransport.ppqPosition)
            hostTransport.ppqPosition =
                blockTransport.ppqPosition.value() + seconds * blockTransport.tempo.value() / 60.0;
        hostTransport.frameRate.reset();
        hostTransport.playing.reset();
    }

    auto& dsp = host.getActiveDSP();
    if (hostTransport.timeInSeconds) dsp.setTimeInSeconds (hostTransport.timeInSeconds.value());
    if (hostTransport.ppqPosition && hostTransport.tempo)
        dsp.setTempoAndPosition (hostTransport.ppqPosition.value(), hostTransport.tempo.value());
    if (hostTransport.frameRate) dsp.setFrameRate (hostTransport.frameRate.value());
    if (hostTransport.playing) host.setPlaying (hostTransport.playing.value());

    // In real time no change of HQ Mode builds a DSP here, not even in the
    // first block: one that finds no DSP ready fades while the work thread
    // builds it. An offline render may wait: a change its first block brings
    // takes effect at once.
    host.setBlockValuesRealtime (! dsp.isNonRealtime());
    sendParameterValues();

    if (frames > 0) host.processBlock (*inputView, *outputView, *sidechainView, (unsigned) frames, sidechainPresent);
    if (swapLatencyNews.load (std::memory_order_relaxed) == LatencyNews::toPost) postSwapLatencyNews();
}

void QWKAudioProcessor::processBlockInternal (AudioBuffer<float>& buffer, MidiBuffer& midi, BypassState state)
{
    audioQueue.drain (this);
    // Without a DSP host (no prepareToPlay yet, or a rate it cannot run) the
    // block passes through untouched: the main output is the main input.
    if (dspHost != nullptr) runBlock (buffer, midi, state);
    // After all the block moved (MIDI, links): an LV2 host reads these with
    // the block's output.
    announceWithBlock();
}

void QWKAudioProcessor::runBlock (AudioBuffer<float>& buffer, MidiBuffer& midi, BypassState state)
{
    const std::int32_t n = buffer.getNumSamples();
    // A host buffer never holds fewer channels than the buses say; if one
    // did, the missing channels are left alone rather than read past.
    const int c =
        std::min (buffer.getNumChannels(), getBusCount (true) > 0 ? getBus (true, 0)->getNumberOfChannels() : 0);
    const int cOut =
        std::min (buffer.getNumChannels(), getBusCount (false) > 0 ? getBus (false, 0)->getNumberOfChannels() : 0);
    const bool learning = midiLearnActive.load();
    const std::int32_t learnTarget = midiLearnTarget.load();

    // MIDI first, over the whole host block: the last unmapped message of
    // the block is the one MIDI learn takes.
    schedule.clear();
    if (! midi.isEmpty())
    {
        MRVChecked<MidiControlEvent> candidate;
        for (const auto meta : midi)
        {
            const std::int32_t offset = n < 2 ? 0 : std::clamp (meta.samplePosition, 0, n - 1);
            const auto event = parseMidiEvent (meta.data, meta.numBytes, offset);
            if (! mapMidiEventToParameter (event, schedule, midiMap) && learning && learnTarget != -1)
                candidate = event;
        }
        if (candidate && candidate.value().type != MidiMessageType::other && learnTarget != mProduct.hqModeIndex
            && learnTarget >= 0 && (std::size_t) learnTarget < parameters.size())
        {
            const auto& event = candidate.value();
            midiMap[{ event.type, event.number }] = (std::uint32_t) learnTarget;
            // Learning allocates (the map's node, the copy for the state):
            // it happens once per learnt control, never in a steady block.
            auto copy = std::make_shared<const MidiMap> (midiMap);
            asyncQueue->post ([this, copy] (LockFreeAsyncUpdateQueue*) {
                pluginState.setMidiMap (*copy);
                midiMapChanged.emit();
            });
            mapMidiEventToParameter (event, schedule, midiMap);
        }
    }

    bypassState = state;
    updateHostData();
    blockTransport = hostTransport;

    auto& dsp = dspHost->getActiveDSP();
    // Hosts switch to offline rendering (an export) and back between blocks,
    // not only before prepareToPlay: the VST3 wrapper passes each block's
    // process mode on, the LV2 wrapper its freewheeling port.
    if (dsp.isNonRealtime() != isNonRealtime()) dsp.setNonRealtime (isNonRealtime());
    const unsigned factor = dsp.getOversamplingFactor();
    hostSampleRate = dsp.getSampleRate() / (factor != 0 ? (double) factor : 1.0);

    const bool sidechainBus = getBusCount (true) >= 2 && getBus (true, 1) != nullptr;
    const int scChannels = sidechainBus ? (int) sidechainBuffer->getNumChannels() : 0;
    const bool sidechainPresent = sidechainBus && n > 0;

    processingLoad->begin (CPUUsage::Clock::now());

    // The scratch buffers hold the prepared block size: a larger host block
    // runs in sub-blocks of at most that size, each cut further at the changes.
    const std::int32_t subBlock = std::max (1, preparedBlockSize);
    std::int32_t start = 0;
    do
    {
        const std::int32_t end = std::min (n, start + subBlock);
        const std::int32_t len = end - start;
        for (int ch = 0; ch < (int) inputBuffer->getNumChannels() && ch < c; ++ch)
            std::copy_n (buffer.getReadPointer (ch, start), len, inputBuffer->getChannel ((unsigned) ch));
        for (int ch = 0; ch < scChannels && c + ch < buffer.getNumChannels(); ++ch)
            std::copy_n (buffer.getReadPointer (c + ch, start), len, sidechainBuffer->getChannel ((unsigned) ch));

        std::int32_t s = start;
        do
        {
            const std::int32_t e = schedule.nextOffsetAfter (s, end);
            processSegment (s, s - start, e - s, sidechainPresent);
            s = e;
        } while (s < end);

        // A swap of DSPs in this sub-block happened in silence: the padding
        // of the DSP now active starts there.
        outputPadding->setLatency (dspHost->getLatency());
        outputView->pointAt (*outputBuffer, 0, 0, (unsigned) len);
        outputPadding->process (*outputView, (unsigned) len);
        for (int ch = 0; ch < (int) outputBuffer->getNumChannels() && ch < cOut && ch < buffer.getNumChannels(); ++ch)
            std::copy_n (outputBuffer->getChannel ((unsigned) ch), len, buffer.getWritePointer (ch, start));
        start = end;
    } while (start < n);

    if (n > 0) processingLoad->end (CPUUsage::Clock::now(), (double) n / hostSampleRate);

    postMidiChangeNotification();
}

void QWKAudioProcessor::postMidiChangeNotification()
{
    if (schedule.changes().empty()) return;
    for (const auto& change : schedule.changes())
        parameters[change.index]->setHostNotifyPending();

    // Holds only the processor: the function fits its own storage.
    asyncQueue->post ([this] (LockFreeAsyncUpdateQueue*) {
        for (auto* p : parameters)
            if (p->takeHostNotifyPending())
            {
                p->beginGestureFrom (QWKAudioParameter::midiGesture);
                p->endGestureFrom (QWKAudioParameter::midiGesture);
                p->sendValueChangedMessageToListeners (p->getValue());
            }
    });
}

void QWKAudioProcessor::reset()
{
    {
        // A host may reset on one thread while a block runs on another (a
        // VST3 host's setProcessing (false) is not bound to either): the
        // block finishes first, or waits.
        const ScopedLock noBlock (getCallbackLock());
        if (dspHost != nullptr)
        {
            takeParameterSnapshot();
            pendingValues[0].valid = false;
            triggerValues[0].valid = false;
            sendParameterValues();
            dspHost->reset();
            outputPadding->reset();
        }
    }
    // The editor's views start over too (only once its render thread has
    // shown up: before that there is nothing to reset).
    if (renderQueue.isConsumerSeen())
        renderQueue.push ([this] (QWKAudioProcessorEditor*) {
            if (auto* news = editorNews.load()) news->hostReset();
        });
}

void QWKAudioProcessor::getStateInformation (MemoryBlock& destData)
{
    QWKStateBlob::write (*this, pluginState, destData);
}

void QWKAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const HostCallScope hostsOwn (*this);
    // A gesture a link left for the message thread before this restore
    // would set its value after the restored one.
    handOffSlots.dropGestures();
    // Links still move the values that follow while the state is placed,
    // but tell no host and start no DSP action: the restore announces the
    // final values itself.
    {
        const QWKLinkSideEffectsHeld held (parameters);
        if (! QWKStateBlob::restore (*this, pluginState, data, sizeInBytes)) return;
    }
    // The restore told the listeners every value on this thread. JUCE's LV2
    // wrapper drops what it hears while its audio thread applies a value of
    // the host's: the next block tells the host the restored values again.
    if (announcesWithBlocks.load())
        for (std::size_t i = 0; i < parameters.size(); ++i)
            handOffSlots.markAnnouncement (i);
}

bool QWKAudioProcessor::isBusesLayoutSupported (const BusesLayout& layout) const
{
    return juce::isBusesLayoutSupported (layout);
}

} // namespace juce
