#pragma once

// Driving a DSP host in tests: construction with a few defaults, rendering a
// signal block by block, and processing until the work thread has done its
// part of a switch.

#include "dsp/host/MRVPublicDSP.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace host_test
{

struct HostConfig
{
    unsigned blockSize = 64;
    double sampleRate = 44100.0;
    unsigned inputs = 2;
    unsigned outputs = 2;
    unsigned sidechains = 0;
    bool hq = false;
};

inline std::unique_ptr<MRVPublicDSP> makeHost (const MRVHostedProduct& product, const HostConfig& c = {})
{
    return std::make_unique<MRVPublicDSP> (product, c.blockSize, c.sampleRate, c.inputs, c.outputs, c.sidechains,
                                           QWChannelSet::stereo, QWChannelSet::stereo,
                                           c.sidechains > 0 ? QWChannelSet::stereo : QWChannelSet::none, c.hq);
}

// Feeds x to every input channel in blocks of `block` frames and returns every
// output channel. before(offset) runs ahead of each block (parameter changes).
inline std::vector<std::vector<float>> render (MRVPublicDSP& host, const std::vector<float>& x, unsigned block,
                                               const std::function<void (std::size_t)>& before = {})
{
    MRVAudioBuffer<float> in (host.getInputChannels(), block);
    MRVAudioBuffer<float> out (host.getOutputChannels(), block);
    MRVAudioBuffer<float> sidechain (std::max (1u, host.getSidechainChannels()), block);
    std::vector<std::vector<float>> y (host.getOutputChannels());
    for (std::size_t offset = 0; offset < x.size(); offset += block)
    {
        const auto n = (unsigned) std::min<std::size_t> (block, x.size() - offset);
        if (before) before (offset);
        for (unsigned c = 0; c < in.getNumChannels(); ++c)
            std::copy_n (x.begin() + (std::ptrdiff_t) offset, n, in.getChannel (c));
        host.processBlock (in, out, sidechain, n, false);
        for (unsigned c = 0; c < out.getNumChannels(); ++c)
            y[c].insert (y[c].end(), out.getChannel (c), out.getChannel (c) + n);
    }
    return y;
}

// Processes blocks of `level` until done() holds (the work thread runs
// meanwhile), for a few seconds at most. Returns done().
inline bool processUntil (MRVPublicDSP& host, const std::function<bool()>& done, float level = 0.0f)
{
    const std::vector<float> x (64, level);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);
    while (! done() && std::chrono::steady_clock::now() < deadline)
    {
        render (host, x, 64);
        std::this_thread::sleep_for (std::chrono::microseconds (200));
    }
    return done();
}

inline bool processUntilIdle (MRVPublicDSP& host)
{
    return processUntil (host, [&] { return ! host.isSwitching(); });
}

} // namespace host_test
