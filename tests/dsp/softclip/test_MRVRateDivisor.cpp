// How the oversampled stages' factors are divided at high DSP rates, by the
// two products' rules.
#include "dsp/softclip/MRVRateDivisor.h"
#include "dsp/softclip/MRVXformerOversampling.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{

struct Row
{
    double rate;
    unsigned whole;       // floor(fs / 88200), at least 1
    unsigned logarithmic; // floor(2^(log2 fs − log2 88200)) in double, at least 1
};

// Where the rules differ: exact odd multiples of 88.2 kHz from 264.6 kHz on,
// whose quotient the logarithms bring back a few units low.
const Row rows[] = {
    { 44100, 1, 1 },  { 48000, 1, 1 },  { 88200, 1, 1 },     { 96000, 1, 1 },  { 176399, 1, 1 }, { 176400, 2, 2 },
    { 192000, 2, 2 }, { 264600, 3, 2 }, { 264601, 3, 3 },    { 352800, 4, 4 }, { 384000, 4, 4 }, { 529200, 6, 5 },
    { 705600, 8, 8 }, { 768000, 8, 8 }, { 1411200, 16, 16 }, { 0, 1, 1 },      { -48000, 1, 1 },
};

TEST (RateDivisor, ByRule)
{
    for (const Row& r : rows)
    {
        EXPECT_EQ (r.whole, rateDivisor (r.rate, MRVRateDivisor::wholeMultiples)) << r.rate;
        EXPECT_EQ (r.logarithmic, rateDivisor (r.rate, MRVRateDivisor::logarithmic)) << r.rate;
    }
    EXPECT_EQ (1u, rateDivisor (std::numeric_limits<double>::quiet_NaN(), MRVRateDivisor::logarithmic));
}

// The saturation stage's 16 divided by each rule, never below 1: at
// 264.6 kHz the soft-clip product runs it at 8 where the compressor product
// runs it at 5.
TEST (RateDivisor, SaturationFactor)
{
    for (const Row& r : rows)
    {
        if (r.rate <= 0) continue;
        for (const auto rule : { MRVRateDivisor::wholeMultiples, MRVRateDivisor::logarithmic })
        {
            const unsigned d = rule == MRVRateDivisor::logarithmic ? r.logarithmic : r.whole;
            EXPECT_EQ (d >= 16 ? 1u : 16u / d, MRVSoftClip::saturationOversamplingFactor (r.rate, true, rule))
                << r.rate;
        }
    }
    EXPECT_EQ (8u, MRVSoftClip::saturationOversamplingFactor (264600, true, MRVRateDivisor::logarithmic));
    EXPECT_EQ (5u, MRVSoftClip::saturationOversamplingFactor (264600, true));
    EXPECT_EQ (1u, MRVSoftClip::saturationOversamplingFactor (264600, false, MRVRateDivisor::logarithmic));
}

} // namespace
