#pragma once

// Driving the soft-clip product's DSP in tests, directly (the block protocol
// the DSP host follows: parameters, beginBlock, process, processHostRate,
// endBlock) or through the DSP host.

#include "products/0067/dsp/MRV0067HostedProduct.h"
#include "dsp/host/MRVPublicDSP.h"
#include "products/0067/dsp/MRV0067DSP.h"
#include "products/0067/dsp/MRV0067ParameterIndex.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <random>
#include <thread>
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

inline QWChannelSet layoutFor (unsigned channels)
{
    switch (channels)
    {
        case 0: return QWChannelSet::none;
        case 1: return QWChannelSet::mono;
        case 2: return QWChannelSet::stereo;
        default: return QWChannelSet::stereo; // the DSP reads only the counts
    }
}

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

// --- Through the DSP host ---------------------------------------------------------------

struct HostConfig
{
    double rate = 48000.0;
    unsigned block = 512;
    unsigned inputs = 2;
    unsigned outputs = 2;
    bool hq = false;
};

inline std::unique_ptr<MRVPublicDSP> makeHost (const HostConfig& c, const std::vector<int>& channelTypes = {})
{
    auto host = std::make_unique<MRVPublicDSP> (mrv0067HostedProduct(), c.block, c.rate, c.inputs, c.outputs, 0u,
                                                layoutFor (c.inputs), layoutFor (c.outputs), QWChannelSet::none, c.hq);
    host->setChannelTypes (channelTypes.empty() ? std::vector<int> (c.outputs, 0) : channelTypes);
    // What the plug-in does first: every parameter's value, HQ Mode included.
    host->setParameter (P::kHQMode, c.hq ? 1.0f : 0.0f, false);
    host->reset();
    return host;
}

// Runs x (every input channel the same) through the host in blocks;
// returns every output channel. before(offset) runs ahead of each block.
inline Multi render (MRVPublicDSP& host, const std::vector<double>& x, unsigned block,
                     const std::function<void (std::size_t)>& before = {})
{
    MRVAudioBuffer<float> in (host.getInputChannels(), block);
    MRVAudioBuffer<float> out (host.getOutputChannels(), block);
    MRVAudioBuffer<float> sidechain (1, block);
    Multi y (host.getOutputChannels());
    for (std::size_t offset = 0; offset < x.size(); offset += block)
    {
        const auto n = (unsigned) std::min<std::size_t> (block, x.size() - offset);
        if (before) before (offset);
        for (unsigned c = 0; c < in.getNumChannels(); ++c)
            for (unsigned i = 0; i < n; ++i)
                in.getChannel (c)[i] = (float) x[offset + i];
        host.processBlock (in, out, sidechain, n, false);
        for (unsigned c = 0; c < out.getNumChannels(); ++c)
            y[c].insert (y[c].end(), out.getChannel (c), out.getChannel (c) + n);
    }
    return y;
}

// Processes silent blocks until done() holds (the work thread runs
// meanwhile), for some seconds at most.
inline bool processUntil (MRVPublicDSP& host, const std::function<bool()>& done)
{
    const std::vector<double> x (64, 0.0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);
    while (! done() && std::chrono::steady_clock::now() < deadline)
    {
        render (host, x, 64);
        std::this_thread::sleep_for (std::chrono::microseconds (200));
    }
    return done();
}

} // namespace softclip_rig
