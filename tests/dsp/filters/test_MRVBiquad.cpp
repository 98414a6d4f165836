#include "dsp/filters/MRVBiquad.h"

#include "tests/dsp/filters/BiquadReference.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/Blocks.h"
#include "tests/support/Noise.h"

#include <gtest/gtest.h>

using namespace biquad_reference;
using test_support::noise;

namespace
{

constexpr double kFs = 48000.0;
constexpr unsigned kBlock = 64;
// The shortest fade: 0.15 s.
constexpr unsigned kFadeSamples = 7200;

MRVAudioSetup makeSetup (unsigned channels = 1, std::shared_ptr<MRVResetter> resetter = nullptr)
{
    return MRVAudioSetup { kBlock, kFs, std::move (resetter), channels };
}

MRVBiquadSpec spec (int type, double f, double gain = 0.0, double q = 0.7071067811865476, double order = 2.0,
                    bool invert = false)
{
    MRVBiquadSpec s;
    s.type = type;
    s.frequency = f;
    s.gain = gain;
    s.Q = q;
    s.order = order;
    s.invert = invert;
    return s;
}

template <typename T>
std::vector<T> sine (std::size_t n, double f)
{
    std::vector<T> x (n);
    for (std::size_t i = 0; i < n; ++i)
        x[i] = (T) std::sin (2.0 * std::numbers::pi * f * (double) i / kFs);
    return x;
}

// Filters x[from, to) in place, in blocks of at most kBlock samples.
template <typename T>
void run (MRVBiquad<T>& filter, std::vector<T>& x, std::size_t from, std::size_t to)
{
    test_support::forEachBlock (from, to, kBlock,
                                [&] (std::size_t offset, unsigned n) { filter.process (x.data() + offset, n); });
}

template <typename T>
class Biquad : public testing::Test
{};
using SampleTypes = testing::Types<float, double>;
TYPED_TEST_SUITE (Biquad, SampleTypes);

} // namespace

TYPED_TEST (Biquad, NewFilterPassesAudioUnchanged)
{
    using T = TypeParam;
    for (unsigned capacity : { 0u, 1u, 5u })
        for (bool crossfade : { false, true })
        {
            MRVBiquad<T> filter (makeSetup(), capacity, crossfade);
            const auto input = noise<T> (3 * kBlock + 5, 1);
            auto x = input;
            run (filter, x, 0, x.size());
            EXPECT_EQ (input, x) << "capacity " << capacity << (crossfade ? ", crossfade" : "");
        }
}

// The loaded cascade, seen through its impulse response, against the
// textbook prototypes of its bands (the inverted band flips the sign).
TYPED_TEST (Biquad, StagedBandsLoadAtTheNextBlockAsTheirCascade)
{
    using T = TypeParam;
    MRVBiquad<T> filter (makeSetup(), 4, false);
    filter.setFilters ({ spec (0, 1000, 0, 0.7, 4), spec (6, 3000, 6, 2, 0, true), spec (11, 80, 0, 0.6) });
    EXPECT_EQ (4u, filter.getNumStaged());
    EXPECT_TRUE (filter.hasPendingChange());

    std::vector<T> x (16384, (T) 0);
    x[0] = 1;
    run (filter, x, 0, x.size());
    EXPECT_FALSE (filter.hasPendingChange());

    const long double fs = (long double) (T) kFs;
    // Float coefficients move the poles near z = 1 of the 80 Hz high-pass.
    const double tolerance = std::is_same_v<T, double> ? 1e-6 : 2e-2;
    for (long double f : logGrid (20.0L, 20000.0L, 29))
    {
        const C ref = -butterworthLowPass (4, prewarped (f, 1000, fs)) * peaking (6, 2, prewarped (f, 3000, fs))
                      * highPass (0.6L, prewarped (f, 80, fs));
        if (dB (ref) < (std::is_same_v<T, double> ? -200.0L : -60.0L)) continue;
        const C got = dft (x, f, fs);
        EXPECT_NEAR (0.0, (double) (dB (got) - dB (ref)), tolerance) << (double) f << " Hz";
        EXPECT_NEAR (0.0, (double) std::arg (got / ref), tolerance) << (double) f << " Hz";
    }
}

// Without crossfade every load clears the state: a constant input shows the
// new filter's step response from silence.
TYPED_TEST (Biquad, LoadWithoutCrossfadeRestartsFromSilence)
{
    using T = TypeParam;
    MRVBiquad<T> filter (makeSetup(), 2, false);
    filter.setFilters ({ spec (10, 300) });
    std::vector<T> settled (4800, (T) 1);
    run (filter, settled, 0, settled.size());
    ASSERT_NEAR (1.0, (double) settled.back(), 1e-4);

    filter.setFilters ({ spec (0, 5000, 0, 0.7, 3) });
    MRVBiquad<T> fresh (makeSetup(), 2, false);
    fresh.setFilters ({ spec (0, 5000, 0, 0.7, 3) });
    std::vector<T> a (kBlock, (T) 1), b (kBlock, (T) 1);
    filter.process (a.data(), kBlock);
    fresh.process (b.data(), kBlock);
    EXPECT_EQ (b, a);
    EXPECT_LT ((double) a[0], 0.5);
}

// More sections than the capacity: a band that no longer fits is left out
// whole and later bands still go in; a copy takes what fits. Nothing is
// written past the staged table.
TEST (Biquad, StagingNeverExceedsTheCapacity)
{
    MRVBiquad<double> filter (makeSetup(), 3, false);
    filter.setFilters ({ spec (0, 1000, 0, 0.7, 4), spec (2, 500, 0, 0.7, 4), spec (6, 2000, 3, 1) });
    ASSERT_EQ (3u, filter.getNumStaged());

    std::vector<MRVBiquadSection> expected (3);
    ASSERT_EQ (2u, designBiquad (expected, 0, false, kFs, 1000, 0, 0.7, 4));
    std::vector<MRVBiquadSection> peak (1);
    ASSERT_EQ (1u, designBiquad (peak, 6, false, kFs, 2000, 3, 1, 0));
    expected[2] = peak[0];
    for (unsigned s = 0; s < 3; ++s)
    {
        const double* staged = filter.getStaged() + 5 * s;
        const auto& d = expected[s];
        EXPECT_EQ ((std::array<double, 5> { d[0] / d[3], d[1] / d[3], d[2] / d[3], d[4] / d[3], d[5] / d[3] }),
                   (std::array<double, 5> { staged[0], staged[1], staged[2], staged[3], staged[4] }))
            << "section " << s;
    }

    filter.setFilters ({ spec (0, 1000, 0, 0.7, 8) });
    EXPECT_EQ (0u, filter.getNumStaged());
    const auto input = noise<double> (kBlock, 1);
    auto x = input;
    filter.process (x.data(), kBlock);
    EXPECT_EQ (input, x);

    MRVBiquad<double> wide (makeSetup(), 6, false), narrow (makeSetup(), 2, false);
    wide.setFilters ({ spec (0, 700, 0, 0.7, 9) });
    ASSERT_EQ (5u, wide.getNumStaged());
    narrow.copyFiltersFrom (wide);
    ASSERT_EQ (2u, narrow.getNumStaged());
    for (unsigned i = 0; i < 10; ++i)
        EXPECT_EQ (wide.getStaged()[i], narrow.getStaged()[i]);
}

// Filters staged after construction or reset(), before a block with nothing
// to load, take effect at once, as without crossfade.
TEST (Biquad, CrossfadeLoadsAtOnceAfterConstructionAndReset)
{
    const auto input = noise<double> (20 * kBlock, 1);
    MRVBiquad<double> faded (makeSetup(), 2, true), plain (makeSetup(), 2, false);
    faded.setFilters ({ spec (10, 800, 0, 2) });
    plain.setFilters ({ spec (10, 800, 0, 2) });
    auto a = input, b = input;
    run (faded, a, 0, 10 * kBlock);
    run (plain, b, 0, 10 * kBlock);
    EXPECT_FALSE (faded.isFading());

    faded.reset();
    faded.setFilters ({ spec (12, 3000, 0, 1) });
    plain.setFilters ({ spec (12, 3000, 0, 1) });
    run (faded, a, 10 * kBlock, a.size());
    run (plain, b, 10 * kBlock, b.size());
    EXPECT_EQ (b, a);
}

namespace
{

// Output of a crossfading filter that had `before` loaded and settled, then
// got `after` staged at sample `change`; with the two plain filters' outputs:
// `before` all along and `after` loaded (from silence) at the change.
struct FadeRun
{
    std::vector<double> out, before, after;
};

// crossfadeRate 0 keeps the filter's own.
FadeRun fade (const std::vector<double>& input, std::size_t change, const MRVBiquadSpec& from, const MRVBiquadSpec& to,
              double crossfadeRate = 0.0)
{
    FadeRun r { input, input, input };
    MRVBiquad<double> faded (makeSetup(), 2, true), old (makeSetup(), 2, false), next (makeSetup(), 2, false);
    if (crossfadeRate > 0.0) faded.setCrossfadeRate (crossfadeRate);
    faded.setFilters ({ from });
    old.setFilters ({ from });
    run (faded, r.out, 0, change);
    run (old, r.before, 0, r.before.size());
    run (next, r.after, 0, change);
    r.after.assign (input.begin(), input.end());
    faded.setFilters ({ to });
    next.setFilters ({ to });
    run (faded, r.out, change, r.out.size());
    run (next, r.after, change, r.after.size());
    return r;
}

} // namespace

// During the fade the output is a mix of old and new filter whose weight
// rises from 0 to 1 over at least 0.15 s (by default; 0.5 s at a rate of 2
// per second); afterwards the new filter carries on with its own state,
// sample for sample.
TEST (Biquad, AChangeFadesFromTheOldFilterToTheNewOne)
{
    for (const double rate : { 0.0, 2.0 })
    {
        SCOPED_TRACE (rate);
        const std::size_t fadeSamples = rate == 0.0 ? kFadeSamples : (std::size_t) (kFs / rate);
        const std::size_t change = 8 * kBlock;
        const auto input = noise<double> (change + 2 * fadeSamples, 1);
        const FadeRun r = fade (input, change, spec (10, 500), spec (11, 2000), rate);

        for (std::size_t i = 0; i < change; ++i)
            ASSERT_EQ (r.before[i], r.out[i]) << i;

        std::size_t end = change;
        double lastWeight = 0.0;
        for (std::size_t i = change; i < r.out.size(); ++i)
        {
            if (r.out[i] == r.after[i]) continue;
            end = i + 1;
            const double span = r.after[i] - r.before[i];
            if (std::abs (span) < 0.05) continue;
            const double w = (r.out[i] - r.before[i]) / span;
            ASSERT_GE (w, -1e-9) << i;
            ASSERT_LE (w, 1.0 + 1e-9) << i;
            ASSERT_GE (w, lastWeight - 1e-6) << "weight falls at " << i;
            lastWeight = w;
        }
        EXPECT_GE (end - change, fadeSamples - kBlock);
        EXPECT_LT (end - change, fadeSamples + 2 * kBlock);
        for (std::size_t i = end; i < r.out.size(); ++i)
            ASSERT_EQ (r.after[i], r.out[i]) << i;
    }
}

// A change from a low-pass to a +12 dB peak on a sine: the faded output
// moves no faster than the old or the new filter's settled output does.
TEST (Biquad, AFadeNeverStepsFurtherThanTheSignal)
{
    const std::size_t change = 50 * kBlock + 17;
    const auto input = sine<double> (change + 2 * kFadeSamples, 200.0);
    const MRVBiquadSpec from = spec (10, 1000), to = spec (6, 200, 12, 1);
    const FadeRun r = fade (input, change, from, to);

    MRVBiquad<double> settled (makeSetup(), 2, false);
    settled.setFilters ({ to });
    auto settledAfter = input;
    run (settled, settledAfter, 0, settledAfter.size());

    auto largestStep = [&] (const std::vector<double>& y) {
        double m = 0.0;
        for (std::size_t i = change; i < y.size(); ++i)
            m = std::max (m, std::abs (y[i] - y[i - 1]));
        return m;
    };
    const double own = std::max (largestStep (r.before), largestStep (settledAfter));
    EXPECT_LE (largestStep (r.out), 1.02 * own);
}

// A change staged while a fade runs is loaded once it has ended, and the
// output between the two fades is the second filter alone.
TEST (Biquad, AChangeDuringAFadeWaitsForItsEnd)
{
    const auto input = noise<double> (4 * kFadeSamples, 1);
    MRVBiquad<double> faded (makeSetup(), 2, true), second (makeSetup(), 2, false), third (makeSetup(), 2, false);
    const MRVBiquadSpec a = spec (10, 300), b = spec (11, 3000), c = spec (12, 1000, 0, 2);
    faded.setFilters ({ a });
    auto y = input;
    const std::size_t changeB = 4 * kBlock;
    run (faded, y, 0, changeB);

    faded.setFilters ({ b });
    second.setFilters ({ b });
    auto refB = input;
    run (second, refB, changeB, refB.size());

    std::size_t changeC = 0, loadC = 0;
    for (std::size_t i = changeB; i < y.size(); i += kBlock)
    {
        if (i == changeB + 20 * kBlock)
        {
            faded.setFilters ({ c });
            changeC = i;
        }
        const bool pending = faded.hasPendingChange();
        faded.process (y.data() + i, kBlock);
        if (changeC != 0 && loadC == 0 && pending && ! faded.hasPendingChange()) loadC = i;
    }
    ASSERT_NE (0u, loadC);
    EXPECT_GE (loadC - changeB, kFadeSamples);

    // The blocks just before the second fade are the second filter alone.
    for (std::size_t i = loadC - kBlock; i < loadC; ++i)
        ASSERT_EQ (refB[i], y[i]) << i;

    third.setFilters ({ c });
    auto refC = input;
    run (third, refC, loadC, refC.size());
    for (std::size_t i = loadC + kFadeSamples + 2 * kBlock; i < y.size(); ++i)
        ASSERT_EQ (refC[i], y[i]) << i;
}

TEST (Biquad, StagingAndFadingAllocateNothing)
{
    MRVBiquad<float> filter (makeSetup(), 4, true);
    std::vector<float> x = noise<float> (kBlock, 1);
    filter.process (x.data(), kBlock);
    const std::vector<MRVBiquadSpec> specs { spec (3, 900, 0, 0.7, 8) };
    EXPECT_EQ (0u, test_support::allocationsDuring ([&] {
                   filter.setFilters (specs);
                   for (int i = 0; i < 150; ++i)
                       filter.process (x.data(), kBlock);
               }));
}

// Each channel is a filter of its own, entered in the resetter; the
// multichannel object is not, and its reset clears every channel.
TEST (BiquadM, ChannelsFilterApartAndResetTogether)
{
    auto resetter = std::make_shared<MRVResetter>();
    MRVBiquadM<double> filters (makeSetup (3, resetter), 2, true);
    ASSERT_EQ (3u, filters.getNumChannels());
    for (unsigned c = 0; c < 3; ++c)
        EXPECT_NE (resetter->entries().end(),
                   std::find (resetter->entries().begin(), resetter->entries().end(), &filters[c]));
    EXPECT_EQ (resetter->entries().end(), std::find (resetter->entries().begin(), resetter->entries().end(),
                                                     static_cast<MRVResettable*> (&filters)));

    filters[0].setFilters ({ spec (10, 400, 0, 4) });
    for (unsigned c = 1; c < 3; ++c)
        filters[c].copyFiltersFrom (filters[0]);

    std::vector<std::vector<double>> x (3);
    for (unsigned c = 0; c < 3; ++c)
    {
        x[c] = noise<double> (kBlock, c + 1);
        filters[c].process (x[c].data(), kBlock);
    }
    EXPECT_NE (x[0], x[1]);

    for (auto reset :
         { std::function<void()> ([&] { filters.reset(); }), std::function<void()> ([&] { resetter->resetAll(); }) })
    {
        reset();
        for (unsigned c = 0; c < 3; ++c)
        {
            std::vector<double> silence (kBlock, 0.0);
            filters[c].process (silence.data(), kBlock);
            EXPECT_EQ (std::vector<double> (kBlock, 0.0), silence) << "channel " << c;
        }
    }

    MRVBiquadM<float> plain (makeSetup (2, resetter), 1);
    EXPECT_FALSE (plain[1].hasCrossfade());
}

// A pair filtered side by side gives each channel's own bits, whatever each
// is doing: steady, loading, fading (changes staged on each channel at
// different blocks, one ending its fade while the other starts), or running
// a different number of sections; with and without crossfade, both sample
// types, blocks of uneven lengths.
TYPED_TEST (Biquad, APairFilteredTogetherMatchesEachChannelAlone)
{
    using T = TypeParam;
    struct Change
    {
        std::size_t block;
        unsigned channel;
        std::vector<MRVBiquadSpec> specs;
    };
    const std::vector<Change> changes {
        { 0, 0, { spec (10, 500) } },
        { 0, 1, { spec (10, 500) } },
        { 3, 0, { spec (11, 2000, 0, 1) } },
        { 5, 1, { spec (0, 1000, 0, 0.7, 4), spec (6, 3000, 6, 2) } }, // three sections against one
        { 140, 0, { spec (12, 300, 3, 1) } },
        { 250, 1, { spec (10, 800, 0, 2) } },
    };
    for (const bool crossfade : { false, true })
    {
        SCOPED_TRACE (crossfade);
        const auto inputA = noise<T> (400 * kBlock, 2), inputB = noise<T> (400 * kBlock, 3);
        MRVBiquad<T> pairA (makeSetup(), 3, crossfade), pairB (makeSetup(), 3, crossfade);
        MRVBiquad<T> aloneA (makeSetup(), 3, crossfade), aloneB (makeSetup(), 3, crossfade);
        auto a = inputA, b = inputB, refA = inputA, refB = inputB;
        bool paired = false;
        std::size_t offset = 0;
        for (std::size_t block = 0; offset < a.size(); ++block)
        {
            for (const auto& c : changes)
                if (c.block == block)
                {
                    (c.channel == 0 ? pairA : pairB).setFilters (c.specs);
                    (c.channel == 0 ? aloneA : aloneB).setFilters (c.specs);
                }
            const unsigned n = (unsigned) std::min<std::size_t> (1 + (block * 37) % kBlock, a.size() - offset);
            paired = paired || (! pairA.isFading() && ! pairB.isFading() && ! pairA.hasPendingChange()
                                && ! pairB.hasPendingChange());
            MRVBiquad<T>::processPair (pairA, a.data() + offset, pairB, b.data() + offset, n);
            aloneA.process (refA.data() + offset, n);
            aloneB.process (refB.data() + offset, n);
            offset += n;
        }
        EXPECT_TRUE (paired) << "some blocks ran side by side";
        EXPECT_EQ (refA, a);
        EXPECT_EQ (refB, b);
    }
}
