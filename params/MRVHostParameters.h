#pragma once

// The roles of the product parameters the DSP host itself reads or gates,
// and the channel layouts a link parameter makes sense for. Each product
// states its own table (products/<id>/params/MRV<id>HostParameters.h); the
// host is the same code for both.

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
