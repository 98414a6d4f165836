/*
 * Checks that a sidechain link raises per-channel envelopes by the right amounts, applies its
 * trims to the right channels and runs without allocating. A Layout fills the link's channel
 * lists, the four amounts are set, and linkedBy sends one block of random envelopes through the
 * link. The result is compared with referenceLink, a long double model of the same steps, or with
 * maxima worked out in the test itself. Trims need more order: they are made, reset through the
 * resetter shared with the setup, and only then set.
 */
#include "dsp/dynamics/MRVSidechainLink.h"

#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace
{

using LD = long double;
using Link = MRVSidechainLink<double>;
using Envelopes = std::vector<std::vector<LD>>;

constexpr unsigned kFrames = 64;

// Each call makes a resetter of its own, so resetting one link's trims can't touch another's. A
// test that has to reset them keeps the returned setup to reach that resetter.
MRVAudioSetup setupFor (unsigned channels)
{
    return MRVAudioSetup { kFrames, 48000.0, std::make_shared<MRVResetter>(), channels };
}

// The lists the channel-type mapping gives the usual layouts.
struct Layout
{
    const char* name;
    unsigned channels;
    std::vector<unsigned> lfe, centre;
    std::vector<Link::Pair> pairs;
    std::vector<unsigned> left, right;

    // Replaces the five channel lists only; amounts and trims keep whatever values the link
    // already has.
    void applyTo (Link& link) const
    {
        link.lfeChannels() = lfe;
        link.centreChannels() = centre;
        link.stereoPairs() = pairs;
        link.leftChannels() = left;
        link.rightChannels() = right;
    }
};

const Layout kStereo { "stereo", 2, {}, {}, { { 0, 1 } }, { 0 }, { 1 } };
// The order within left and right matters: the centre step uses only the first entry of each, here
// the front channels 0 and 1, while the front-back step uses the whole list.
const Layout k51 { "5.1 (L R C LFE Ls Rs)", 6, { 3 }, { 2 }, { { 0, 1 }, { 4, 5 } }, { 0, 4 }, { 1, 5 } };
const Layout k61 { "6.1 (L R C LFE Ls Rs Cs)", 7, { 3 }, { 2 }, { { 0, 1 }, { 4, 5 } }, { 0, 4, 6 }, { 1, 5, 6 } };
// With no pairs and empty sides no step has a partner to link to, so the envelope must come out
// unchanged at every amount.
const Layout kMono { "mono", 1, {}, { 0 }, {}, {}, {} };

// The fixed seed makes each run repeatable. Values are drawn as doubles, so the cast back to
// double in linkedBy loses nothing and exact comparisons are possible; none is negative, so a
// maximum may start from 0.
Envelopes randomEnvelopes (unsigned channels, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<double> level (0.0, 1.0);
    Envelopes e (channels, std::vector<LD> (kFrames));
    for (auto& ch : e)
        for (auto& v : ch)
            v = level (rng);
    return e;
}

// Works on a copy because link() overwrites its buffer. The caller's envelopes stay intact and can
// be sent through again with other amounts.
Envelopes linkedBy (Link& link, const Envelopes& e)
{
    MRVAudioBuffer<double> b ((unsigned) e.size(), kFrames);
    for (unsigned c = 0; c < e.size(); ++c)
        for (unsigned i = 0; i < kFrames; ++i)
            b.getChannel (c)[i] = (double) e[c][i];
    link.link (b, kFrames);
    Envelopes out (e.size(), std::vector<LD> (kFrames));
    for (unsigned c = 0; c < e.size(); ++c)
        for (unsigned i = 0; i < kFrames; ++i)
            out[c][i] = b.getChannel (c)[i];
    return out;
}

// The four steps as written for the product, on plain numbers: each blends
// the result of the step before towards its fully linked form.
Envelopes referenceLink (const Layout& L, Envelopes w, LD lfeAmount, LD pairAmount, LD centreAmount, LD fbAmount)
{
    // Moves w towards the linked form in place, so the next step starts from the blended result.
    // With w = 0.2, linked = 0.8 and a = 0.5 the result is 0.5.
    auto blend = [&] (const Envelopes& linked, LD a) {
        for (unsigned c = 0; c < w.size(); ++c)
            for (unsigned i = 0; i < kFrames; ++i)
                w[c][i] += a * (linked[c][i] - w[c][i]);
    };
    if (L.lfe.size() == 1 && lfeAmount > 0)
    {
        // Starting from a copy of w leaves channels the step doesn't touch equal to their own
        // linked form, so the blend can't move them.
        Envelopes k = w;
        const unsigned e = L.lfe[0];
        for (unsigned c = 0; c < w.size(); ++c)
            if (c != e)
                for (unsigned i = 0; i < kFrames; ++i)
                {
                    // Reads the LFE from w, not from k, where it is still rising. With LFE 0.3 and
                    // channels 0.5 and 0.1, the channels become 0.5 and 0.3 and the LFE 0.5;
                    // reading k would lift the second channel to 0.5 as well.
                    k[c][i] = std::max (w[c][i], w[e][i]);
                    k[e][i] = std::max (k[c][i], k[e][i]);
                }
        blend (k, lfeAmount);
    }
    if (! L.pairs.empty() && pairAmount > 0)
    {
        Envelopes k = w;
        for (auto [l, r] : L.pairs)
            for (unsigned i = 0; i < kFrames; ++i)
                k[l][i] = k[r][i] = std::max (w[l][i], w[r][i]);
        blend (k, pairAmount);
    }
    if (L.centre.size() == 1 && centreAmount > 0 && ! L.left.empty() && ! L.right.empty())
    {
        Envelopes k = w;
        const unsigned c0 = L.centre[0], g1 = L.left[0], g2 = L.right[0];
        for (unsigned i = 0; i < kFrames; ++i)
        {
            // The sides take the centre first, then the centre takes the louder side. Left 0.2,
            // right 0.6 and centre 0.4 become 0.4, 0.6 and 0.6.
            k[g1][i] = std::max (w[g1][i], w[c0][i]);
            k[g2][i] = std::max (w[g2][i], w[c0][i]);
            k[c0][i] = std::max (k[g1][i], k[g2][i]);
        }
        blend (k, centreAmount);
    }
    if (! L.left.empty() && ! L.right.empty() && fbAmount > 0)
    {
        Envelopes k = w;
        for (const auto* side : { &L.left, &L.right })
        {
            // A side with one channel has nothing to link, which is the case for both sides in
            // stereo.
            if (side->size() < 2) continue;
            for (unsigned i = 0; i < kFrames; ++i)
            {
                // The remaining channels are read from w, so a channel on both sides adds its own
                // level to the right side, not the maximum the left side just wrote. In 6.1, with
                // a left maximum of 0.9 and a right one of 0.5, channel 6 ends at 0.5.
                LD m = k[side->front()][i];
                for (std::size_t j = 1; j < side->size(); ++j)
                    m = std::max (m, w[(*side)[j]][i]);
                for (unsigned c : *side)
                    k[c][i] = m;
            }
        }
        blend (k, fbAmount);
    }
    return w;
}

struct Amounts
{
    double lfe, pair, centre, frontBack;
};

TEST (SidechainLink, MatchesTheFourStepsForEveryLayoutAndAmount)
{
    // No linking, each step alone, all steps full, all at half, and a set of unequal amounts that
    // would show two amounts being swapped.
    const Amounts amounts[] = { { 0, 0, 0, 0 }, { 1, 0, 0, 0 }, { 0, 1, 0, 0 },         { 0, 0, 1, 0 },
                                { 0, 0, 0, 1 }, { 1, 1, 1, 1 }, { 0.5, 0.5, 0.5, 0.5 }, { 0.3, 0.8, 0.1, 0.6 } };
    for (const Layout* layout : { &kMono, &kStereo, &k51, &k61 })
        for (const auto& a : amounts)
        {
            SCOPED_TRACE (testing::Message()
                          << layout->name << " " << a.lfe << " " << a.pair << " " << a.centre << " " << a.frontBack);
            Link link (setupFor (layout->channels));
            layout->applyTo (link);
            link.setLfeAmount (a.lfe);
            link.setPairAmount (a.pair);
            link.setCentreAmount (a.centre);
            link.setFrontBackAmount (a.frontBack);
            const auto e = randomEnvelopes (layout->channels, 11);
            const auto got = linkedBy (link, e);
            const auto want = referenceLink (*layout, e, a.lfe, a.pair, a.centre, a.frontBack);
            // The reference runs in long double, so a few double roundings of values below 1,
            // about 1e-16 each, must fit in the tolerance.
            for (unsigned c = 0; c < layout->channels; ++c)
                for (unsigned i = 0; i < kFrames; ++i)
                    ASSERT_NEAR ((double) want[c][i], (double) got[c][i], 1e-15) << c << " " << i;
        }
}

// What each step means, stated on its own.
TEST (SidechainLink, FullyLinkedStepsFollowTheLoudestPartner)
{
    const auto e = randomEnvelopes (6, 5);
    auto at = [&] (const Envelopes& x, unsigned c, unsigned i) { return x[c][i]; };
    {
        Link link (setupFor (2));
        kStereo.applyTo (link);
        link.setPairAmount (1);
        const auto two = Envelopes (e.begin(), e.begin() + 2);
        const auto y = linkedBy (link, two);
        // The same link is used again, and the new amount has to hold from the first sample of the
        // next block.
        link.setPairAmount (0.5);
        const auto half = linkedBy (link, two);
        for (unsigned i = 0; i < kFrames; ++i)
        {
            const LD m = std::max (at (two, 0, i), at (two, 1, i));
            ASSERT_EQ (m, y[0][i]); // both get the larger envelope, exactly
            ASSERT_EQ (m, y[1][i]);
            for (unsigned c = 0; c < 2; ++c) // halfway between its own and the larger one
                ASSERT_NEAR ((double) (at (two, c, i) + m) / 2, (double) half[c][i], 1e-15);
        }
    }
    {
        Link link (setupFor (6));
        k51.applyTo (link);
        // The other amounts keep their starting values; the exact checks below hold only if those
        // leave the envelopes alone.
        link.setLfeAmount (1);
        const auto y = linkedBy (link, e);
        for (unsigned i = 0; i < kFrames; ++i)
        {
            LD loudest = 0;
            for (unsigned c = 0; c < 6; ++c)
                loudest = std::max (loudest, at (e, c, i));
            ASSERT_EQ (loudest, y[3][i]); // the LFE follows the loudest channel
            for (unsigned c : { 0u, 1u, 2u, 4u, 5u })
                ASSERT_EQ (std::max (at (e, c, i), at (e, 3, i)), y[c][i]); // every channel at least the LFE
        }
    }
    {
        Link link (setupFor (7));
        k61.applyTo (link);
        link.setFrontBackAmount (1);
        const auto e7 = randomEnvelopes (7, 9);
        const auto y = linkedBy (link, e7);
        for (unsigned i = 0; i < kFrames; ++i)
        {
            const LD left = std::max ({ at (e7, 0, i), at (e7, 4, i), at (e7, 6, i) });
            const LD right = std::max ({ at (e7, 1, i), at (e7, 5, i), at (e7, 6, i) });
            ASSERT_EQ (left, y[0][i]);
            ASSERT_EQ (left, y[4][i]);
            ASSERT_EQ (right, y[1][i]);
            ASSERT_EQ (right, y[5][i]);
            ASSERT_EQ (right, y[6][i]); // the centre surround belongs to both sides; the right side comes last
            ASSERT_EQ (at (e7, 2, i), y[2][i]);
            ASSERT_EQ (at (e7, 3, i), y[3][i]);
        }
    }
}

// Trims exist only for a single channel of their kind, start at 0 dB and
// act on that channel alone; indices beyond the channels are ignored.
TEST (SidechainLink, TrimsAndBadIndices)
{
    auto setup = setupFor (6);
    Link link (setup);
    k51.applyTo (link);
    link.setLfeTrimDb (-6); // no trim yet: nothing to set
    link.lfeTrim() = link.makeTrim();
    link.centreTrim() = link.makeTrim();
    EXPECT_EQ (1.0, link.lfeTrim()->getOutput());
    setup.resetter->resetAll(); // the trims are registered; a new DSP is reset before use
    link.setLfeTrimDb (-6);
    link.setCentreTrimDb (12);

    MRVAudioBuffer<double> d (6, kFrames);
    // 200 blocks of 64 frames, about 0.27 s, let the trim gains settle. The buffer is refilled
    // each time because the trims work in place and would otherwise compound.
    for (int b = 0; b < 200; ++b)
    {
        for (unsigned c = 0; c < 6; ++c)
            std::fill (d.getChannel (c), d.getChannel (c) + kFrames, 0.5);
        link.applyTrims (d, kFrames);
    }
    for (unsigned c = 0; c < 6; ++c)
    {
        // Channel 3 gets about 0.501 and channel 2 about 3.981, so the settled samples are near
        // 0.251 and 1.991.
        const double g = c == 3 ? std::pow (10.0, -6.0 / 20) : c == 2 ? std::pow (10.0, 12.0 / 20) : 1.0;
        EXPECT_NEAR (0.5 * g, d.getChannel (c)[kFrames - 1], 1e-12) << c;
    }

    // Two LFE channels: no LFE trim applies and the LFE step is skipped.
    link.lfeChannels() = { 3, 5 };
    link.setLfeAmount (1);
    // The trim made earlier still exists and is set to -6 dB, so an unchanged 0.5 shows that the
    // length of the list decides.
    std::fill (d.getChannel (3), d.getChannel (3) + kFrames, 0.5);
    link.applyTrims (d, kFrames);
    EXPECT_EQ (0.5, d.getChannel (3)[0]);

    // Out-of-range indices from a mismatched layout are passed over.
    Link two (setupFor (2));
    two.stereoPairs() = { { 0, 7 } };
    two.lfeChannels() = { 9 };
    two.centreChannels() = { 4 };
    // Without index 8 the left side is channel 0 alone, so even a full front-back amount has
    // nothing to link.
    two.leftChannels() = { 0, 8 };
    two.rightChannels() = { 1 };
    two.setPairAmount (1);
    two.setLfeAmount (1);
    two.setCentreAmount (1);
    two.setFrontBackAmount (1);
    const auto e = randomEnvelopes (2, 3);
    const auto y = linkedBy (two, e);
    for (unsigned c = 0; c < 2; ++c)
        for (unsigned i = 0; i < kFrames; ++i)
            ASSERT_EQ (e[c][i], y[c][i]);
}

// The link, trims and buffer are all built before counting starts, and 6.1 with every amount above
// 0 gives each of the four steps work to do.
TEST (SidechainLink, BlocksAllocateNothing)
{
    auto setup = setupFor (7);
    Link link (setup);
    k61.applyTo (link);
    link.lfeTrim() = link.makeTrim();
    link.centreTrim() = link.makeTrim();
    link.setLfeAmount (0.5);
    link.setPairAmount (0.7);
    link.setCentreAmount (0.2);
    link.setFrontBackAmount (1);
    MRVAudioBuffer<double> d (7, kFrames);
    for (unsigned c = 0; c < 7; ++c)
        std::fill (d.getChannel (c), d.getChannel (c) + kFrames, 0.1 * (c + 1));
    EXPECT_EQ (0u, test_support::allocationsDuring ([&] {
                   for (int b = 0; b < 20; ++b)
                   {
                       // A new target in every block, from 0 down to -19 dB, brings trim changes
                       // into the counted code as well.
                       link.setLfeTrimDb ((double) -b);
                       link.applyTrims (d, kFrames);
                       link.link (d, kFrames);
                   }
               }));
}

} // namespace
