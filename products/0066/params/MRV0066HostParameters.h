#pragma once

// The parameters of the compressor plug-in that the DSP host reads or gates,
// by their index in the product's parameter table.

#include "params/MRVHostParameters.h"

inline const MRVHostParameters kCompressorHostParameters {
    .power = 0,        // Master On/Off
    .inputGain = 55,   // Preprocess Input Gain
    .outputGain = 56,  // Postprocess Output Gain
    .resetMeters = 54, // Reset Meters
    .hq = 53,          // HQ Mode
    .linkGates = {
        { .index = 41, .rule = MRVLinkRule::stereoOnly },  // Comp Link Mode
        { .index = 42, .rule = MRVLinkRule::stereoOnly },  // Comp Link Side Gain
        { .index = 43, .rule = MRVLinkRule::stereoOnly },  // Comp Link Stereo
        { .index = 44, .rule = MRVLinkRule::threeOrMore }, // Comp Link Left/Right
        { .index = 45, .rule = MRVLinkRule::fourOrMore },  // Comp Link Front/Back
        { .index = 46, .rule = MRVLinkRule::notMono },     // Soft Clip Limiter Link
        { .index = 47, .rule = MRVLinkRule::stereoOnly },  // Soft Clip Link Side Gain
        { .index = 48, .rule = MRVLinkRule::withLFE },     // LFE Link Amount
        { .index = 49, .rule = MRVLinkRule::withLFE },     // LFE Link Trim
        { .index = 50, .rule = MRVLinkRule::threeOrMore }, // Center Link Amount
        { .index = 51, .rule = MRVLinkRule::threeOrMore }, // Center Link Trim
    },
};
