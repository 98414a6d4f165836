#pragma once

// JUCE's juce_VST3Common.h as the VST3 wrapper's unit sees it
// (plugin/vst3/QWKVST3Client.cpp, whose include path alone has this folder
// ahead of JUCE's modules): JUCE's header, then one function of it replaced
// so that a block allocates nothing.
//
// For every block, the wrapper's buffer mapper copies each input bus's
// channel mapping by value (ClientBufferMapperData::setUpInputChannels,
// `const auto mapping = map[busIndex];`). The copy holds a std::vector of
// the bus's channel indices, so every block allocated and freed one such
// vector per input bus (two for our main and sidechain buses) on the audio
// thread. The replacement is JUCE's function with the mapping read in
// place. It is an explicit specialisation of the template's member for both
// sample types; declared here, right after the template, it comes before
// the wrapper's code instantiates the member, as the language requires.

#include_next <juce_audio_processors/format_types/juce_VST3Common.h>

namespace juce
{
namespace ostrel_vst3
{
// ClientBufferMapperData<FloatType>::setUpInputChannels of JUCE 7.0.5, with
// `const auto& mapping` where JUCE copies the mapping.
template <typename FloatType>
void setUpInputChannelsInPlace (Steinberg::Vst::ProcessData& data, size_t vstInputs,
                                ScratchBuffer<FloatType>& scratchBuffer, const std::vector<DynamicChannelMapping>& map,
                                std::vector<FloatType*>& channels)
{
    for (size_t busIndex = 0; busIndex < map.size(); ++busIndex)
    {
        const auto& mapping = map[busIndex];

        if (! mapping.isClientActive()) continue;

        const auto originalSize = channels.size();

        for (size_t channelIndex = 0; channelIndex < mapping.size(); ++channelIndex)
            channels.push_back (scratchBuffer.getNextChannelBuffer());

        if (mapping.isHostActive() && busIndex < vstInputs)
        {
            auto** busPtr = getAudioBusPointer (detail::Tag<FloatType> {}, data.inputs[busIndex]);

            for (size_t channelIndex = 0; channelIndex < mapping.size(); ++channelIndex)
                FloatVectorOperations::copy (
                    channels[(size_t) mapping.getJuceChannelForVst3Channel ((int) channelIndex) + originalSize],
                    busPtr[channelIndex], (size_t) data.numSamples);
        }
        else
        {
            for (size_t channelIndex = 0; channelIndex < mapping.size(); ++channelIndex)
                FloatVectorOperations::clear (channels[originalSize + channelIndex], (size_t) data.numSamples);
        }
    }
}
} // namespace ostrel_vst3

template <>
inline void ClientBufferMapperData<float>::setUpInputChannels (Steinberg::Vst::ProcessData& data, size_t vstInputs,
                                                               ScratchBuffer<float>& scratchBuffer,
                                                               const std::vector<DynamicChannelMapping>& map,
                                                               std::vector<float*>& channels)
{
    ostrel_vst3::setUpInputChannelsInPlace (data, vstInputs, scratchBuffer, map, channels);
}

template <>
inline void ClientBufferMapperData<double>::setUpInputChannels (Steinberg::Vst::ProcessData& data, size_t vstInputs,
                                                                ScratchBuffer<double>& scratchBuffer,
                                                                const std::vector<DynamicChannelMapping>& map,
                                                                std::vector<double*>& channels)
{
    ostrel_vst3::setUpInputChannelsInPlace (data, vstInputs, scratchBuffer, map, channels);
}
} // namespace juce
