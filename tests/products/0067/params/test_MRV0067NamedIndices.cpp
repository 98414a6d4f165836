// Code elsewhere names some of the soft clipper's parameters by index; every
// such name must point at the row it means. Checked by short code, which
// identifies a row independently of its position.
#include "products/0067/params/MRV0067HostParameters.h"
#include "products/0067/params/MRV0067Parameters.h"

#include <gtest/gtest.h>

#include <set>

namespace
{

constexpr bool names (unsigned index, const char* shortCode)
{
    return findShortCode (MRV0067::parameterShortInfos, shortCode) == (std::int32_t) index;
}

static_assert (names (0, "power"));
static_assert (names (39, "ppog"));
static_assert (findShortCode (MRV0067::parameterShortInfos, "scoo") == -1, "the compressor's rows are absent");

// The DSP host's table; its link gates are exactly the rows whose
// availability depends on the channel layout.
TEST (MRV0067NamedIndices, DspHostParameters)
{
    const auto& host = kSoftClipHostParameters;
    EXPECT_TRUE (names (host.power, "power"));
    EXPECT_TRUE (names (host.inputGain, "ppig"));
    EXPECT_TRUE (names (host.outputGain, "ppog"));
    EXPECT_TRUE (names (host.resetMeters, "rstm"));
    EXPECT_TRUE (names (host.hq, "hq"));

    const std::pair<unsigned, const char*> gates[] = { { 29, "scll" },  { 30, "sclsg" }, { 31, "lfela" },
                                                       { 32, "lfelt" }, { 33, "ctrla" }, { 34, "ctrlt" } };
    ASSERT_EQ (host.linkGates.size(), std::size (gates));
    for (std::size_t k = 0; k < host.linkGates.size(); ++k)
    {
        EXPECT_EQ (host.linkGates[k].index, gates[k].first);
        EXPECT_TRUE (names (host.linkGates[k].index, gates[k].second)) << gates[k].second;
    }

    std::set<std::int32_t> gated, layoutDependent;
    for (const auto& gate : host.linkGates)
        gated.insert ((std::int32_t) gate.index);
    for (const auto& row : MRV0067::parameterDescriptors())
        if (! row.layoutAvailability.empty()) layoutDependent.insert (row.index);
    EXPECT_EQ (gated, layoutDependent);
}

} // namespace
