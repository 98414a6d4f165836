#include "dsp/design/MRVFIRDesigner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace
{

using cld = std::complex<long double>;

// |H(e^{jω})| of taps h at bin k of an N-point grid, in long double.
long double magnitudeAt (const std::vector<double>& h, unsigned k, unsigned N)
{
    cld sum = 0;
    for (unsigned n = 0; n < h.size(); ++n)
        sum += (long double) h[n] * std::polar (1.0L, -2.0L * std::numbers::pi_v<long double> * k * n / N);
    return std::abs (sum);
}

std::vector<double> designWith (unsigned size, unsigned mode, const std::vector<double>& bins, bool decibels)
{
    MRVFIRDesigner designer (nullptr, size, mode);
    std::copy (bins.begin(), bins.end(), designer.getMagnitudes());
    std::vector<double> out (designer.getSize());
    designer.design (out.data(), decibels);
    return out;
}

TEST (FIRDesigner, SizeIsRaisedToAPowerOfTwo)
{
    struct Row
    {
        unsigned asked, N;
    };
    for (const Row r : { Row { 1000, 1024 }, Row { 1024, 1024 }, Row { 1025, 2048 }, Row { 3, 4 }, Row { 0, 0 } })
    {
        MRVFIRDesigner designer (nullptr, r.asked, MRVFIRDesigner::kLinearPhase);
        EXPECT_EQ (r.N, designer.getSize());
        EXPECT_EQ (r.N / 2, designer.getNumBins());
    }
    const double rate = 48000.0;
    EXPECT_EQ (48000.0, MRVFIRDesigner (&rate, 16, 0).getSampleRate());
}

TEST (FIRDesigner, FlatResponseIsAnImpulseAtTheCentreOrAtTheStart)
{
    struct Row
    {
        unsigned mode;
        bool decibels;
        double flat;
        unsigned peak;
    };
    const unsigned N = 256;
    const Row rows[] = {
        { MRVFIRDesigner::kLinearPhase, false, 1.0, N / 2 },
        { MRVFIRDesigner::kLinearPhase, true, 0.0, N / 2 },
        { MRVFIRDesigner::kMinimumPhase, false, 1.0, 0 },
        { MRVFIRDesigner::kMinimumPhase, true, 0.0, 0 },
    };
    for (const auto& r : rows)
    {
        const auto h = designWith (N, r.mode, std::vector<double> (N / 2, r.flat), r.decibels);
        for (unsigned i = 0; i < N; ++i)
            ASSERT_NEAR (i == r.peak ? 1.0 : 0.0, h[i], 1e-14)
                << "mode " << r.mode << ", dB " << r.decibels << ", tap " << i;
    }
}

// The zero-phase response of N/2 given bins (mirrored, the Nyquist bin
// repeating the last), h[n] = (1/N) Σ_k M[k] cos(2πkn/N), rotated by N/2.
TEST (FIRDesigner, LinearPhaseIsTheRotatedInverseDFT)
{
    const unsigned N = 64;
    std::vector<double> bins (N / 2);
    for (unsigned k = 0; k < N / 2; ++k)
        bins[k] = 1.0 / (1.0 + std::pow (k / 6.0, 4.0)) + 0.01 * k; // a low-pass shelf
    std::vector<long double> spectrum (N);
    for (unsigned k = 0; k < N / 2; ++k)
        spectrum[k] = bins[k];
    spectrum[N / 2] = bins[N / 2 - 1];
    for (unsigned k = 1; k < N / 2; ++k)
        spectrum[N - k] = bins[k];

    std::vector<double> dB (N / 2);
    for (unsigned k = 0; k < N / 2; ++k)
        dB[k] = 20.0 * std::log10 (bins[k]);
    const auto linear = designWith (N, MRVFIRDesigner::kLinearPhase, bins, false);
    const auto fromDecibels = designWith (N, MRVFIRDesigner::kLinearPhase, dB, true);

    for (unsigned n = 0; n < N; ++n)
    {
        long double h = 0;
        for (unsigned k = 0; k < N; ++k)
            h += spectrum[k] * std::cos (2.0L * std::numbers::pi_v<long double> * k * n / N);
        h /= N;
        const unsigned tap = (n + N / 2) % N;
        EXPECT_NEAR ((double) h, linear[tap], 1e-15) << "tap " << tap;
        EXPECT_NEAR ((double) h, fromDecibels[tap], 1e-14) << "tap " << tap;
    }
}

// A filter whose zeros lie inside the unit circle is the minimum-phase one
// of its magnitude: given |H| on a fine grid, the cepstrum method must give
// its taps back (up to the cepstrum's aliasing, negligible at this N).
TEST (FIRDesigner, MinimumPhaseRecoversAMinimumPhaseFilterFromItsMagnitude)
{
    // (1 − 0.5 z⁻¹)(1 + 0.3 z⁻¹)(1 − 0.8 z⁻¹): zeros at 0.5, −0.3 and 0.8.
    const std::vector<double> minimum = { 1.0, -1.0, 0.01, 0.12 };
    // The same magnitude with the zero at 0.5 reflected to 2: not minimum phase.
    const std::vector<double> reflected = { -0.5, 1.25, -0.38, -0.24 };
    const unsigned N = 4096;
    std::vector<double> bins (N / 2), dB (N / 2);
    for (unsigned k = 0; k < N / 2; ++k)
    {
        bins[k] = (double) magnitudeAt (reflected, k, N);
        dB[k] = 20.0 * std::log10 (bins[k]);
        ASSERT_NEAR (bins[k], (double) magnitudeAt (minimum, k, N), 1e-13);
    }
    for (const bool decibels : { false, true })
    {
        const auto h = designWith (N, MRVFIRDesigner::kMinimumPhase, decibels ? dB : bins, decibels);
        for (unsigned n = 0; n < N; ++n)
            ASSERT_NEAR (n < minimum.size() ? minimum[n] : 0.0, h[n], 1e-9) << "dB " << decibels << ", tap " << n;
    }
}

TEST (FIRDesigner, DesignIsRepeatableAfterRewritingTheMagnitudes)
{
    const unsigned N = 128;
    std::vector<double> bins (N / 2);
    for (unsigned k = 0; k < N / 2; ++k)
        bins[k] = 0.5 + 0.5 * std::cos (k * 0.1);
    MRVFIRDesigner designer (nullptr, N, MRVFIRDesigner::kMinimumPhase);
    std::vector<double> first (N), second (N);
    std::copy (bins.begin(), bins.end(), designer.getMagnitudes());
    designer.design (first.data(), false);
    std::copy (bins.begin(), bins.end(), designer.getMagnitudes());
    designer.design (second.data(), false);
    EXPECT_EQ (first, second);
}

} // namespace
