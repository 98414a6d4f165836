// Code elsewhere names some of the compressor's parameters by index; every
// such name must point at the row it means. Checked by short code, which
// identifies a row independently of its position.
#include "products/0066/dsp/MRV0066ParameterIndex.h"
#include "products/0066/params/MRV0066HostParameters.h"
#include "products/0066/params/MRV0066Parameters.h"

#include <gtest/gtest.h>

#include <set>

namespace
{

// Being constexpr, this serves both the static_asserts, where a name that points at the wrong row
// stops the build, and the run-time test at the end. For example, kHQMode passes because the code
// "hq" is found at row 53, the value of the constant.
constexpr bool names (unsigned index, const char* shortCode)
{
    // An unknown code is reported as -1. Casting the index keeps the comparison signed; compared
    // as unsigned, that -1 would turn into 4294967295.
    return findShortCode (MRV0066::parameterShortInfos, shortCode) == (std::int32_t) index;
}

// The detector blocks' indices, at compile time.
static_assert (names (MRV0066Param::kSidechainFilterOnOff, "scfoo"));
static_assert (names (MRV0066Param::kSidechainListen, "scl"));
static_assert (names (MRV0066Param::kCompLinkMode, "clm"));
static_assert (names (MRV0066Param::kCompLinkSideGain, "clsg"));
static_assert (names (MRV0066Param::kCompLinkStereo, "cls"));
// The link amounts are plain numbers to the code that reads them, so swapping left/right with
// front/back would still compile there; the distinct codes "cllr" and "clfb" expose it here.
static_assert (names (MRV0066Param::kCompLinkLeftRight, "cllr"));
static_assert (names (MRV0066Param::kCompLinkFrontBack, "clfb"));
static_assert (names (MRV0066Param::kLfeLinkAmount, "lfela"));
static_assert (names (MRV0066Param::kLfeLinkTrim, "lfelt"));
static_assert (names (MRV0066Param::kCenterLinkAmount, "ctrla"));
static_assert (names (MRV0066Param::kCenterLinkTrim, "ctrlt"));

// The product DSP's and the compressor stage's indices.
static_assert (names (MRV0066Param::kRatio, "rat"));
static_assert (names (MRV0066Param::kThreshold, "th"));
static_assert (names (MRV0066Param::kCompListen, "cmpl"));
static_assert (names (MRV0066Param::kMakeupGain, "mup"));
static_assert (names (MRV0066Param::kApply, "app"));
static_assert (names (MRV0066Param::kAttackTime, "cat"));
static_assert (names (MRV0066Param::kReleaseTime, "cre"));
static_assert (names (MRV0066Param::kReleaseStyle, "sre"));
static_assert (names (MRV0066Param::kMasterMix, "mix"));
static_assert (names (MRV0066Param::kCompressionOnOff, "cmpoo"));
static_assert (names (MRV0066Param::kSoftClipOnOff, "scoo"));
static_assert (names (MRV0066Param::kVuMeterMode, "vumm"));
static_assert (names (MRV0066Param::kSoftClipSaturationOnOff, "scsoo"));
static_assert (names (MRV0066Param::kSoftClipMode, "scmo"));
static_assert (names (MRV0066Param::kSoftClipSatSlew, "scss"));
static_assert (names (MRV0066Param::kSoftClipReadout, "scr"));
// Codes of sidechain and soft-clip rows often share their first letters: "scl" is Sidechain
// Listen, "scll" the limiter's link and "scls" its slew. The whole code has to match, so take care
// when adding a similar one.
static_assert (names (MRV0066Param::kSoftClipLimiterOnOff, "scloo"));
static_assert (names (MRV0066Param::kSoftClipLimiterBrickwall, "sclbw"));
static_assert (names (MRV0066Param::kSoftClipLimiterSlew, "scls"));
static_assert (names (MRV0066Param::kSoftClipInput, "sci"));
static_assert (names (MRV0066Param::kSoftClipDrive, "scd"));
static_assert (names (MRV0066Param::kSoftClipGainComp, "scgc"));
static_assert (names (MRV0066Param::kSoftClipMix, "scmx"));
static_assert (names (MRV0066Param::kSoftClipOutput, "sco"));
static_assert (names (MRV0066Param::kSidechainTilt, "sctl"));
static_assert (names (MRV0066Param::kSidechainTrim, "sctr"));
static_assert (names (MRV0066Param::kSoftClipLimiterLink, "scll"));
static_assert (names (MRV0066Param::kSoftClipLinkSideGain, "sclsg"));
// These four sit in the table's last rows, 53 to 56, so a row inserted anywhere before them shifts
// every one and their constants must move along.
static_assert (names (MRV0066Param::kHQMode, "hq"));
static_assert (names (MRV0066Param::kResetMeters, "rstm"));
static_assert (names (MRV0066Param::kPreprocessInputGain, "ppig"));
static_assert (names (MRV0066Param::kPostprocessOutputGain, "ppog"));

// The rows named for the editors, the tools and the tests.
static_assert (names (MRV0066Param::kMasterOnOff, "power"));
static_assert (names (MRV0066Param::kGrMeterRange, "grmr"));
static_assert (names (MRV0066Param::kVuMeterRefLevel, "vumrl"));
static_assert (names (MRV0066Param::kSoftClipInOutLink, "sciol"));
// The low and high filter rows have codes that differ in the last letter alone, such as "scfl" and
// "scfh". Code using the constants would still compile with the two swapped, and these checks
// catch that.
static_assert (names (MRV0066Param::kSidechainFreqLow, "scfl"));
static_assert (names (MRV0066Param::kSidechainResonanceLow, "scrl"));
static_assert (names (MRV0066Param::kSidechainSlopeLow, "scsl"));
static_assert (names (MRV0066Param::kSidechainFreqHigh, "scfh"));
static_assert (names (MRV0066Param::kSidechainResonanceHigh, "scrh"));
static_assert (names (MRV0066Param::kSidechainSlopeHigh, "scsh"));
static_assert (names (MRV0066Param::kSidechainScale, "scsc"));
static_assert (names (MRV0066Param::kSidechainSource, "scs"));
static_assert (names (MRV0066Param::kSidechainBlend, "scb"));
static_assert (names (MRV0066Param::kAdvPage, "ap"));
// The count beside the names and the table's own count are separate constants; raising one without
// the other stops the build here.
static_assert (MRV0066Param::kParameterCount == MRV0066::kParameterCount);

// The DSP host's table; its link gates are exactly the rows whose
// availability depends on the channel layout.
TEST (MRV0066NamedIndices, DspHostParameters)
{
    // The host keeps its own indices in this table, apart from the constants checked above, so
    // they need a check of their own.
    const auto& host = kCompressorHostParameters;
    EXPECT_TRUE (names (host.power, "power"));
    EXPECT_TRUE (names (host.inputGain, "ppig"));
    EXPECT_TRUE (names (host.outputGain, "ppog"));
    EXPECT_TRUE (names (host.resetMeters, "rstm"));
    EXPECT_TRUE (names (host.hq, "hq"));

    // Sets make the comparison independent of the order in which the gates are listed, and the
    // casts give both sides the same element type.
    std::set<std::int32_t> gated, layoutDependent;
    for (const auto& gate : host.linkGates)
        gated.insert ((std::int32_t) gate.index);
    for (const auto& row : MRV0066::parameterDescriptors())
        if (! row.layoutAvailability.empty()) layoutDependent.insert (row.index);
    // Equality works both ways: a gate on a row without availability entries fails, and so does a
    // row with entries but no gate.
    EXPECT_EQ (gated, layoutDependent);
}

} // namespace
