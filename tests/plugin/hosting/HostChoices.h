#pragma once

// Every parameter of our plug-ins whose values are named choices, with the
// names in value order, as the products' tables write them (a value the
// editor leaves out in brackets). A host stores value i of n as the
// normalised value i / (n - 1).

#include "tests/plugin/hosting/BuiltPlugins.h"

#include <string>
#include <vector>

namespace hosting_test
{

struct HostChoice
{
    const char* name;
    std::vector<std::string> labels;
    bool automatable; // a VST3 host is told whether it may automate it
};

// The soft-clip section's, the same in both products.
inline std::vector<HostChoice> withSoftClipChoices (std::vector<HostChoice> own)
{
    const std::vector<HostChoice> softClip {
        { "Soft Clip Mode", { "Chino", "Rødovre", "Detroit", "Melbourn" }, true },
        { "Soft Clip Readout",
          { "LMTR GR", "LUFS (LT)", "LRA", "(Reserved 1)", "(Reserved 2)", "(Reserved 3)", "(Reserved 4)",
            "(Reserved 5)", "(Reserved 6)", "(Reserved 7)", "(Reserved 8)", "(Reserved 9)" },
          true },
        { "Soft Clip Limiter Brickwall", { "Follows Mix", "Brickwall" }, true },
        { "Soft Clip Gain Comp", { "Auto", "Manual" }, true },
        { "Soft Clip Limiter Link", { "Off", "Hybrid", "Full" }, true },
        { "HQ Mode", { "Off", "On" }, true },
    };
    own.insert (own.end(), softClip.begin(), softClip.end());
    return own;
}

inline const std::vector<HostChoice> compressorChoices = withSoftClipChoices ({
    { "GR Meter Range", { "10 dB", "15 dB", "25 dB" }, false },
    { "VU Meter Mode", { "LMTR", "DRIVE", "OUT", "COMP" }, true },
    { "Sidechain Scale", { "+-30 dB", "+-15 dB", "+-7.5 dB" }, false },
    { "Sidechain Source", { "internal", "external" }, true },
    { "Comp Link Mode", { "Left/Right", "Mid/Side" }, true },
    { "Adv Page", { "Soft Clip", "Sidechain", "Linking" }, false },
});

inline const std::vector<HostChoice> softClipperChoices = withSoftClipChoices ({
    { "VU Meter Mode", { "LMTR", "DRIVE", "OUT" }, true },
    { "Emphasis Scale", { "+-30 dB", "+-15 dB", "+-7.5 dB" }, false },
    { "Emphasis Source", { "internal", "external" }, true },
    { "Adv Page", { "Emphasis", "Linking" }, false },
});

inline const std::vector<HostChoice>& choicesOf (const BuiltPlugin& plugin)
{
    return std::string (plugin.product) == compressorVST3.product ? compressorChoices : softClipperChoices;
}

} // namespace hosting_test
