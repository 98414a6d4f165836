#pragma once

// Small product DSPs for driving the DSP host, built the way the real
// products are: the nine-argument constructor with the oversampling factor,
// the own latency set once while being built (with the latency sanitizer
// when oversampled and odd), reset() by the host right after construction.
//
// DelayProduct copies its input to its output (by the channel rule), delays
// it by a known number of samples at its own rate and scales it by a fixed
// gain, so every host behaviour can be measured on its output. A Probe shared
// by the factory records builds and destructions across threads and can make
// builds slow or throw.

#include "dsp/productbase/MRVAbstractDSP.h"
#include "dsp/delay/MRVDelay.h"
#include "dsp/delay/MRVLatencySanitizer.h"
#include "dsp/productbase/MRVHostedProduct.h"
#include "products/0066/params/MRV0066HostParameters.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace host_test
{

// As many parameters as the compressor product, so both products' host
// tables fit. Every default is 0 except Master On/Off, which starts on.
constexpr unsigned kParameterCount = 57;

inline const std::array<ParameterShortInfo, kParameterCount>& parameterTable()
{
    static const auto table = [] {
        std::array<ParameterShortInfo, kParameterCount> t {};
        for (unsigned i = 0; i < kParameterCount; ++i)
        {
            t[i].index = (std::int32_t) i;
            t[i].minValue = -100.0f;
            t[i].maxValue = 100.0f;
        }
        t[0].defaultValue = 1.0f;
        return t;
    }();
    return table;
}

struct Probe
{
    std::atomic<int> built { 0 };
    std::atomic<int> destroyed { 0 };
    // The next this many builds throw std::bad_alloc.
    std::atomic<int> failBuilds { 0 };
    // Each build first sleeps this long.
    std::atomic<int> buildMilliseconds { 0 };
    // Each destruction first sleeps this long (a slow clean-up).
    std::atomic<int> destroyMilliseconds { 0 };

    std::mutex mutex;
    std::vector<std::thread::id> destroyedOn;

    std::vector<std::thread::id> destructionThreads()
    {
        std::lock_guard lock (mutex);
        return destroyedOn;
    }
};

struct DelayOptions
{
    unsigned latency = 0;            // host-rate DSP, host samples
    unsigned oversampledLatency = 0; // oversampled DSP, samples at twice the rate, before sanitising
    float gain = 1.0f;
};

class DelayProduct : public MRVAbstractDSP
{
public:
    DelayProduct (unsigned blockSize, double sampleRate, unsigned inputChannels, unsigned outputChannels,
                  unsigned sidechainChannels, QWChannelSet inputLayout, QWChannelSet outputLayout,
                  QWChannelSet sidechainLayout, unsigned oversamplingFactor, const DelayOptions& options = {},
                  std::shared_ptr<Probe> probe = {})
        : MRVAbstractDSP (blockSize, sampleRate, inputChannels, outputChannels, sidechainChannels, inputLayout,
                          outputLayout, sidechainLayout, oversamplingFactor, parameterTable().data(), kParameterCount,
                          1, 1, {}, {}),
          mGain (options.gain), mDelaySamples (oversamplingFactor != 0 ? options.oversampledLatency : options.latency),
          mProbe (std::move (probe))
    {
        if (mDelaySamples > 0)
        {
            mDelay = std::make_unique<MRVDelay<float>>();
            mDelay->setup ({ .blockSize = blockSize, .channelCount = outputChannels }, mDelaySamples);
        }
        unsigned latency = mDelaySamples;
        if (const unsigned extra = MRVLatencySanitizer<float>::extraDelayFor (oversamplingFactor, latency); extra > 0)
        {
            installLatencySanitizer (
                std::make_unique<MRVLatencySanitizer<float>> (generalSetup(), oversamplingFactor, latency));
            latency += extra;
        }
        setLatencySamples (latency);
        if (mProbe) ++mProbe->built;
    }

    ~DelayProduct() override
    {
        if (! mProbe) return;
        if (const int ms = mProbe->destroyMilliseconds.load(); ms > 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (ms));
        std::lock_guard lock (mProbe->mutex);
        mProbe->destroyedOn.push_back (std::this_thread::get_id());
        ++mProbe->destroyed;
    }

    void process (MRVAudioBuffer<float>* input, MRVAudioBuffer<float>* output, MRVAudioBuffer<float>* sidechain,
                  unsigned frames, bool sidechainPresent) override
    {
        ++blocks;
        lastFrames = frames;
        sidechainGiven = sidechain != nullptr;
        sidechainFlag = sidechainPresent;
        sidechainPeak = 0.0f;
        if (sidechain != nullptr)
            for (unsigned c = 0; c < sidechain->getNumChannels(); ++c)
                for (unsigned i = 0; i < frames; ++i)
                    sidechainPeak = std::max (sidechainPeak, std::abs (sidechain->getChannel (c)[i]));

        output->copyFrom (*input, frames);
        if (mDelay)
        {
            mDelay->write (*output, frames);
            mDelay->read (mDelaySamples, *output, frames);
        }
        if (mGain != 1.0f)
            for (unsigned c = 0; c < output->getNumChannels(); ++c)
                for (unsigned i = 0; i < frames; ++i)
                    output->getChannel (c)[i] *= mGain;
    }

    void reset() override
    {
        if (mDelay) mDelay->clear();
        MRVAbstractDSP::reset();
    }

    void resetMeters() override { ++resetMetersCalls; }
    void channelTypesChanged() override { ++channelTypesChangedCalls; }

    int blocks = 0;
    unsigned lastFrames = 0;
    bool sidechainGiven = false;
    bool sidechainFlag = false;
    float sidechainPeak = 0.0f;
    int resetMetersCalls = 0;
    int channelTypesChangedCalls = 0;

private:
    float mGain;
    unsigned mDelaySamples;
    std::unique_ptr<MRVDelay<float>> mDelay;
    std::shared_ptr<Probe> mProbe;
};

inline MRVHostedProduct delayProduct (const DelayOptions& options = {}, std::shared_ptr<Probe> probe = {},
                                      const MRVHostParameters& parameters = kCompressorHostParameters)
{
    return { [options, probe] (const MRVProductDSPConfig& c) -> std::shared_ptr<MRVAbstractDSP> {
                if (probe)
                {
                    if (const int ms = probe->buildMilliseconds.load(); ms > 0)
                        std::this_thread::sleep_for (std::chrono::milliseconds (ms));
                    int left = probe->failBuilds.load();
                    while (left > 0 && ! probe->failBuilds.compare_exchange_weak (left, left - 1))
                    {}
                    if (left > 0) throw std::bad_alloc();
                }
                return std::make_shared<DelayProduct> (c.blockSize, c.sampleRate, c.inputChannels, c.outputChannels,
                                                       c.sidechainChannels, c.inputLayout, c.outputLayout,
                                                       c.sidechainLayout, c.oversamplingFactor, options, probe);
            },
             parameters };
}

inline DelayProduct& activeProduct (MRVAbstractDSP& dsp) { return static_cast<DelayProduct&> (dsp); }

} // namespace host_test
