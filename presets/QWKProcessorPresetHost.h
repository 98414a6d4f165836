#pragma once

// QWKPresetHost over a JUCE processor: the main buses and host parameters
// come from the processor itself; the two plug-in state properties the
// store reads ("LastPresetRecorded" and the parameter locks) come from
// functions the processor gives, since the state record is its own.
//
// Parameter i is the processor's i-th parameter, set with
// setValueNotifyingHost (the value and the host notification, no gesture).

#include "presets/QWKPresetController.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

class QWKProcessorPresetHost : public QWKPresetHost
{
public:
    QWKProcessorPresetHost (juce::AudioProcessor& processor, std::function<juce::String()> lastPresetRecorded,
                            std::function<std::vector<bool>()> parameterLockStates)
        : mProcessor (processor), mLastPresetRecorded (std::move (lastPresetRecorded)),
          mParameterLockStates (std::move (parameterLockStates))
    {}

    int mainInputChannels() const override { return mProcessor.getMainBusNumInputChannels(); }
    int mainOutputChannels() const override { return mProcessor.getMainBusNumOutputChannels(); }

    juce::String lastPresetRecorded() const override
    {
        return mLastPresetRecorded ? mLastPresetRecorded() : juce::String();
    }

    std::vector<bool> parameterLockStates() const override
    {
        return mParameterLockStates ? mParameterLockStates() : std::vector<bool>();
    }

    bool hasParameter (unsigned index) const override { return parameter (index) != nullptr; }

    float parameterValue (unsigned index) const override
    {
        auto* p = parameter (index);
        return p != nullptr ? p->getValue() : 0.0f;
    }

    void setParameterNotifyingHost (unsigned index, float normalised) override
    {
        if (auto* p = parameter (index)) p->setValueNotifyingHost (normalised);
    }

private:
    juce::AudioProcessorParameter* parameter (unsigned index) const
    {
        const auto& parameters = mProcessor.getParameters();
        return index < (unsigned) parameters.size() ? parameters[(int) index] : nullptr;
    }

    juce::AudioProcessor& mProcessor;
    std::function<juce::String()> mLastPresetRecorded;
    std::function<std::vector<bool>()> mParameterLockStates;
};
