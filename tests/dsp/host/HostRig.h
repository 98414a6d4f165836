#pragma once

// Driving a DSP host in tests: construction with a few defaults (or as the
// plug-in prepares it), rendering a signal block by block, and processing
// until a switch has run its course.

#include "dsp/host/MRVPublicDSP.h"
#include "tests/support/Blocks.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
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

// The layout a host gives a bus of that many channels (the DSPs read only
// the counts).
inline QWChannelSet layoutFor (unsigned channels)
{
    switch (channels)
    {
        case 0: return QWChannelSet::none;
        case 1: return QWChannelSet::mono;
        case 6: return QWChannelSet::surround5_1;
        default: return QWChannelSet::stereo;
    }
}

inline std::unique_ptr<MRVPublicDSP> makeHost (const MRVHostedProduct& product, const HostConfig& c = {})
{
    return std::make_unique<MRVPublicDSP> (product, c.blockSize, c.sampleRate, c.inputs, c.outputs, c.sidechains,
                                           layoutFor (c.inputs), layoutFor (c.outputs), layoutFor (c.sidechains), c.hq);
}

// A host as the plug-in prepares one: the channel types given (none given:
// type 0 for every output), every parameter's value in index order (the
// plug-in sends them all; none given: HQ Mode's alone), HQ Mode's from the
// configuration, then a reset.
inline std::unique_ptr<MRVPublicDSP> makePreparedHost (const MRVHostedProduct& product, const HostConfig& c = {},
                                                       const std::vector<int>& channelTypes = {},
                                                       const std::vector<float>& values = {})
{
    auto host = makeHost (product, c);
    host->setChannelTypes (channelTypes.empty() ? std::vector<int> (c.outputs, 0) : channelTypes);
    const unsigned hq = product.parameters.hq;
    const float hqValue = c.hq ? 1.0f : 0.0f;
    if (values.empty()) host->setParameter (hq, hqValue, false);
    for (unsigned p = 0; p < values.size(); ++p)
        host->setParameter (p, p == hq ? hqValue : values[p], false);
    host->reset();
    return host;
}

// Feeds x to every input channel in blocks of `block` frames and returns every
// output channel. before(offset) runs ahead of each block (parameter changes).
template <typename Sample>
std::vector<std::vector<float>> render (MRVPublicDSP& host, const std::vector<Sample>& x, unsigned block,
                                        const std::function<void (std::size_t)>& before = {})
{
    MRVAudioBuffer<float> in (host.getInputChannels(), block);
    MRVAudioBuffer<float> out (host.getOutputChannels(), block);
    MRVAudioBuffer<float> sidechain (std::max (1u, host.getSidechainChannels()), block);
    std::vector<std::vector<float>> y (host.getOutputChannels());
    test_support::forEachBlock (0, x.size(), block, [&] (std::size_t offset, unsigned n) {
        if (before) before (offset);
        for (unsigned c = 0; c < in.getNumChannels(); ++c)
            for (unsigned i = 0; i < n; ++i)
                in.getChannel (c)[i] = (float) x[offset + i];
        host.processBlock (in, out, sidechain, n, false);
        for (unsigned c = 0; c < out.getNumChannels(); ++c)
            y[c].insert (y[c].end(), out.getChannel (c), out.getChannel (c) + n);
    });
    return y;
}

// Processes 64-frame blocks of `level` until done() holds. After each block
// it waits for whatever that block handed to the work thread, so a switch
// advances by the same blocks however slow the machine is: the wait is for
// the events themselves, never for a clock. Gives up after maxBlocks (a
// switch takes a few dozen). Returns done().
inline bool processUntil (MRVPublicDSP& host, const std::function<bool()>& done, float level = 0.0f,
                          int maxBlocks = 10000)
{
    const std::vector<float> x (64, level);
    for (int block = 0; block < maxBlocks && ! done(); ++block)
    {
        render (host, x, 64);
        host.waitForWorkThread();
    }
    return done();
}

inline bool processUntilIdle (MRVPublicDSP& host)
{
    return processUntil (host, [&] { return ! host.isSwitching(); });
}

} // namespace host_test
