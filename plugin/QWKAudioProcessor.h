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
#include "core/utils/QWKSignals.h"
#include "dsp/host/MRVPublicDSP.h"
#include "params/QWKAudioParameter.h"
#include "params/QWKMessageThreadHandOff.h"
#include "params/QWKParameterManager.h"
#include "params/QWKUndoManager.h"
#include "plugin/LockFreeFunctionQueue.h"
#include "plugin/QWKCPUUsage.h"
#include "plugin/QWKLockFreeAsyncUpdateQueue.h"
#include "plugin/QWKMidiMap.h"
#include "plugin/QWKPluginState.h"
#include "plugin/QWKProduct.h"
#include "presets/QWKPresetController.h"
#include "presets/QWKProcessorPresetHost.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace juce
{

class QWKAudioProcessorEditor;

class QWKAudioProcessor : public AudioProcessor, public QWKSignals::Trackable
{
public:
    using QWKPluginState = juce::QWKPluginState;
    using MidiMessageType = QWKMidiMessageType;
    using CPUUsage = QWKCPUUsage;
    using LockFreeAsyncUpdateQueue = QWKLockFreeAsyncUpdateQueue;

    explicit QWKAudioProcessor (const QWKProduct& product);
    ~QWKAudioProcessor() override;

    QWKAudioProcessor (const QWKAudioProcessor&) = delete;
    QWKAudioProcessor& operator= (const QWKAudioProcessor&) = delete;

    // ---- Host answers ------------------------------------------------------

    const String getName() const override { return mProduct.name; }
    StringArray getAlternateDisplayNames() const override;
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override {}
    using AudioProcessor::processBlock;
    void processBlock (AudioBuffer<float>& buffer, MidiBuffer& midi) override;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    // No editor yet: hosts show their generic parameter view.
    AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const String getProgramName (int) override { return {}; }
    void changeProgramName (int, const String&) override {}
    void getStateInformation (MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layout) const override;

    // ---- Slots -------------------------------------------------------------

    // The default preset changed: every parameter's default becomes the
    // preset's value (unlimited) where it stores one, else its row's
    // default. Current values do not change.
    void applyPresetDefaults();

    // The state record was replaced: hand its MIDI map to the audio thread
    // and tell the editor.
    void midiMapUpdated();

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
    QWKSignals::Signal<void()> midiMapChanged;
    LockFreeFunctionQueue<QWKAudioProcessorEditor> editorQueue { true };
    LockFreeFunctionQueue<QWKAudioProcessorEditor> renderQueue { true };
    LockFreeFunctionQueue<QWKAudioProcessor> audioQueue { false };

private:
    // Audio-to-message hand-off of the parameters' gestures.
    class HandOff : public QWKMessageThreadHandOff
    {
    public:
        explicit HandOff (QWKLockFreeAsyncUpdateQueue& q) : queue (q) {}
        bool post (const QWKDeferredParameterChange& change) noexcept override;

    private:
        QWKLockFreeAsyncUpdateQueue& queue;
    };

    // "Input", "Output" and "Sidechain", each in the default layout.
    static BusesProperties defaultBuses();
    void createParameters();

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
    LockFreeAsyncUpdateQueue asyncQueue;
    std::atomic<bool> midiLearnActive { false };
    std::atomic<std::int32_t> midiLearnTarget { -1 };

private:
    HandOff handOff { asyncQueue };
    // The audio thread's copy; replaced only through audioQueue.
    MidiMap midiMap;
};

} // namespace juce
