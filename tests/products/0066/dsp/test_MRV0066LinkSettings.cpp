/*
 * Checks that applyLinkParameterChanges carries link parameters from a table of parameter states
 * into an MRVSidechainLink. Values fills such a table in the parameters' own units, the tests
 * apply it to a link built for a given channel count, and the link's amounts and trim targets are
 * read back.
 */
#include "products/0066/dsp/MRV0066LinkSettings.h"
#include "products/0066/dsp/MRV0066ParameterIndex.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{

using namespace MRV0066Param;

struct Values
{
    float stereo = 50, leftRight = 0, frontBack = 0, lfeAmount = 0, lfeTrim = 0, centreAmount = 0, centreTrim = 0;

    std::vector<MRVParameterState> states (bool changed) const
    {
        // One row per product parameter; the rows not set below stay value-initialised, so their
        // changed flag is clear.
        std::vector<MRVParameterState> p (57);
        auto set = [&] (unsigned i, float v) { p[i] = { v, v, changed, false, false }; };
        set (kCompLinkStereo, stereo);
        set (kCompLinkLeftRight, leftRight);
        set (kCompLinkFrontBack, frontBack);
        set (kLfeLinkAmount, lfeAmount);
        set (kLfeLinkTrim, lfeTrim);
        set (kCenterLinkAmount, centreAmount);
        set (kCenterLinkTrim, centreTrim);
        return p;
    }
};

// The pair amount comes from Comp Link Stereo up to two channels and from
// Comp Link Left/Right above; percentages become 0 … 1.
TEST (LinkSettings, AmountsByChannelCount)
{
    struct Case
    {
        unsigned channels;
        double pair;
    };
    // Two and three channels sit on either side of the switch: stereo 75 gives 0.75 and left/right
    // 20 gives 0.2.
    for (const Case c : { Case { 1, 0.75 }, Case { 2, 0.75 }, Case { 3, 0.2 }, Case { 6, 0.2 } })
    {
        SCOPED_TRACE (c.channels);
        MRVSidechainLink<double> link (MRVAudioSetup { 64, 48000.0, std::make_shared<MRVResetter>(), c.channels });
        Values v;
        v.stereo = 75;
        v.leftRight = 20;
        v.frontBack = 40;
        v.lfeAmount = 100;
        v.centreAmount = 10;
        applyLinkParameterChanges (link, v.states (true));
        EXPECT_DOUBLE_EQ (c.pair, link.getPairAmount());
        EXPECT_DOUBLE_EQ (0.4, link.getFrontBackAmount());
        EXPECT_DOUBLE_EQ (1.0, link.getLfeAmount());
        EXPECT_DOUBLE_EQ (0.1, link.getCentreAmount());

        // Values whose flags are clear change nothing.
        Values other;
        // If applied, these defaults would make the pair amount 0.5 or 0, so an unchanged 0.75 or
        // 0.2 shows they were skipped.
        applyLinkParameterChanges (link, other.states (false));
        EXPECT_DOUBLE_EQ (c.pair, link.getPairAmount());
    }
}

TEST (LinkSettings, TrimsOnlyWhereTheyExist)
{
    MRVSidechainLink<double> link (MRVAudioSetup { 64, 48000.0, std::make_shared<MRVResetter>(), 6 });
    Values v;
    v.lfeTrim = -12;
    v.centreTrim = 6;
    applyLinkParameterChanges (link, v.states (true)); // no trims: nothing to set, nothing fails
    link.lfeTrim() = link.makeTrim();
    applyLinkParameterChanges (link, v.states (true));
    EXPECT_EQ (-12.0, link.lfeTrim()->getTarget());
    EXPECT_FALSE (link.centreTrim());

    // Indexing a link row without checking the table's size would read past the end here.
    std::vector<MRVParameterState> shortTable (20);
    applyLinkParameterChanges (link, shortTable); // a table without the rows is left alone
    EXPECT_EQ (-12.0, link.lfeTrim()->getTarget());
}

} // namespace
