// Ostrel3 through the DSP host under automation, as the plug-in processor
// drives it: normalised host values turned into snapped plain values
// (normalisedToSnappedPlain), sent with setParameter ahead of the block they
// take effect in. A tone runs while Attack or Release Time steps between
// fast and slow settings in quick succession; the output must stay finite
// and come back to what a fresh instance given the same final values plays.

#include "products/0066/dsp/MRV0066HostedProduct.h"

#include "dsp/host/MRVPublicDSP.h"
#include "params/ParameterConversions.h"
#include "products/0066/dsp/MRV0066ParameterIndex.h"
#include "products/0066/params/MRV0066Parameters.h"
#include "tests/dsp/host/HostRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

namespace test_MRV0066Automation
{

namespace
{

using namespace MRV0066Param;

// A normalised value arriving from the host before block `block`.
struct Move
{
    unsigned block;
    unsigned index;
    float normalised;
};

struct AutomationCase
{
    const char* name;
    bool hq;
    std::vector<Move> moves;
};

float plainOf (unsigned index, float normalised)
{
    return normalisedToSnappedPlain (MRV0066::parameterTable(), index, normalised);
}

float normalisedOf (unsigned index, float plain)
{
    return plainToNormalised (MRV0066::parameterTable(), index, plain);
}

constexpr double kRate = 48000.0;
constexpr unsigned kBlock = 256;

// The host at 48 kHz, stereo, every parameter at its default, the moves at
// block 0 already in place: as a session that starts with them.
std::unique_ptr<MRVPublicDSP> hostWith (bool hq, const std::vector<Move>& initial)
{
    auto host = host_test::makeHost (mrv0066HostedProduct(), { .blockSize = kBlock, .sampleRate = kRate, .hq = hq });
    host->setChannelTypes ({ 1, 2 });
    host->setParameter (kHQMode, hq ? 1.0f : 0.0f, false);
    for (const Move& m : initial)
        host->setParameter (m.index, plainOf (m.index, m.normalised), false);
    host->reset();
    return host;
}

std::vector<float> tone (std::size_t frames)
{
    std::vector<float> x (frames);
    for (std::size_t i = 0; i < frames; ++i)
        x[i] = (float) (0.8 * std::sin (2.0 * std::numbers::pi * 997.0 * (double) i / kRate));
    return x;
}

void PrintTo (const AutomationCase& k, std::ostream* os) { *os << k.name; }

class AttackAndReleaseSteps : public ::testing::TestWithParam<AutomationCase>
{};

// Attack or Release Time stepped as a user's automation lane does it, the
// tone under compression all along. Every output sample is finite (a
// compressor state broken by the steps turns every sample into NaN a few
// blocks after the last step), and
// once the last value has held for two seconds the output's level is that
// of a fresh instance started with the final values, within 0.1 dB over
// half a second (the compressor keeps no trace of the steps).
TEST_P (AttackAndReleaseSteps, OutputStaysFiniteAndReturnsToTheFinalSettingsSound)
{
    const auto& k = GetParam();
    std::vector<Move> initial;
    for (const Move& m : k.moves)
        if (m.block == 0) initial.push_back (m);
    // The values every parameter holds at the end.
    std::vector<Move> last;
    for (const Move& m : k.moves)
    {
        bool replaced = false;
        for (Move& l : last)
            if (l.index == m.index) l = m, replaced = true;
        if (! replaced) last.push_back (m);
    }

    constexpr unsigned kBlocks = 100;
    const std::size_t settled = (std::size_t) (2.0 * kRate), window = (std::size_t) (0.5 * kRate);
    const auto x = tone (kBlocks * kBlock + settled + window);

    auto host = hostWith (k.hq, initial);
    const auto y = host_test::render (*host, x, kBlock, [&] (std::size_t offset) {
        for (const Move& m : k.moves)
            if (m.block != 0 && offset == (std::size_t) m.block * kBlock)
                host->setParameter (m.index, plainOf (m.index, m.normalised), false);
    });

    std::size_t firstBad = y[0].size();
    for (const auto& channel : y)
        for (std::size_t i = 0; i < channel.size(); ++i)
            if (! std::isfinite (channel[i])) firstBad = std::min (firstBad, i);
    ASSERT_EQ (y[0].size(), firstBad) << "first non-finite output at block " << firstBad / kBlock;

    auto fresh = hostWith (k.hq, last);
    const auto z = host_test::render (*fresh, x, kBlock);
    const std::size_t from = x.size() - window;
    for (unsigned c = 0; c < 2; ++c)
    {
        double e = 0.0, r = 0.0;
        for (std::size_t i = from; i < x.size(); ++i)
        {
            e += (double) y[c][i] * y[c][i];
            r += (double) z[c][i] * z[c][i];
        }
        EXPECT_NEAR (0.0, 10.0 * std::log10 (e / r), 0.1) << "channel " << c;
    }
}

// Threshold −36.8 dB, Attack Time 2.069 s; after 40 blocks 8.2 ms, ten
// blocks later 50 ms, one block later 2.1 ms.
std::vector<Move> attackSteps()
{
    return { { 0, kThreshold, normalisedOf (kThreshold, -36.8f) }, { 0, kAttackTime, 0.904418f },
             { 40, kAttackTime, 0.298319f },                        { 50, kAttackTime, 0.5f },
             { 51, kAttackTime, 0.126764f } };
}

// Threshold −42.7 dB, Release Time 3.106 s → 1 ms → 2.110 s → 1 ms → 71 ms
// → 1 ms → 1.111 s within 22 blocks.
std::vector<Move> releaseSteps()
{
    std::vector<Move> moves { { 0, kThreshold, normalisedOf (kThreshold, -42.7f) },
                              { 0, kReleaseTime, normalisedOf (kReleaseTime, 3106.0f) } };
    const std::pair<unsigned, float> steps[] = { { 40, 1.0f },  { 41, 2110.0f }, { 50, 1.0f },
                                                 { 51, 71.0f }, { 59, 1.0f },    { 62, 1111.0f } };
    for (const auto& [block, ms] : steps)
        moves.push_back ({ block, kReleaseTime, normalisedOf (kReleaseTime, ms) });
    return moves;
}

// The host values of the attack case are the settings named beside them.
TEST (AttackAndReleaseStepValues, HostValuesAreTheNamedSettings)
{
    struct Row
    {
        unsigned index;
        float normalised, plain;
    };
    const Row rows[] = { { kThreshold, 0.387168f, -36.8f }, { kAttackTime, 0.904418f, 2069.0f },
                         { kAttackTime, 0.298319f, 8.2f },  { kAttackTime, 0.5f, 50.0f },
                         { kAttackTime, 0.126764f, 2.1f } };
    for (const Row& r : rows)
        EXPECT_NEAR (r.plain, plainOf (r.index, r.normalised), 1e-4f * std::fabs (r.plain)) << r.normalised;
}

INSTANTIATE_TEST_SUITE_P (Ostrel3, AttackAndReleaseSteps,
                          ::testing::Values (AutomationCase { "Attack", false, attackSteps() },
                                             AutomationCase { "AttackHQ", true, attackSteps() },
                                             AutomationCase { "Release", false, releaseSteps() },
                                             AutomationCase { "ReleaseHQ", true, releaseSteps() }),
                          [] (const auto& p) { return std::string (p.param.name); });

} // namespace

} // namespace test_MRV0066Automation
