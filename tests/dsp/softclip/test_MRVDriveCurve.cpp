#include "dsp/softclip/MRVDriveCurve.h"

#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

using LD = long double;

TEST (CurveEQ, FftSizeDoublesWithEachOctaveAbove48kHz)
{
    struct Row
    {
        double rate;
        unsigned drive; // the drive curve's 1024 base
        unsigned tilt;  // a 4096 base
    };
    const Row rows[] = {
        { 32000, 1024, 4096 }, { 44100, 1024, 4096 },   { 48000, 1024, 4096 },   { 88200, 2048, 8192 },
        { 96000, 2048, 8192 }, { 176400, 4096, 16384 }, { 192000, 4096, 16384 }, { 384000, 8192, 32768 },
    };
    for (const Row& r : rows)
    {
        EXPECT_EQ (r.drive, MRVSoftClip::driveCurveFftSize (r.rate)) << r.rate;
        EXPECT_EQ (r.tilt, MRVCurveEQ<float>::fftSizeFor (4096, r.rate)) << r.rate;
    }
}

// The grid is the equaliser's (bin k at k fs / N), and the loudness
// reference is H(f) at every bin with its RMS.
TEST (CurveEQ, GridAndReferenceCurve)
{
    const double fs = 44100;
    MRVCurveEQ<double> eq (1024, 128, fs, 2);
    EXPECT_EQ (512u, eq.mBins);
    ASSERT_EQ (512u, eq.mFrequencies.size());
    LD sumOfSquares = 0;
    for (unsigned k = 0; k < eq.mBins; ++k)
    {
        const LD f = std::max<LD> (1, (LD) k * (LD) fs / 1024);
        ASSERT_NEAR ((LD) k * fs / 1024, (LD) eq.mFrequencies[k], 1e-9L) << k;
        const LD h = 1
                     / std::sqrt ((1 + std::pow (63 / f, 2.7L)) * (1 + std::pow (500 / f, 2.0L))
                                  * (1 + std::pow (f / 5000, 4.8L)) * (1 + std::pow (f / 100, 1.5L)));
        ASSERT_NEAR (h, (LD) eq.mReference[k], 1e-14L * std::max<LD> (h, 1e-3L)) << k;
        sumOfSquares += h * h;
    }
    EXPECT_NEAR (std::sqrt (sumOfSquares / 512), (LD) eq.mReferenceRms, 1e-13L);
}

TEST (DriveCurve, TiltGrowsWithDrivePastItsStart)
{
    struct Row
    {
        unsigned mode;
        double position;
        double tilt;
    };
    const Row rows[] = {
        { 0, 1.0, -13.0 }, { 0, 0.25, -6.5 }, { 0, 0.0, 0.0 }, { 0, -0.45, 0.0 },
        { 1, 1.0, -16.0 }, { 3, 1.0, -16.0 }, { 2, 1.0, 0.0 }, { 2, 0.5, 0.0 },
    };
    for (const Row& r : rows)
        EXPECT_DOUBLE_EQ (r.tilt, MRVSoftClip::driveTiltDb (softClipModes[r.mode], r.position))
            << r.mode << " at " << r.position;
    EXPECT_EQ (0.0, MRVSoftClip::driveTiltDb (defaultSoftClipMode, 1.0));
}

// Against the curve's formula in long double, over a 96 kHz grid; 0 dB at
// low frequencies, the tilt itself far above 4 kHz.
TEST (DriveCurve, CurveFollowsTheFormula)
{
    const unsigned n = 1024;
    std::vector<double> f (n), curve (n), w1 (n), w2 (n);
    for (unsigned k = 0; k < n; ++k)
        f[k] = k * 96000.0 / 2048;
    for (double T : { -16.0, -13.0, -6.5, -0.25, 3.0, 20.0 })
    {
        SCOPED_TRACE (T);
        MRVSoftClip::computeDriveCurveDb (f.data(), n, T, curve.data(), w1.data(), w2.data());
        const LD A = std::max<LD> (std::fabs ((LD) T), 12);
        const LD k = std::log10 (std::pow (10.0L, A / 10) - 1);
        const LD w = 1 / (std::pow (10.0L, k) + 1);
        for (unsigned i = 0; i < n; ++i)
        {
            const LD x = std::max<LD> (f[i], 1);
            const LD c = 1 / (std::pow (x / 400, k) + 1) + w * std::sqrt (1 / (std::pow (4000 / x, k) + 1));
            const LD expected = (-(LD) T / A) * 10 * std::log10 (c);
            ASSERT_NEAR (expected, (LD) curve[i], 1e-12L * (1 + std::fabs (expected))) << f[i] << " Hz";
        }
        EXPECT_NEAR (0.0, curve[0], 1e-3 * std::fabs (T));   // DC, taken at 1 Hz
        EXPECT_NEAR (T, curve[n - 1], 0.05 * std::fabs (T)); // 48 kHz
    }
    MRVSoftClip::computeDriveCurveDb (f.data(), n, 0.0, curve.data(), w1.data(), w2.data());
    for (double c : curve)
        ASSERT_EQ (0.0, c);
}

// Applying a tilt designs the equaliser without allocating; a tilt of 0
// makes it the exact identity again once its glide has ended.
TEST (DriveCurve, ApplyingATiltDesignsTheEqualiser)
{
    const unsigned B = 256;
    MRVCurveEQ<double> eq (MRVSoftClip::driveCurveFftSize (48000), B, 48000, 2);
    eq.mEq->setFadeTime (MRVSoftClip::driveCurveFadeMilliseconds);
    MRVAudioBuffer<double> gain (2, B);
    auto settle = [&] {
        bool filtered = false;
        for (int b = 0; b < 120; ++b) // 640 ms, beyond the 500 ms glide
        {
            for (unsigned c = 0; c < 2; ++c)
                std::fill (gain.getChannel (c), gain.getChannel (c) + B, 0.5);
            filtered = eq.mEq->process (gain, B);
        }
        return filtered;
    };

    const auto allocations = test_support::allocationsDuring ([&] { MRVSoftClip::applyDriveTilt (eq, -13.0); });
    EXPECT_EQ (0u, allocations);
    EXPECT_TRUE (settle());
    EXPECT_NEAR (-13.0, eq.mCurve[eq.mBins - 1], 1.0);
    // A constant gain sits at the curve's 0 dB end (within the FIR's
    // smoothing of the curve's slow start).
    EXPECT_NEAR (0.5, gain.getChannel (1)[B - 1], 0.5 * 0.05);

    MRVSoftClip::applyDriveTilt (eq, 0.0);
    EXPECT_FALSE (settle());
}

} // namespace
