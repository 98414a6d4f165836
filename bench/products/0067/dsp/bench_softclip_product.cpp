// The soft-clip product's DSP through the DSP host, stereo, 48 kHz, block
// 512, in ns per stereo frame (the "ns_per_frame" counter): everything the
// host runs per block (gains, bypass, in HQ Mode its 2× converters) and the
// whole chain.
//   SoftClipProduct/hq:<hq>/engaged:<engaged>/block:<frames>, block 512 or
//   32 (the host built for that block size):
//     hq 0: at the host rate; 1: HQ Mode (the DSP at 96 kHz, the clip gain
//           at 16 × 96 kHz, the limiter's true-peak pass at 8 ×);
//     engaged 0: the defaults (Chino, drive 100 %, flat emphasis, limiter
//           and host-rate brickwall on); 1: every stage at work (emphasis
//           ladders with resonance and slope, a 6 dB tilt, trim, Melbourn
//           with its gain band, drive 170 % so the drive curve equaliser
//           tilts, the saturation slew at 150 %, mix 80 %).
// The host's own share is what build/bench/dsp/bench_host gives around a
// product that only copies.
#include "products/0067/dsp/MRV0067HostedProduct.h"
#include "bench/support/HostedProductBench.h"
#include "dsp/host/MRVPublicDSP.h"
#include "products/0067/dsp/MRV0067ParameterIndex.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace
{

using namespace MRV0067Param;
using namespace HostedProductBench;

void SoftClipProduct (benchmark::State& state)
{
    const bool hq = state.range (0) != 0;
    const bool engaged = state.range (1) != 0;
    const auto block = (unsigned) state.range (2);
    MRVPublicDSP host (mrv0067HostedProduct(), block, kRate, 2, 2, 0, QWChannelSet::stereo, QWChannelSet::stereo,
                       QWChannelSet::none, hq);
    host.setChannelTypes ({ 1, 2 });
    host.setParameter (kHQMode, hq ? 1.0f : 0.0f, false);
    if (engaged)
    {
        const std::pair<unsigned, float> settings[] = {
            { kEmphasisTilt, 6 },       { kEmphasisFreqLow, 200 },   { kEmphasisResonanceLow, 6 },
            { kEmphasisSlopeLow, -50 }, { kEmphasisFreqHigh, 6000 }, { kEmphasisResonanceHigh, 3 },
            { kEmphasisSlopeHigh, 40 }, { kEmphasisTrim, 3 },        { kSoftClipMode, 3 },
            { kSoftClipDrive, 170 },    { kSatSlew, 150 },           { kSoftClipMix, 80 },
        };
        for (const auto& [index, value] : settings)
            host.setParameter (index, value, false);
    }
    host.reset();
    run (state, host, 2 * kBlocks, block);
    state.SetLabel (std::string (hq ? "HQ on" : "HQ off") + (engaged ? ", engaged" : ", defaults")
                    + ", block " + std::to_string (block));
}

BENCHMARK (SoftClipProduct)
    ->ArgNames ({ "hq", "engaged", "block" })
    ->ArgsProduct ({ { 0, 1 }, { 0, 1 }, { (long) kBlock, 32 } });

} // namespace
