#pragma once

// A compressor stage as its DSP drives it: the product's parameters at their
// defaults, all flagged as changed for the first block; a reset right after
// construction (so first targets are taken at once, as when the DSP host
// builds a DSP); changed flags cleared after every block.

#include "products/0066/dsp/MRV0066Comp.h"
#include "products/0066/dsp/MRV0066ParameterIndex.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace comp_rig
{

// The defaults of the parameters the stage reads (the product table).
inline std::vector<MRVParameterState> defaultParameters()
{
    std::vector<MRVParameterState> p (MRV0066Param::kParameterCount);
    const std::pair<unsigned, float> defaults[] = {
        { 0, 1 },    { 1, 3 },   { 3, 0 },  { 4, 0 },  { 5, 0 },    { 7, 50 }, { 8, 250 },  { 9, 0 },
        { 10, 100 }, { 11, 1 },  { 28, 1 }, { 29, 0 }, { 30, 125 }, { 31, 0 }, { 32, 0 },   { 33, 4000 },
        { 34, 0 },   { 35, 0 },  { 36, 0 }, { 37, 0 }, { 38, 0 },   { 39, 0 }, { 40, 100 }, { 41, 0 },
        { 42, 0 },   { 43, 50 }, { 44, 0 }, { 45, 0 }, { 48, 0 },   { 49, 0 }, { 50, 0 },   { 51, 0 },
    };
    for (const auto& [index, value] : defaults)
        p[index].value = p[index].previous = value;
    for (auto& s : p)
        s.changed = true;
    return p;
}

class Rig
{
public:
    Rig (double rate, unsigned block, unsigned channels, unsigned factor = 0)
        : setup { block, rate, std::make_shared<MRVResetter>(), channels }, params (defaultParameters()),
          comp (std::make_unique<MRV0066Comp> (setup, factor, &params)), main (channels, block),
          sidechain (channels, block)
    {
        setup.resetter->resetAll();
    }

    void set (unsigned index, float value)
    {
        if (params[index].value == value) return;
        params[index].previous = params[index].value;
        params[index].value = value;
        params[index].changed = true;
    }

    // Processes n frames of main in place; returns the reported reduction.
    float process (unsigned n)
    {
        float gr = 1.0f;
        comp->process (main, sidechain, sidechainPresent, n, &gr);
        for (auto& s : params)
            s.changed = false;
        return gr;
    }

    // Runs `total` frames in blocks cycling through `blocks`: fill(frame,
    // channel) gives the input, each processed block is handed to `after`
    // (first frame, frames).
    void run (std::size_t total, const std::function<double (std::size_t, unsigned)>& fill,
              const std::function<void (std::size_t, unsigned)>& after, std::vector<unsigned> blocks = {})
    {
        if (blocks.empty()) blocks = { setup.blockSize };
        std::size_t pos = 0;
        for (std::size_t b = 0; pos < total; ++b)
        {
            const unsigned n = (unsigned) std::min<std::size_t> (blocks[b % blocks.size()], total - pos);
            for (unsigned c = 0; c < main.getNumChannels(); ++c)
                for (unsigned i = 0; i < n; ++i)
                    main.getChannel (c)[i] = fill (pos + i, c);
            process (n);
            if (after) after (pos, n);
            pos += n;
        }
    }

    MRVAudioSetup setup;
    std::vector<MRVParameterState> params;
    std::unique_ptr<MRV0066Comp> comp;
    MRVAudioBuffer<double> main;
    MRVAudioBuffer<float> sidechain;
    bool sidechainPresent = false;
};

} // namespace comp_rig
