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

constexpr bool names (unsigned index, const char* shortCode)
{
    return findShortCode (MRV0066::parameterShortInfos, shortCode) == (std::int32_t) index;
}

// The detector blocks' indices, at compile time.
static_assert (names (MRV0066Param::kSidechainFilterOnOff, "scfoo"));
static_assert (names (MRV0066Param::kSidechainListen, "scl"));
static_assert (names (MRV0066Param::kCompLinkMode, "clm"));
static_assert (names (MRV0066Param::kCompLinkSideGain, "clsg"));
static_assert (names (MRV0066Param::kCompLinkStereo, "cls"));
static_assert (names (MRV0066Param::kCompLinkLeftRight, "cllr"));
static_assert (names (MRV0066Param::kCompLinkFrontBack, "clfb"));
static_assert (names (MRV0066Param::kLfeLinkAmount, "lfela"));
static_assert (names (MRV0066Param::kLfeLinkTrim, "lfelt"));
static_assert (names (MRV0066Param::kCenterLinkAmount, "ctrla"));
static_assert (names (MRV0066Param::kCenterLinkTrim, "ctrlt"));

// The DSP host's table; its link gates are exactly the rows whose
// availability depends on the channel layout.
TEST (MRV0066NamedIndices, DspHostParameters)
{
    const auto& host = kCompressorHostParameters;
    EXPECT_TRUE (names (host.power, "power"));
    EXPECT_TRUE (names (host.inputGain, "ppig"));
    EXPECT_TRUE (names (host.outputGain, "ppog"));
    EXPECT_TRUE (names (host.resetMeters, "rstm"));
    EXPECT_TRUE (names (host.hq, "hq"));

    std::set<std::int32_t> gated, layoutDependent;
    for (const auto& gate : host.linkGates)
        gated.insert ((std::int32_t) gate.index);
    for (const auto& row : MRV0066::parameterDescriptors())
        if (! row.layoutAvailability.empty()) layoutDependent.insert (row.index);
    EXPECT_EQ (gated, layoutDependent);
}

} // namespace
