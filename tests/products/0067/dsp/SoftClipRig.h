#pragma once

// Driving the soft-clip product's DSP in tests directly, by the block
// protocol the DSP host follows: parameters, beginBlock, process,
// processHostRate, endBlock. Through the DSP host: tests/dsp/host/HostRig.h.

#include "products/0067/dsp/MRV0067DSP.h"
#include "products/0067/dsp/MRV0067ParameterIndex.h"
#include "tests/dsp/host/HostRig.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

namespace softclip_rig
{

using Multi = std::vector<std::vector<double>>;
namespace P = MRV0067Param;

struct Config
{
    double rate = 48000.0; // the DSP's own rate
    unsigned block = 512;
    unsigned inputs = 2;
    unsigned outputs = 2;
    unsigned sidechains = 0;
    unsigned factor = 0; // 2: the HQ instance, at twice a host's rate
};

using host_test::layoutFor;

// A DSP as the host builds it: constructed, reset, channel types given.
class Rig
{
public:
    explicit Rig (const Config& c, const std::vector<int>& channelTypes = {})
        : config (c),
          dsp (std::make_unique<MRV0067DSP> (c.block, c.rate, c.inputs, c.outputs, c.sidechains, layoutFor (c.inputs),
                                             layoutFor (c.outputs), layoutFor (c.sidechains), c.factor)),
          in (c.inputs, c.block), out (c.outputs, c.block), side (std::max (1u, c.sidechains), c.block)
    {
        dsp->reset();
        dsp->setChannelTypes (channelTypes.empty() ? std::vector<int> (c.outputs, 0) : channelTypes);
    }

    void set (unsigned index, float value) { dsp->setParameter (index, value, false); }

    // One block of n frames from in into out. hostStage also runs
    // processHostRate on out (only for a DSP at the host rate).
    void block (unsigned n, bool hostStage = true, bool sidechainPresent = false)
    {
        dsp->beginBlock();
        dsp->process (&in, &out, config.sidechains > 0 ? &side : nullptr, n, sidechainPresent);
        if (hostStage) dsp->processHostRate (&out, n);
        dsp->endBlock();
    }

    // Runs x (one vector per input channel) through in blocks of the block
    // size; returns the outputs. before(offset) runs ahead of each block.
    Multi run (const Multi& x, bool hostStage = true, const std::function<void (std::size_t)>& before = {},
               const Multi* sidechain = nullptr)
    {
        const std::size_t total = x[0].size();
        Multi y (config.outputs, std::vector<double> (total, 0.0));
        for (std::size_t offset = 0; offset < total; offset += config.block)
        {
            const auto n = (unsigned) std::min<std::size_t> (config.block, total - offset);
            if (before) before (offset);
            for (unsigned c = 0; c < config.inputs; ++c)
                for (unsigned i = 0; i < n; ++i)
                    in.getChannel (c)[i] = (float) x[std::min<std::size_t> (c, x.size() - 1)][offset + i];
            if (sidechain != nullptr)
                for (unsigned c = 0; c < side.getNumChannels(); ++c)
                    for (unsigned i = 0; i < n; ++i)
                        side.getChannel (c)[i] = (float) (*sidechain)[c][offset + i];
            block (n, hostStage, sidechain != nullptr);
            for (unsigned c = 0; c < config.outputs; ++c)
                for (unsigned i = 0; i < n; ++i)
                    y[c][offset + i] = out.getChannel (c)[i];
        }
        return y;
    }

    Config config;
    std::unique_ptr<MRV0067DSP> dsp;
    MRVAudioBuffer<float> in;
    MRVAudioBuffer<float> out;
    MRVAudioBuffer<float> side;
};

inline std::vector<double> sine (double frequency, double amplitude, double rate, std::size_t length)
{
    std::vector<double> x (length);
    for (std::size_t i = 0; i < length; ++i)
        x[i] = amplitude * std::sin (2.0 * std::numbers::pi * frequency * (double) i / rate);
    return x;
}

inline std::vector<double> noise (double amplitude, std::size_t length, unsigned seed)
{
    std::mt19937 gen (seed);
    std::uniform_real_distribution<double> u (-1.0, 1.0);
    std::vector<double> x (length);
    for (auto& v : x)
        v = amplitude * u (gen);
    return x;
}

} // namespace softclip_rig
