#pragma once

// The parameters of the soft-clip plug-in that the DSP host reads or gates,
// by their index in the product's parameter table.

#include "params/MRVHostParameters.h"

inline const MRVHostParameters kSoftClipHostParameters {
    .power = 0,        // Master On/Off
    .inputGain = 38,   // Preprocess Input Gain
    .outputGain = 39,  // Postprocess Output Gain
    .resetMeters = 37, // Reset Meters
    .hq = 36,          // HQ Mode
    .linkGates = {
        { .index = 29, .rule = MRVLinkRule::notMono },     // Soft Clip Limiter Link
        { .index = 30, .rule = MRVLinkRule::stereoOnly },  // Soft Clip Link Side Gain
        { .index = 31, .rule = MRVLinkRule::withLFE },     // LFE Link Amount
        { .index = 32, .rule = MRVLinkRule::withLFE },     // LFE Link Trim
        { .index = 33, .rule = MRVLinkRule::threeOrMore }, // Center Link Amount
        { .index = 34, .rule = MRVLinkRule::threeOrMore }, // Center Link Trim
    },
};
