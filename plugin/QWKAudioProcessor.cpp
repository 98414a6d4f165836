#include "plugin/QWKAudioProcessor.h"

#include "params/ParameterConversions.h"
#include "plugin/QWKChannelLayouts.h"
#include "plugin/QWKStateBlob.h"

#include <algorithm>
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
    // The record is 16 bytes: the function keeps it in its own storage, so
    // posting allocates nothing. A full queue drops it.
    return queue.post ([change] (QWKLockFreeAsyncUpdateQueue*) { change.run(); });
}

QWKAudioProcessor::QWKAudioProcessor (const QWKProduct& product)
    : AudioProcessor (defaultBuses()), mProduct (product), pluginState (product.table.size(), product.version),
      parameterManager (*this, undoManager, product.table),
      presetHost (
          *this, [this] { return pluginState.getLastPresetRecorded(); },
          [this] { return pluginState.getParameterLockStates(); }),
      presetController (std::make_shared<QWKPresetController> (presetHost, product.presets)),
      processingLoad (std::make_shared<CPUUsage>()), renderLoad (std::make_shared<CPUUsage>())
{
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
}

QWKAudioProcessor::~QWKAudioProcessor()
{
    // The hand-off dies before the parameters (the base deletes them last).
    for (auto* p : parameters)
        p->setMessageThreadHandOff (nullptr);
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
    for (unsigned i = 0; i < table.size(); ++i)
    {
        float initial = plainDefault (table, i);
        // A stored value outside the range (a hand-edited or older preset)
        // must not become a default the parameter cannot hold.
        if (presetValues[i].isValid())
            initial = limitedTo (normalisedToPlain (table, i, presetValues[i].value()), rangeStart (table, i),
                                 rangeEnd (table, i));

        auto p = std::make_unique<QWKAudioParameter> (table, (int) i, initial);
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

void QWKAudioProcessor::midiMapUpdated()
{
    // The map travels to the audio thread inside the function; the audio
    // thread swaps it with its own, so the old map is freed with the
    // function, on this side of the queue.
    auto map = std::make_shared<MidiMap> (pluginState.getMidiMap());
    audioQueue.push ([map] (QWKAudioProcessor* p) mutable { std::swap (p->midiMap, *map); });
    midiMapChanged.emit();
}

StringArray QWKAudioProcessor::getAlternateDisplayNames() const
{
    StringArray names;
    for (const char* n : mProduct.alternateNames)
        names.add (n);
    return names;
}

void QWKAudioProcessor::prepareToPlay (double, int) {}

void QWKAudioProcessor::processBlock (AudioBuffer<float>&, MidiBuffer&)
{
    // Without a DSP host a block only takes the message thread's work.
    audioQueue.drain (this);
}

void QWKAudioProcessor::getStateInformation (MemoryBlock& destData)
{
    QWKStateBlob::write (*this, pluginState, destData);
}

void QWKAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    QWKStateBlob::restore (*this, pluginState, data, sizeInBytes);
}

bool QWKAudioProcessor::isBusesLayoutSupported (const BusesLayout& layout) const
{
    return juce::isBusesLayoutSupported (layout);
}

} // namespace juce
