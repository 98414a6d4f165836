// The compressor plug-in's DSP through the DSP host, stereo, 48 kHz, block
// 512, in ns per stereo frame (the "ns_per_frame" counter): everything the
// host runs per block (gains, bypass, in HQ Mode its 2× converters) and the
// whole chain.
//   Product0066/hq:<hq>/engaged:<engaged>/block:<frames>, block 512 or 32
//   (the host built for that block size):
//     hq 0: at the host rate; 1: HQ Mode (the DSP at 96 kHz, the clip gain
//           at 16 × 96 kHz, the limiter's true-peak pass at 8 ×);
//     engaged 0: the defaults (compressor at ratio 3, soft-clip section with
//           drive 100 %, limiter and brickwall on);
//     engaged 1: every section at work: the compressor with a low threshold,
//           the sidechain filter's ladders with resonance and slope and a
//           tilt, a compressor mix of 80 %; the section in its fourth mode
//           with drive 170 % (the drive curve equaliser tilts), the
//           saturation slew at 150 % and mix 80 % (in-section brickwall).
// A stage switched off still computes (it fades by exponents and mixes), so
// the split by stage comes from a profiler: perf record on this benchmark
// (see the README).
#include "products/0066/dsp/MRV0066HostedProduct.h"
#include "bench/support/HostedProductBench.h"
#include "dsp/host/MRVPublicDSP.h"
#include "products/0066/dsp/MRV0066ParameterIndex.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace
{

using namespace MRV0066Param;
using namespace HostedProductBench;

std::unique_ptr<MRVPublicDSP> makeHost (bool hq, unsigned block)
{
    auto host = std::make_unique<MRVPublicDSP> (mrv0066HostedProduct(), block, kRate, 2, 2, 0, QWChannelSet::stereo,
                                                QWChannelSet::stereo, QWChannelSet::none, hq);
    host->setChannelTypes ({ 1, 2 });
    host->setParameter (kHQMode, hq ? 1.0f : 0.0f, false);
    return host;
}

void Product0066 (benchmark::State& state)
{
    const bool hq = state.range (0) != 0;
    const bool engaged = state.range (1) != 0;
    const auto block = (unsigned) state.range (2);
    auto host = makeHost (hq, block);
    if (engaged)
    {
        const std::pair<unsigned, float> settings[] = {
            { kThreshold, -24 },
            { kRatio, 6 },
            { kMasterMix, 80 },
            { kSidechainTilt, 6 },
            { kSidechainFilterOnOff + 2, 200 },  // low cutoff
            { kSidechainFilterOnOff + 3, 6 },    // low resonance
            { kSidechainFilterOnOff + 4, -50 },  // low slope
            { kSidechainFilterOnOff + 5, 6000 }, // high cutoff
            { kSidechainFilterOnOff + 6, 3 },    // high resonance
            { kSidechainFilterOnOff + 7, 40 },   // high slope
            { kSoftClipMode, 3 },
            { kSoftClipDrive, 170 },
            { kSoftClipSatSlew, 150 },
            { kSoftClipMix, 80 },
        };
        for (const auto& [index, value] : settings)
            host->setParameter (index, value, false);
    }
    host->reset();
    run (state, *host, 4 * kBlocks, block);
    state.SetLabel (std::string (hq ? "HQ on" : "HQ off") + (engaged ? ", engaged" : ", defaults")
                    + ", block " + std::to_string (block));
}

BENCHMARK (Product0066)
    ->ArgNames ({ "hq", "engaged", "block" })
    ->ArgsProduct ({ { 0, 1 }, { 0, 1 }, { (long) kBlock, 32 } });

} // namespace
