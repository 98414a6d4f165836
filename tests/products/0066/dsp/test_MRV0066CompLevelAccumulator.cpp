#include "products/0066/dsp/MRV0066Comp.h"

#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace test_MRV0066CompLevelAccumulator
{

namespace
{

using LD = long double;
using Accumulator = MRV0066Comp::LevelAccumulator;

constexpr double kRate = 48000;
constexpr unsigned kBlock = 480; // 10 ms

// |H(f)|² of the 38 Hz high-pass as the loudness standard gives it
// (ITU-R BS.1770 RLB filter: second-order, Q 0.5003, +0.032 dB), evaluated
// from the analog prototype's bilinear transform in long double.
LD highPassPowerAt (LD f, LD fs)
{
    const LD w0 = 2 * std::numbers::pi_v<LD> * 38.1352322659308L / fs;
    const LD Q = 0.500336485098841L, G = 1.003713542945104L;
    const LD alpha = std::sin (w0) / (2 * Q), c = std::cos (w0);
    const std::complex<LD> z = std::polar<LD> (1, -2 * std::numbers::pi_v<LD> * f / fs);
    const std::complex<LD> num = G * (1 + c) / 2 * (1.0L - 2.0L * z + z * z);
    const std::complex<LD> den = (1 + alpha) - 2 * c * z + (1 - alpha) * z * z;
    return std::norm (num / den);
}

struct Signal
{
    unsigned channels;
    double amplitude, hz;
    std::size_t at = 0;

    void next (MRVAudioBuffer<double>& b, unsigned n)
    {
        for (unsigned i = 0; i < n; ++i, ++at)
            for (unsigned c = 0; c < channels; ++c)
                b.getChannel (c)[i] = amplitude * std::sin (2 * std::numbers::pi * hz / kRate * (double) at + c);
    }
};

void run (Accumulator& a, Signal& s, double seconds, bool restartFirst = false)
{
    MRVAudioBuffer<double> b (s.channels, kBlock);
    const unsigned blocks = (unsigned) std::lround (seconds * kRate / kBlock);
    for (unsigned k = 0; k < blocks; ++k)
    {
        s.next (b, kBlock);
        a.process (b, kBlock, restartFirst && k == 0);
    }
}

// The one-pole power smoother (1 % left after 0.3 s) passes part of the 2f
// ripple of a squared sine, up to mean · (1 + |P(2f)|) with P(f) = (1 − c) /
// (1 − c·e^(−jω)); the held value, taken at block ends, lies between the
// mean and that peak.
LD heldRippleAt (LD f, LD fs)
{
    const LD c = std::exp (-4.605171L / (fs * 0.3L));
    const std::complex<LD> z = std::polar<LD> (1, -2 * std::numbers::pi_v<LD> * 2 * f / fs);
    return 1 + std::abs ((1 - c) / (1.0L - c * z));
}

TEST (LevelAccumulator, SteadySineReadsItsHighPassedMeanSquare)
{
    struct Case
    {
        unsigned inputChannels;
        double amplitude, hz;
    };
    // A mono input feeds both channels of a stereo measure.
    for (const Case c : { Case { 2, 0.5, 1000 }, Case { 1, 0.5, 1000 }, Case { 2, 0.1, 60 }, Case { 2, 0.8, 25 } })
    {
        SCOPED_TRACE (c.hz);
        Accumulator a (kRate, kBlock, 2);
        EXPECT_FALSE (a.isSmoothedValid());
        Signal s { c.inputChannels, c.amplitude, c.hz };
        run (a, s, 8.0);
        ASSERT_TRUE (a.isSmoothedValid());
        const LD mean = c.amplitude * c.amplitude / 2 * highPassPowerAt (c.hz, kRate);
        EXPECT_GE (a.getSmoothed(), (double) (mean * 0.999L));
        EXPECT_LE (a.getSmoothed(), (double) (mean * heldRippleAt (c.hz, kRate) * 1.001L));
    }
}

TEST (LevelAccumulator, SilenceSettlesOnTheFloor)
{
    Accumulator a (kRate, kBlock, 2);
    Signal loud { 2, 0.5, 1000 };
    run (a, loud, 1.0);
    Signal silence { 2, 0.0, 1000 };
    MRVAudioBuffer<double> b (2, kBlock);
    for (int k = 0; k < 20000; ++k) // 200 s
    {
        silence.next (b, kBlock);
        a.process (b, kBlock, false);
        ASSERT_GE (a.getHeld(), Accumulator::kFloor);
        ASSERT_GE (a.getSmoothed(), Accumulator::kFloor);
    }
    EXPECT_NEAR (Accumulator::kFloor, a.getSmoothed(), 1e-3 * Accumulator::kFloor);
}

// The held peak falls towards the floor: 6 % of the way left after ten
// seconds normally, exp(−2.8134·t/10) after t seconds; after a restart a
// hundred times faster at first, returning to the normal rate over ten
// seconds: exp(−2.8134 ∫ dt / (10·(0.01 + t/10))) = ((0.01 + t/10) /
// 0.01)^(−2.8134), as long as the falling power itself does not hold it up.
TEST (LevelAccumulator, RestartSpeedsUpTheFall)
{
    for (const bool restart : { false, true })
    {
        SCOPED_TRACE (restart);
        Accumulator a (kRate, kBlock, 2);
        Signal loud { 2, 0.5, 1000 };
        run (a, loud, 3.0);
        const LD start = a.getHeld() - Accumulator::kFloor;

        Signal silence { 2, 0.0, 1000 };
        run (a, silence, 0.5, restart);
        const LD left = (a.getHeld() - Accumulator::kFloor) / start;
        if (restart)
        {
            EXPECT_GT ((double) left, (double) std::pow ((0.01L + 0.05L) / 0.01L, -2.8134108L));
            EXPECT_LT ((double) left, 0.02);
        }
        else
            EXPECT_NEAR ((double) std::exp (-2.8134108L * 0.05L), (double) left, 0.02);
        EXPECT_EQ (restart, a.getRamp() < 1.0f);

        run (a, silence, 10.0);
        EXPECT_EQ (1.0f, a.getRamp()) << "back to the normal rate within ten seconds";
    }
}

TEST (LevelAccumulator, ClearForgetsTheMeasure)
{
    Accumulator a (kRate, kBlock, 2);
    Signal loud { 2, 0.5, 1000 };
    run (a, loud, 1.0, true);
    a.clear();
    EXPECT_FALSE (a.isSmoothedValid());
    EXPECT_FALSE (a.isHeldValid());
    EXPECT_EQ (1.0f, a.getRamp());
    Signal quiet { 2, 0.01, 1000 };
    run (a, quiet, 0.01);
    ASSERT_TRUE (a.isSmoothedValid());
    EXPECT_LT (a.getHeld(), 1e-4f) << "the loud past is gone";
}

TEST (LevelAccumulator, ProcessAllocatesNothing)
{
    Accumulator a (kRate, 512, 6);
    MRVAudioBuffer<double> six (6, 512), one (1, 512), eight (8, 512);
    EXPECT_EQ (0u, test_support::allocationsDuring ([&] {
                   for (int k = 0; k < 30; ++k)
                   {
                       a.process (k % 3 == 0 ? six : k % 3 == 1 ? one : eight, 512 - (unsigned) k, k == 7);
                       if (k == 20) a.clear();
                   }
               }));
}

} // namespace

} // namespace test_MRV0066CompLevelAccumulator
