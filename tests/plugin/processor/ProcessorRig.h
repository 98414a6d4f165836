#pragma once

// A processor of the compressor's parameter table whose product DSP only
// records what the DSP host hands it: per process() call the frame count,
// the transport, and the values and edge flags of a few parameters. The
// recording DSP copies its input to its output, so the audio path through
// the processor can be checked sample by sample.
//
// The preset roots point into a fresh folder: no file of the machine is read.

#include "dsp/productbase/MRVHostedProduct.h"
#include "dsp/productbase/MRVAbstractDSP.h"
#include "plugin/QWKAudioProcessor.h"
#include "products/0066/dsp/MRV0066HostedProduct.h"
#include "products/0066/plugin/MRV0066Product.h"
#include "tests/presets/PresetFolderSandbox.h"

#include <memory>
#include <string>
#include <vector>

namespace processor_test
{

struct Seen
{
    unsigned frames = 0;
    float value[57] {};
    bool rose[57] {};
    bool fell[57] {};
    double time = 0.0;
    double position = 0.0;
    double tempo = 0.0;
    int frameRate = 0;
};

struct Recorder
{
    Recorder() { seen.reserve (4096); }
    std::vector<Seen> seen;
};

class RecordingDSP : public MRVAbstractDSP
{
public:
    RecordingDSP (const MRVProductDSPConfig& c, Recorder* recorder)
        : MRVAbstractDSP (c.blockSize, c.sampleRate, c.inputChannels, c.outputChannels, c.sidechainChannels,
                          c.inputLayout, c.outputLayout, c.sidechainLayout, c.oversamplingFactor,
                          MRV0066::product().table.shortInfos.data(), (unsigned) MRV0066::product().table.size(), 1, 1,
                          {}, {}),
          mRecorder (recorder)
    {
        setLatencySamples (0);
    }

    void process (MRVAudioBuffer<float>* input, MRVAudioBuffer<float>* output, MRVAudioBuffer<float>*, unsigned frames,
                  bool) override
    {
        output->copyFrom (*input, frames);
        Seen s;
        s.frames = frames;
        for (unsigned i = 0; i < 57; ++i)
        {
            const auto& state = getParameterState (i);
            s.value[i] = state.value;
            s.rose[i] = state.rose;
            s.fell[i] = state.fell;
        }
        s.time = getTimeInSeconds();
        s.position = getPosition();
        s.tempo = getTempo();
        s.frameRate = getFrameRate();
        mRecorder->seen.push_back (s);
    }

private:
    Recorder* mRecorder;
};

class ProcessorRig
{
public:
    ProcessorRig()
    {
        const auto& base = MRV0066::product();
        Recorder* r = &recorder;
        product = std::make_unique<juce::QWKProduct> (juce::QWKProduct {
            base.table, base.name, base.alternateNames, base.version, base.hqModeIndex, base.presets, [r] {
                auto hosted = mrv0066HostedProduct();
                hosted.makeDSP = [r] (const MRVProductDSPConfig& c) -> std::shared_ptr<MRVAbstractDSP> {
                    return std::make_shared<RecordingDSP> (c, r);
                };
                return hosted;
            } });
        processor = std::make_unique<juce::QWKAudioProcessor> (*product);
    }

    void prepare (double rate, int block)
    {
        processor->setRateAndBufferSizeDetails (rate, block);
        processor->prepareToPlay (rate, block);
    }

    juce::QWKAudioProcessor& p() { return *processor; }

    juce::ScopedJuceInitialiser_GUI juceRunning;
    // Members go in reverse order: the processor before the folders.
    preset_test::PresetFolderSandbox folders { "block" };
    Recorder recorder;
    std::unique_ptr<juce::QWKProduct> product;
    std::unique_ptr<juce::QWKAudioProcessor> processor;
};

} // namespace processor_test
