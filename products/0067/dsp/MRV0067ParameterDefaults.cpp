/*
 * Builds the DSP's parameter records at compile time and maps plain values against them. Each row
 * goes through one constexpr builder into a constant table, and a compile-time check ties every
 * row's position to its index. The two mappers can then look up a row directly by index, after a
 * bounds test, and read its range.
 */
#include "products/0067/dsp/MRV0067ParameterDefaults.h"

#include <algorithm>
#include <cmath>

namespace MRV0067Param
{

namespace
{

struct Steps
{
    // Each step is a numerator and a denominator, so { 1, 2 } is 0.5. The sets below are written
    // in this order: normal, fine, coarse.
    StepSize normal, fine, coarse;
};

constexpr Steps kWhole { { 1, 1 }, { 1, 1 }, { 1, 1 } };
constexpr Steps kTenths { { 1, 2 }, { 1, 10 }, { 3, 1 } };     // dB: 0.5, 0.1, 3
constexpr Steps kTiltTenths { { 1, 2 }, { 1, 10 }, { 3, 2 } }; // Emphasis Tilt: 0.5, 0.1, 1.5
constexpr Steps kPercent { { 1, 1 }, { 1, 1 }, { 10, 1 } };

// Single bits, so a row can join several with |; row() tests each one separately.
enum Flags : unsigned
{
    none = 0,
    magnitudeSteps = 1,
    finerBelowTen = 2,
};

// A row that passes no flags gets both step options false.
constexpr ParameterShortInfo row (unsigned index, const char* code, float lo, float hi, float initial,
                                  const Steps& steps, unsigned flags = none)
{
    ParameterShortInfo r;
    r.index = (std::int32_t) index;
    r.minValue = lo;
    r.maxValue = hi;
    r.defaultValue = initial;
    r.fineStep = steps.fine;
    r.coarseStep = steps.coarse;
    r.normalStep = steps.normal;
    r.magnitudeSteps = (flags & magnitudeSteps) != 0;
    r.finerBelowTen = (flags & finerBelowTen) != 0;
    r.snapDivisions = -1.0f;
    r.shortCode = code;
    return r;
}

constexpr std::array<ParameterShortInfo, kParameterCount> kTable { {
    row (kMasterOnOff, "power", 0, 1, 1, kWhole),
    row (kVUMeterMode, "vumm", 0, 2, 0, kWhole),
    row (kVUMeterRefLevel, "vumrl", -20, 0, 0, kTenths),
    row (kSaturationOnOff, "scsoo", 0, 1, 1, kWhole),
    row (kSoftClipMode, "scmo", 0, 3, 0, kWhole),
    row (kSatSlew, "scss", 0, 200, 100, kPercent),
    row (kSoftClipReadout, "scr", 0, 11, 0, kWhole),
    row (kLimiterOnOff, "scloo", 0, 1, 1, kWhole),
    row (kLimiterBrickwall, "sclbw", 0, 1, 1, kWhole),
    row (kLimiterSlew, "scls", 0, 200, 100, kPercent),
    row (kInOutLink, "sciol", 0, 1, 0, kWhole),
    row (kSoftClipInput, "sci", -30, 30, 0, kTenths, finerBelowTen),
    row (kSoftClipDrive, "scd", 0, 200, 100, kPercent),
    row (kGainComp, "scgc", 0, 1, 0, kWhole),
    row (kSoftClipMix, "scmx", 0, 100, 100, kPercent),
    row (kSoftClipOutput, "sco", -30, 30, 0, kTenths, finerBelowTen),
    row (kEmphasisFilterOnOff, "emfoo", 0, 1, 1, kWhole),
    row (kEmphasisTilt, "emtl", -30, 30, 0, kTiltTenths),
    row (kEmphasisFreqLow, "emfl", 20, 20000, 125, kWhole, magnitudeSteps),
    row (kEmphasisResonanceLow, "emrl", -24, 24, 0, kTenths),
    row (kEmphasisSlopeLow, "emsl", -100, 100, 0, kPercent),
    row (kEmphasisFreqHigh, "emfh", 20, 20000, 4000, kWhole, magnitudeSteps),
    row (kEmphasisResonanceHigh, "emrh", -24, 24, 0, kTenths),
    row (kEmphasisSlopeHigh, "emsh", -100, 100, 0, kPercent),
    row (kEmphasisScale, "emsc", 0, 2, 0, kWhole),
    row (kEmphasisTrim, "emtr", -96, 36, 0, kTenths),
    row (kEmphasisSource, "ems", 0, 1, 0, kWhole),
    row (kEmphasisListen, "eml", 0, 1, 0, kWhole),
    row (kEmphasisBlend, "emb", 0, 100, 100, kPercent),
    row (kLimiterLink, "scll", 0, 2, 1, kWhole),
    row (kLinkSideGain, "sclsg", -96, 18, 0, kTenths),
    row (kLfeLinkAmount, "lfela", 0, 100, 0, kPercent),
    row (kLfeLinkTrim, "lfelt", -96, 18, 0, kTenths),
    row (kCenterLinkAmount, "ctrla", 0, 100, 0, kPercent),
    row (kCenterLinkTrim, "ctrlt", -96, 18, 0, kTenths),
    row (kAdvPage, "ap", 0, 1, 0, kWhole),
    row (kHQMode, "hq", 0, 1, 0, kWhole),
    row (kResetMeters, "rstm", 0, 1, 0, kWhole),
    row (kPreprocessInputGain, "ppig", -30, 30, 0, kTenths),
    row (kPostprocessOutputGain, "ppog", -30, 30, 0, kTenths),
} };

// Stops the build when rows are out of order: with kSoftClipMode and kSatSlew swapped, position 4
// would hold index 5.
constexpr bool indicesMatchPositions()
{
    for (unsigned i = 0; i < kParameterCount; ++i)
        if (kTable[i].index != (std::int32_t) i) return false;
    return true;
}
static_assert (indicesMatchPositions(), "every record sits at its own index");

} // namespace

const std::array<ParameterShortInfo, kParameterCount>& compactTable() { return kTable; }

// Limits to the ends of the row's range: 24 for kLinkSideGain, which runs from -96 to 18, gives
// 18.
float holdInRange (unsigned index, float plain)
{
    if (index >= kParameterCount) return 0.0f;
    const auto& r = kTable[index];
    // Both comparisons inside std::clamp are false for a NaN, so without this line it would come
    // back unchanged.
    if (std::isnan (plain)) return r.minValue;
    return std::clamp (plain, r.minValue, r.maxValue);
}

// Linear, with no clamp: kSoftClipInput at 0 gives (0 + 30) / 60 = 0.5, and 45 gives 1.25. Pass a
// value already held in range if the result must stay within 0 to 1. Every row's maximum is above
// its minimum, so the divisor is never zero.
float rangeFraction (unsigned index, float plain)
{
    if (index >= kParameterCount) return 0.0f;
    const auto& r = kTable[index];
    return (plain - r.minValue) / (r.maxValue - r.minValue);
}

} // namespace MRV0067Param
