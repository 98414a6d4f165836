#pragma once

// A headless processor that owns a product's parameters the way the plug-in
// processor does, for testing the parameter model without a host:
//   - the undo manager, then the parameter manager, then one
//     juce::QWKAudioParameter per table row added in index order, then the
//     link wiring;
//   - a hand-off to the "message thread" (the thread that built the
//     processor, which is JUCE's message thread in these tests) through a
//     lock-free function queue, drained by runMessageThreadTasks();
//   - the MIDI path of the processor: midiSet() on the audio thread sets the
//     value and marks the host notification pending; the message thread then
//     opens and closes a source-2 gesture and notifies the listeners;
//   - optionally a DSP host whose product answers the Apply link with a
//     suggested makeup gain the test chooses.
// Plus a listener that records what the host would see, and a preset
// controller stand-in.

#include "dsp/productbase/MRVAbstractDSP.h"
#include "dsp/host/MRVPublicDSP.h"
#include "params/host/QWKAudioParameter.h"
#include "params/host/QWKParameterManager.h"
#include "params/QWKUndoManager.h"
#include "plugin/LockFreeFunctionQueue.h"
#include "tests/params/BareProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace params_test
{

// A clock the test moves by hand, in milliseconds.
struct ManualClock
{
    std::shared_ptr<std::int64_t> now = std::make_shared<std::int64_t> (100000);

    QWKUndoManager::Clock function() const
    {
        return [n = now] { return *n; };
    }
    void advance (std::int64_t ms) const { *now += ms; }
    void set (std::int64_t ms) const { *now = ms; }
};

// The processor's hand-off: a lock-free ring from the audio thread to the
// message thread. Posting copies the 16-byte record into a function that
// fits std::function's own storage, so it allocates nothing. What the
// message thread posts waits in a list of its own, behind the ring (the
// ring keeps one producer).
class QueueHandOff : public QWKMessageThreadHandOff
{
public:
    bool post (const QWKDeferredParameterChange& change) noexcept override
    {
        if (isMessageThread())
        {
            fromMessageThread.push_back (change);
            return true;
        }
        const bool queued = ring.push ([change] (QueueHandOff*) { change.run(); });
        if (! queued) ++dropped;
        return queued;
    }

    // Message thread: what the ring holds, then what this thread posted
    // (what those post in turn waits for the next drain).
    void drain()
    {
        ring.drain (this);
        const auto posted = std::move (fromMessageThread);
        fromMessageThread.clear();
        for (const auto& change : posted)
            change.run();
    }
    int pending() const { return ring.size() + (int) fromMessageThread.size(); }

    std::atomic<int> dropped { 0 };

private:
    LockFreeFunctionQueue<QueueHandOff> ring { false };
    std::vector<QWKDeferredParameterChange> fromMessageThread;
};

// Records the listener calls a host would see, on the message thread.
struct HostSpy : public juce::AudioProcessorListener
{
    struct Change
    {
        int index;
        float value;
    };

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        changes.push_back ({ index, value });
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        gestureBegins.push_back (index);
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        gestureEnds.push_back (index);
    }

    std::vector<Change> changesOf (int index) const;
    void clear()
    {
        changes.clear();
        gestureBegins.clear();
        gestureEnds.clear();
    }

    std::vector<Change> changes;
    std::vector<int> gestureBegins;
    std::vector<int> gestureEnds;
};

// The preset controller as undo and A/B see it.
class FakePresetController : public QWKPresetSelection
{
public:
    bool isPresetModified() const override { return modified; }
    void restorePresetModified (bool m) override
    {
        if (m != modified) ++modifiedAnnouncements;
        modified = m;
    }
    void selectPresetByUuid (const juce::String& uuid, bool m) override
    {
        selected = uuid;
        modified = m;
        ++selections;
    }

    bool modified = false;
    juce::String selected;
    int selections = 0;
    int modifiedAnnouncements = 0;
};

// Product DSP for the link tests: answers the Apply link (a DSP link from
// its source to the follower) with the suggested makeup set by the test,
// given as the follower's normalised value, when the source goes from 0 to
// a non-zero value.
class LinkTestDSP : public MRVAbstractDSP
{
public:
    LinkTestDSP (const MRVProductDSPConfig& c, const ParameterTable& table);

    void process (MRVAudioBuffer<float>*, MRVAudioBuffer<float>*, MRVAudioBuffer<float>*, unsigned, bool) override {}
    void handleParameterLink (QWKMetaParameter* follower, QWKMetaParameter* source) override;

    ~LinkTestDSP() override;

    static std::atomic<float> suggestedMakeup; // normalised
    static std::atomic<int> linkCalls;
    // The threads on which instances were destroyed.
    static std::vector<std::thread::id> destructionThreads();
};

// The compressor's table declares no links for the parameter manager; this
// copy of it adds an exclusive group (Comp Listen, Sidechain Listen), a
// ceiling (Release at or below Attack), a floor and a ceiling between the
// sidechain filter's frequencies (High at or above half of Low, Low at or
// below High), and a floor link to index 58, which names no parameter, on
// Master Mix.
const ParameterTable& linkedTestTable();

class HeadlessProcessor : public BareProcessor
{
public:
    // Parameters start at their rows' defaults, or at initialPlain where it
    // names a value.
    explicit HeadlessProcessor (const ParameterTable& table, QWKUndoManager::Clock clock = {},
                                const std::vector<std::pair<int, float>>& initialPlain = {});
    ~HeadlessProcessor() override;

    juce::QWKAudioParameter& parameter (int index) { return *parameters.at ((std::size_t) index); }

    // A DSP host of LinkTestDSP, handed to every parameter.
    void buildDSPHost();
    void dropDSPHost();

    // Audio thread: a parameter moved by MIDI.
    void midiSet (int index, float normalised);
    // Message thread: what the processor's queue delivers (hand-offs, then
    // the host notifications of MIDI-moved parameters).
    void runMessageThreadTasks();

    // juce::AudioProcessor: MIDI moves parameters.
    const juce::String getName() const override { return "Headless"; }
    bool acceptsMidi() const override { return true; }

    const ParameterTable& table;
    QWKUndoManager undoManager;
    QWKParameterManager parameterManager;
    QueueHandOff handOff;
    std::vector<juce::QWKAudioParameter*> parameters;
    std::shared_ptr<MRVPublicDSP> dspHost;
};

} // namespace params_test
