#pragma once

// What the product benchmarks share: a programme-like stereo input and the
// loop that drives a product through the DSP host one block at a time, so
// that both products' figures come from the same signal and the same
// measurement and can be compared.

#include "dsp/buffers/MRVAudioBuffer.h"
#include "dsp/host/MRVPublicDSP.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace HostedProductBench
{

inline constexpr unsigned kBlock = 512;
inline constexpr double kRate = 48000.0;
inline constexpr unsigned kBlocks = 32; // distinct input blocks, cycled

// Two tones and noise whose level steps between −30 and −3 dBFS every
// 120 ms, so compressors and limiters attack and release throughout;
// kBlocks blocks, stereo, seeded.
std::unique_ptr<MRVAudioBuffer<float>> programme();

// Runs `warmupBlocks` blocks of kBlock frames' worth (past every start-up
// fade), then one block of `block` frames per iteration (the host must be
// built for at least that), and reports the "ns_per_frame" counter.
void run (benchmark::State& state, MRVPublicDSP& host, unsigned warmupBlocks, unsigned block = kBlock);

} // namespace HostedProductBench
