#pragma once

// What the DSP host needs to know about the product it runs: how to build
// the product DSP, and which of the product's parameters the host itself
// reacts to. The host is the same code for both plug-ins; each product hands
// it one MRVHostedProduct.

#include "dsp/base/MRVAbstractDSP.h"
#include "params/QWChannelSet.h"

#include <functional>
#include <memory>
#include <vector>

// Channel layouts a link parameter makes sense for. "n = c" means that the
// input and the output channel counts both equal c.
enum class MRVLinkRule
{
    stereoOnly,  // n = 2
    notMono,     // not n = 1 (differing counts keep the value)
    threeOrMore, // n = c for some c in 3 … 16
    fourOrMore,  // n = c for some c in 4 … 16
    withLFE,     // n = c for some c in {6, 7, 8, 10, 12, 14, 16}
};

// True when a link parameter of this rule keeps its value for these counts.
constexpr bool linkRuleHolds (MRVLinkRule rule, unsigned inputChannels, unsigned outputChannels)
{
    const bool same = inputChannels == outputChannels;
    const unsigned n = inputChannels;
    switch (rule)
    {
        case MRVLinkRule::stereoOnly: return same && n == 2;
        case MRVLinkRule::notMono: return ! (same && n == 1);
        case MRVLinkRule::threeOrMore: return same && n >= 3 && n <= 16;
        case MRVLinkRule::fourOrMore: return same && n >= 4 && n <= 16;
        case MRVLinkRule::withLFE:
            return same && (n == 6 || n == 7 || n == 8 || n == 10 || n == 12 || n == 14 || n == 16);
    }
    return false;
}

struct MRVLinkGate
{
    unsigned index;
    MRVLinkRule rule;
};

// The product parameters the host reads or gates.
struct MRVHostParameters
{
    unsigned power;       // Master On/Off
    unsigned inputGain;   // Preprocess Input Gain, dB
    unsigned outputGain;  // Postprocess Output Gain, dB
    unsigned resetMeters; // Reset Meters: acts on its rising edge
    unsigned hq;          // HQ Mode: 1 runs the product at twice the rate
    std::vector<MRVLinkGate> linkGates;
};

// The compressor plug-in's table.
inline const MRVHostParameters kCompressorHostParameters {
    0,
    55,
    56,
    54,
    53,
    {
        { 41, MRVLinkRule::stereoOnly },  // Comp Link Mode
        { 42, MRVLinkRule::stereoOnly },  // Comp Link Side Gain
        { 43, MRVLinkRule::stereoOnly },  // Comp Link Stereo
        { 44, MRVLinkRule::threeOrMore }, // Comp Link Left/Right
        { 45, MRVLinkRule::fourOrMore },  // Comp Link Front/Back
        { 46, MRVLinkRule::notMono },     // Soft Clip Limiter Link
        { 47, MRVLinkRule::stereoOnly },  // Soft Clip Link Side Gain
        { 48, MRVLinkRule::withLFE },     // LFE Link Amount
        { 49, MRVLinkRule::withLFE },     // LFE Link Trim
        { 50, MRVLinkRule::threeOrMore }, // Center Link Amount
        { 51, MRVLinkRule::threeOrMore }, // Center Link Trim
    },
};

// The soft-clip plug-in's table.
inline const MRVHostParameters kSoftClipHostParameters {
    0,
    38,
    39,
    37,
    36,
    {
        { 29, MRVLinkRule::notMono },     // Soft Clip Limiter Link
        { 30, MRVLinkRule::stereoOnly },  // Soft Clip Link Side Gain
        { 31, MRVLinkRule::withLFE },     // LFE Link Amount
        { 32, MRVLinkRule::withLFE },     // LFE Link Trim
        { 33, MRVLinkRule::threeOrMore }, // Center Link Amount
        { 34, MRVLinkRule::threeOrMore }, // Center Link Trim
    },
};

// The run configuration of one product DSP, as its constructor takes it.
// factor is 0 for the host-rate DSP and 2 for the oversampled one, whose
// block size and rate are then twice the host's.
struct MRVProductDSPConfig
{
    unsigned blockSize;
    double sampleRate;
    unsigned inputChannels;
    unsigned outputChannels;
    unsigned sidechainChannels;
    QWChannelSet inputLayout;
    QWChannelSet outputLayout;
    QWChannelSet sidechainLayout;
    unsigned oversamplingFactor;
};

struct MRVHostedProduct
{
    // Builds a product DSP; fails only by throwing. Called on the thread
    // that constructs the host and on the host's work thread.
    std::function<std::shared_ptr<MRVAbstractDSP> (const MRVProductDSPConfig&)> makeDSP;
    MRVHostParameters parameters;
};

// The usual factory: the product's constructor with the nine configuration
// arguments.
template <typename ProductDSP>
MRVHostedProduct makeHostedProduct (const MRVHostParameters& parameters)
{
    return { [] (const MRVProductDSPConfig& c) -> std::shared_ptr<MRVAbstractDSP> {
                return std::make_shared<ProductDSP> (c.blockSize, c.sampleRate, c.inputChannels, c.outputChannels,
                                                     c.sidechainChannels, c.inputLayout, c.outputLayout,
                                                     c.sidechainLayout, c.oversamplingFactor);
            },
             parameters };
}
