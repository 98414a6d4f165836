#include "products/0066/dsp/MRV0066DSPParameters.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace MRV0066DSPParameters
{

namespace
{

constexpr ParameterShortInfo row (int index, float minValue, float maxValue, float defaultValue, StepSize fine,
                                  StepSize coarse, StepSize normal)
{
    ParameterShortInfo r;
    r.index = index;
    r.minValue = minValue;
    r.maxValue = maxValue;
    r.defaultValue = defaultValue;
    r.fineStep = fine;
    r.coarseStep = coarse;
    r.normalStep = normal;
    return r;
}

// index, range, default, then the fine, coarse and normal steps.
constexpr std::array<ParameterShortInfo, kCount> kShortInfos {
    row (0, 0.0f, 1.0f, 1.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }),          // Master On/Off
    row (1, 1.0f, 20.0f, 3.0f, { 1, 10 }, { 1, 1 }, { 1, 10 }),       // Ratio
    row (2, 0.0f, 2.0f, 0.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }),          // GR Meter Range
    row (3, -60.0f, 0.0f, 0.0f, { 1, 10 }, { 3, 1 }, { 1, 2 }),       // Threshold
    row (4, 0.0f, 1.0f, 0.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }),          // Comp Listen
    row (5, 0.0f, 30.0f, 0.0f, { 1, 10 }, { 3, 1 }, { 1, 2 }),        // Makeup Gain
    row (6, 0.0f, 1.0f, 0.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }),          // Apply
    row (7, 1.0f, 5000.0f, 50.0f, { 1, 1 }, { 10, 1 }, { 1, 1 }),     // Attack Time
    row (8, 1.0f, 5000.0f, 250.0f, { 1, 1 }, { 10, 1 }, { 1, 1 }),    // Release Time
    row (9, -100.0f, 100.0f, 0.0f, { 1, 1 }, { 25, 1 }, { 5, 1 }),    // Release Style
    row (10, 0.0f, 100.0f, 100.0f, { 1, 1 }, { 10, 1 }, { 1, 1 }),    // Master Mix
    row (11, 0.0f, 1.0f, 1.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }),         // Compression On/Off
    row (12, 0.0f, 1.0f, 1.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }),         // Soft Clip On/Off
    row (13, 0.0f, 3.0f, 3.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }),         // VU Meter Mode
    row (14, -20.0f, 0.0f, 0.0f, { 1, 10 }, { 3, 1 }, { 1, 2 }),      // VU Meter Ref Level
    row (15, 0.0f, 1.0f, 1.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }),         // Soft Clip Saturation On/Off
    row (16, 0.0f, 3.0f, 0.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }),         // Soft Clip Mode
    row (17, 0.0f, 200.0f, 100.0f, { 1, 1 }, { 10, 1 }, { 1, 1 }),    // Soft Clip Sat Slew
    row (18, 0.0f, 11.0f, 0.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }),        // Soft Clip Readout
    row (19, 0.0f, 1.0f, 1.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }),         // Soft Clip Limiter On/Off
    row (20, 0.0f, 1.0f, 1.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }),         // Soft Clip Limiter Brickwall
    row (21, 0.0f, 200.0f, 100.0f, { 1, 1 }, { 10, 1 }, { 1, 1 }),    // Soft Clip Limiter Slew
    row (22, 0.0f, 1.0f, 0.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }),         // Soft Clip In/Out Link
    row (23, -30.0f, 30.0f, 0.0f, { 1, 10 }, { 3, 1 }, { 1, 2 }),     // Soft Clip Input
    row (24, 0.0f, 200.0f, 100.0f, { 1, 1 }, { 10, 1 }, { 1, 1 }),    // Soft Clip Drive
    row (25, 0.0f, 1.0f, 0.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }),         // Soft Clip Gain Comp
    row (26, 0.0f, 100.0f, 100.0f, { 1, 1 }, { 10, 1 }, { 1, 1 }),    // Soft Clip Mix
    row (27, -30.0f, 30.0f, 0.0f, { 1, 10 }, { 3, 1 }, { 1, 2 }),     // Soft Clip Output
    row (28, 0.0f, 1.0f, 1.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }),         // Sidechain Filter On/Off
    row (29, -30.0f, 30.0f, 0.0f, { 1, 10 }, { 3, 2 }, { 1, 2 }),     // Sidechain Tilt
    row (30, 20.0f, 20000.0f, 125.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }),  // Sidechain Freq Low
    row (31, -24.0f, 24.0f, 0.0f, { 1, 10 }, { 3, 1 }, { 1, 2 }),     // Sidechain Resonance Low
    row (32, -100.0f, 100.0f, 0.0f, { 1, 1 }, { 10, 1 }, { 1, 1 }),   // Sidechain Slope Low
    row (33, 20.0f, 20000.0f, 4000.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }), // Sidechain Freq High
    row (34, -24.0f, 24.0f, 0.0f, { 1, 10 }, { 3, 1 }, { 1, 2 }),     // Sidechain Resonance High
    row (35, -100.0f, 100.0f, 0.0f, { 1, 1 }, { 10, 1 }, { 1, 1 }),   // Sidechain Slope High
    row (36, 0.0f, 2.0f, 0.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }),         // Sidechain Scale
    row (37, -96.0f, 36.0f, 0.0f, { 1, 10 }, { 3, 1 }, { 1, 2 }),     // Sidechain Trim
    row (38, 0.0f, 1.0f, 0.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }),         // Sidechain Source
    row (39, 0.0f, 1.0f, 0.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }),         // Sidechain Listen
    row (40, 0.0f, 100.0f, 100.0f, { 1, 1 }, { 10, 1 }, { 1, 1 }),    // Sidechain Blend
    row (41, 0.0f, 1.0f, 0.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }),         // Comp Link Mode
    row (42, -96.0f, 18.0f, 0.0f, { 1, 10 }, { 3, 1 }, { 1, 2 }),     // Comp Link Side Gain
    row (43, 0.0f, 100.0f, 50.0f, { 1, 1 }, { 25, 1 }, { 5, 1 }),     // Comp Link Stereo
    row (44, 0.0f, 100.0f, 0.0f, { 1, 1 }, { 10, 1 }, { 1, 1 }),      // Comp Link Left/Right
    row (45, 0.0f, 100.0f, 0.0f, { 1, 1 }, { 10, 1 }, { 1, 1 }),      // Comp Link Front/Back
    row (46, 0.0f, 2.0f, 1.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }),         // Soft Clip Limiter Link
    row (47, -96.0f, 18.0f, 0.0f, { 1, 10 }, { 3, 1 }, { 1, 2 }),     // Soft Clip Link Side Gain
    row (48, 0.0f, 100.0f, 0.0f, { 1, 1 }, { 10, 1 }, { 1, 1 }),      // LFE Link Amount
    row (49, -96.0f, 18.0f, 0.0f, { 1, 10 }, { 3, 1 }, { 1, 2 }),     // LFE Link Trim
    row (50, 0.0f, 100.0f, 0.0f, { 1, 1 }, { 10, 1 }, { 1, 1 }),      // Center Link Amount
    row (51, -96.0f, 18.0f, 0.0f, { 1, 10 }, { 3, 1 }, { 1, 2 }),     // Center Link Trim
    row (52, 0.0f, 2.0f, 0.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }),         // Adv Page
    row (53, 0.0f, 1.0f, 0.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }),         // HQ Mode
    row (54, 0.0f, 1.0f, 0.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }),         // Reset Meters
    row (55, -30.0f, 30.0f, 0.0f, { 1, 10 }, { 3, 1 }, { 1, 2 }),     // Preprocess Input Gain
    row (56, -30.0f, 30.0f, 0.0f, { 1, 10 }, { 3, 1 }, { 1, 2 }),     // Postprocess Output Gain
};

} // namespace

const ParameterShortInfo* shortInfos() { return kShortInfos.data(); }

float snapToPrecision (unsigned index, float plain)
{
    const ParameterShortInfo& info = kShortInfos.at (index);
    if (std::isnan (plain)) return info.minValue;
    const float step = (float) info.fineStep.numerator / (float) info.fineStep.denominator;
    const float snapped = std::round (plain / step) * step;
    return std::clamp (snapped, info.minValue, info.maxValue);
}

float plainToNormalised (unsigned index, float plain)
{
    if (index >= kCount) return 0.0f;
    const ParameterShortInfo& info = kShortInfos[index];
    return (plain - info.minValue) / (info.maxValue - info.minValue);
}

} // namespace MRV0066DSPParameters
