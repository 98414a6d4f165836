#pragma once

// Driving the compressor plug-in's product DSP the way the DSP host does:
// built for a host's configuration (the DSP host's own, tests/dsp/host/
// HostRig.h), handed its channel types and reset; then per block the
// parameter values, beginBlock, process, processHostRate and endBlock. And a
// fake editor that subscribes to every meter key with the elements the
// editor makes, and records what it is handed.

#include "dsp/meters/MeterMessaging.h"
#include "products/0066/dsp/MRV0066DSP.h"
#include "products/0066/dsp/MRV0066Meters.h"
#include "tests/dsp/host/HostRig.h"

#include <algorithm>
#include <array>
#include <memory>
#include <random>
#include <vector>

namespace dsp_rig
{

using host_test::HostConfig;

// The configuration these tests run at unless they say otherwise: blocks of
// 512 frames at 48 kHz, stereo, no sidechain, HQ Mode off.
inline constexpr HostConfig kDefaultConfig { .blockSize = 512, .sampleRate = 48000.0 };

// The DSP as the DSP host builds it for a host configuration: with HQ Mode
// at twice the host's block size and rate, oversampling factor 2. Channel
// types: none given, left/right for stereo, else nothing.
inline std::unique_ptr<MRV0066DSP> makeDSP (const HostConfig& c, const std::vector<int>& channelTypes = {})
{
    const unsigned f = c.hq ? 2 : 1;
    auto dsp =
        std::make_unique<MRV0066DSP> (f * c.blockSize, f * c.sampleRate, c.inputs, c.outputs, c.sidechains,
                                      QWChannelSet::none, QWChannelSet::none, QWChannelSet::none, c.hq ? 2u : 0u);
    dsp->reset();
    if (! channelTypes.empty())
        dsp->setChannelTypes (channelTypes);
    else if (c.outputs == 2)
        dsp->setChannelTypes ({ 1, 2 });
    return dsp;
}

class Rig
{
public:
    explicit Rig (const HostConfig& c = kDefaultConfig, const std::vector<int>& channelTypes = {})
        : config (c), dspBlock (c.hq ? 2 * c.blockSize : c.blockSize), dsp (makeDSP (c, channelTypes)),
          in (c.inputs, dspBlock), out (c.outputs, dspBlock), sidechain (std::max (1u, c.sidechains), dspBlock)
    {}

    void set (unsigned index, float value) { dsp->setParameter (index, value, false); }

    // One block of n frames of `in` into `out`.
    void block (unsigned n)
    {
        dsp->beginBlock();
        dsp->process (&in, &out, config.sidechains > 0 ? &sidechain : nullptr, n, false);
        dsp->processHostRate (&out, n);
        dsp->endBlock();
    }

    // Runs x (one channel, fed to every input channel) through in blocks and
    // returns every output channel.
    std::vector<std::vector<float>> run (const std::vector<float>& x)
    {
        std::vector<std::vector<float>> y (out.getNumChannels());
        for (std::size_t offset = 0; offset < x.size(); offset += dspBlock)
        {
            const auto n = (unsigned) std::min<std::size_t> (dspBlock, x.size() - offset);
            for (unsigned c = 0; c < in.getNumChannels(); ++c)
                std::copy_n (x.begin() + (std::ptrdiff_t) offset, n, in.getChannel (c));
            block (n);
            for (unsigned c = 0; c < out.getNumChannels(); ++c)
                y[c].insert (y[c].end(), out.getChannel (c), out.getChannel (c) + n);
        }
        return y;
    }

    HostConfig config;
    unsigned dspBlock; // twice the host's in HQ Mode
    std::unique_ptr<MRV0066DSP> dsp;
    MRVAudioBuffer<float> in, out, sidechain;
};

// The editor's side of the meter registry: one subscription per key the
// product writes, elements sized as the editor sizes them, and per key the
// number of elements delivered and the last one's contents.
struct FakeEditor
{
    struct Received
    {
        unsigned count = 0;
        std::vector<std::vector<float>> channels; // blocks
        std::vector<float> values;                // points and arrays
    };

    FakeEditor (MeterMessaging& messaging, unsigned channels, unsigned block, unsigned pointsPerBlock)
        : registry (messaging)
    {
        registry.unsubscribeAll();
        for (unsigned id : { 0u, 2u, 5u })
            registry.subscribe<SharedMeterTypes::DataPoint<float>> (id, [this, id] (const MeterData& d) {
                auto& r = received[id][0];
                ++r.count;
                r.values = { static_cast<const SharedMeterTypes::DataPoint<float>&> (d).value };
            });
        const std::pair<unsigned, unsigned> arrays[] = { { 4, 0 }, { 7, 1 }, { 8, 0 } };
        for (const auto& [id, sub] : arrays)
        {
            const unsigned length = id == 8 ? 12 : 2;
            registry.subscribe<SharedMeterTypes::DataArray<float>> (
                id, sub,
                [this, id, sub] (const MeterData& d) {
                    const auto& a = static_cast<const SharedMeterTypes::DataArray<float>&> (d);
                    auto& r = received[id][sub];
                    ++r.count;
                    r.values.assign (a.values.get(), a.values.get() + a.count);
                },
                length);
        }
        registry.subscribe<SharedMeterTypes::MRVAudioBufferMeter<double>> (
            3,
            [this] (const MeterData& d) {
                take (3, static_cast<const SharedMeterTypes::MRVAudioBufferMeter<double>&> (d));
            },
            channels, block);
        for (unsigned id : { 6u, 9u })
            registry.subscribe<SharedMeterTypes::MRVAudioBufferMeter<float>> (
                id,
                [this, id] (const MeterData& d) {
                    take (id, static_cast<const SharedMeterTypes::MRVAudioBufferMeter<float>&> (d));
                },
                channels, block);
        registry.subscribe<SharedMeterTypes::MRVAudioBufferMeter<float>> (
            7,
            [this] (const MeterData& d) {
                take (7, static_cast<const SharedMeterTypes::MRVAudioBufferMeter<float>&> (d));
            },
            2, pointsPerBlock);
        registry.resume();
    }

    template <typename T>
    void take (unsigned id, const SharedMeterTypes::MRVAudioBufferMeter<T>& m)
    {
        auto& r = received[id][0];
        ++r.count;
        r.channels.clear();
        for (unsigned c = 0; c < m.buffer->getNumChannels(); ++c)
            r.channels.emplace_back (m.buffer->getChannel (c), m.buffer->getChannel (c) + m.frames);
    }

    void deliver() { registry.deliverToSubscribers(); }

    unsigned total() const
    {
        unsigned t = 0;
        for (const auto& id : received)
            for (const auto& r : id)
                t += r.count;
        return t;
    }

    MeterMessaging& registry;
    std::array<std::array<Received, 2>, MRV0066DSP::kMeterIdCount> received {};
};

// Gaussian noise of the given standard deviation, the same for a seed.
inline std::vector<float> noise (std::size_t length, float level, unsigned seed)
{
    std::mt19937 rng (seed);
    std::normal_distribution<float> d (0.0f, level);
    std::vector<float> x (length);
    for (auto& v : x)
        v = d (rng);
    return x;
}

} // namespace dsp_rig
