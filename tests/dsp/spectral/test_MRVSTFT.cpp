/*
 * Checks the single-size and the multi-band spectral analysers, and the Cartesian-to-polar
 * conversion, against values that can be worked out by hand or recomputed independently. Each STFT
 * test but the refusal one builds an analyser and compares its window or spectrum with a
 * reference; analyze() takes one channel of one whole frame, and the result is read back through
 * spectrum(). Several tests fill only channel 1 of two, so a result landing in the wrong channel
 * shows up as a non-zero value in channel 0.
 */
#include "dsp/spectral/MRVSTFT.h"

#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>

namespace
{

using C = std::complex<double>;

// The spectrum keeps real and imaginary parts in separate arrays; joining them as a double complex
// lets the tests subtract and compare a bin as one value.
C bin (const MRVSpectrum::Cartesian<float>& s, unsigned channel, unsigned k)
{
    return { s.real().getChannel (channel)[k], s.imag().getChannel (channel)[k] };
}

// `cycles` counts periods over the whole n samples, so a whole number k puts the tone exactly on
// bin k of an n-point transform.
std::vector<float> cosine (unsigned n, double cycles, double amplitude, double phase)
{
    std::vector<float> x (n);
    for (unsigned i = 0; i < n; ++i)
        x[i] = (float) (amplitude * std::cos (2.0 * std::numbers::pi * cycles * i / n + phase));
    return x;
}

} // namespace

// A sinusoid centred on bin k reads its amplitude and phase there; with the
// Hann window the neighbours read half of it with opposite sign and every
// other bin nothing, without a window the neighbours read nothing as well.
TEST (STFT, SinusoidOnABinReadsItsAmplitude)
{
    struct Row
    {
        unsigned size, k;
        double amplitude, phase;
        unsigned mode;
    };
    const Row rows[] = {
        { 1024, 37, 1.0, 0.3, 1 }, { 4096, 2000, 0.25, -2.0, 0 }, { 256, 5, 1.0, 1.0, 2 }, { 2048, 1000, 0.5, 0.0, 7 }
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (testing::Message() << r.size << " points, bin " << r.k << ", mode " << r.mode);
        MRVSingleSTFT<float> stft ({ .blockSize = 512, .channelCount = 1 }, r.size, r.size / 4, r.mode);
        const auto x = cosine (r.size, r.k, r.amplitude, r.phase);
        stft.analyze (x.data(), 0);
        const auto& s = *stft.spectrum();
        ASSERT_EQ (r.size / 2 + 1, s.getNumBins());

        // Modes 0 and 1 are expected to apply the window, the table's other modes (2 and 7) none.
        const bool hann = r.mode <= 1;
        const C expected = std::polar (r.amplitude, r.phase);
        for (unsigned k = 0; k <= r.size / 2; ++k)
        {
            // For the 4096-point row, bin 2000 is expected at magnitude 0.25 and bins 1999 and
            // 2001 at 0.125 with opposite sign, but only if the mode is windowed. The neighbour
            // test adds 1 instead of subtracting, so the unsigned k cannot wrap at bin 0.
            C want = 0.0;
            if (k == r.k)
                want = expected;
            else if (hann && (k + 1 == r.k || k == r.k + 1))
                want = -0.5 * expected;
            // The tolerance grows with the transform size: 2e-6 at 256 points, 3.2e-5 at 4096.
            EXPECT_LT (std::abs (bin (s, 0, k) - want), 2e-6 * r.size / 256) << "bin " << k;
        }
    }
}

// A constant c reads 2c in bin 0 with either window, and c itself at
// Nyquist for an alternating ±c; a frame of zeros gives zeros everywhere.
TEST (STFT, ConstantAndSilence)
{
    for (bool kaiser : { false, true })
        for (unsigned mode : { 1u, 2u })
        {
            SCOPED_TRACE (testing::Message() << (kaiser ? "Kaiser" : "Hann") << ", mode " << mode);
            MRVSingleSTFT<float> stft ({ .blockSize = 64, .channelCount = 2 }, 512, 128, mode, kaiser);
            std::vector<float> x (512, 0.75f);
            stft.analyze (x.data(), 1);
            const auto& s = *stft.spectrum();
            EXPECT_NEAR (1.5, std::real (bin (s, 1, 0)), 1e-5);
            EXPECT_EQ (0.0, std::imag (bin (s, 1, 0)));

            // The alternating input completes 256 cycles in 512 samples, which is the last bin; it
            // is expected at 1.5, twice the amplitude 0.75.
            if (mode == 2)
            {
                for (unsigned i = 0; i < 512; ++i)
                    x[i] = i % 2 ? -0.75f : 0.75f;
                stft.analyze (x.data(), 1);
                EXPECT_NEAR (1.5, std::real (bin (s, 1, 256)), 1e-5);
                EXPECT_EQ (0.0, std::imag (bin (s, 1, 256)));
            }

            // Channel 1 still holds the previous result here, so this also shows that a silent
            // frame overwrites it. Channel 0 was never analysed and must have stayed zero.
            std::fill (x.begin(), x.end(), 0.0f);
            stft.analyze (x.data(), 1);
            for (unsigned c = 0; c < 2; ++c)
                for (unsigned k = 0; k <= 256; ++k)
                    ASSERT_EQ (C (0.0), bin (s, c, k)) << "channel " << c << " bin " << k;
        }
}

// The windows are the periodic Hann window and the symmetric Kaiser window
// of β = 8.168141 (the Bessel function from the standard library here), both
// scaled to mean 1.
TEST (STFT, WindowsHaveMeanOne)
{
    for (bool kaiser : { false, true })
        for (unsigned n : { 2u, 64u, 1024u })
        {
            SCOPED_TRACE (testing::Message() << (kaiser ? "Kaiser " : "Hann ") << n);
            MRVSingleSTFT<float> stft ({ .blockSize = 64, .channelCount = 1 }, n, n, 1, kaiser);
            std::vector<long double> ref (n);
            long double sum = 0.0L;
            for (unsigned i = 0; i < n; ++i)
            {
                if (kaiser)
                {
                    // Dividing by n - 1 makes t run from -1 to exactly 1, the symmetric form,
                    // whereas the Hann branch divides by n. With n = 2 Kaiser gives 1, 1 and Hann
                    // 0, 2, both of mean 1.
                    const long double t = 2.0L * i / (n - 1) - 1.0L;
                    // The max keeps rounding near t = ±1 from passing a negative number to the
                    // square root.
                    ref[i] = std::cyl_bessel_i (0.0L, 8.168141L * std::sqrt (std::max (1.0L - t * t, 0.0L)));
                }
                else
                    ref[i] = 1.0L - std::cos (2.0L * std::numbers::pi_v<long double> * i / n);
                sum += ref[i];
            }
            // Multiplying by n / sum scales the reference to mean 1. The tolerance is absolute for
            // values up to 1 and relative above.
            for (unsigned i = 0; i < n; ++i)
                ASSERT_NEAR ((double) (ref[i] * n / sum), stft.window()[i],
                             2e-6 * std::max (1.0, (double) (ref[i] * n / sum)))
                    << i;
        }
}

// Bands of 4096 and 1024 in a 4096 frame: the small band reads samples
// 1536 … 2559, exactly as a single analyser given that part of the frame.
TEST (STFT, EachBandAnalysesTheCentreOfTheFrame)
{
    MRVSTFTSettings settings;
    settings.bandCount = 2;
    settings.maxSize = 4096;
    settings.hop = 1024;
    settings.bandSizes = { 4096, 1024 };
    MRVMultirateSTFT<float> stft ({ .blockSize = 512, .channelCount = 2 }, settings);
    EXPECT_EQ (0u, stft.frameOffset (0));
    // The small band is centred: (4096 - 1024) / 2 = 1536.
    EXPECT_EQ (1536u, stft.frameOffset (1));

    // The fixed seed keeps the frame the same in every run; noise, unlike a steady tone, would
    // expose a band read from a shifted position.
    std::mt19937 rng (5);
    std::uniform_real_distribution<float> d (-1.0f, 1.0f);
    std::vector<float> frame (4096);
    for (auto& v : frame)
        v = d (rng);
    stft.analyze (frame.data(), 1);

    MRVSingleSTFT<float> large ({ .blockSize = 512, .channelCount = 1 }, 4096, 1024),
        small ({ .blockSize = 512, .channelCount = 1 }, 1024, 256);
    large.analyze (frame.data(), 0);
    small.analyze (frame.data() + 1536, 0);
    for (unsigned band = 0; band < 2; ++band)
    {
        const auto& got = *stft.spectrum (band);
        const auto& want = band == 0 ? *large.spectrum() : *small.spectrum();
        ASSERT_EQ (want.getNumBins(), got.getNumBins());
        for (unsigned k = 0; k < got.getNumBins(); ++k)
        {
            // Compared exactly, without a tolerance: a band must give the same bits as a single
            // analyser of its size.
            ASSERT_EQ (bin (want, 0, k), bin (got, 1, k)) << "band " << band << " bin " << k;
            ASSERT_EQ (C (0.0), bin (got, 0, k));
        }
    }
    // Has to follow the loop above, because it writes channel 0, which the loop expects to be
    // zero.
    EXPECT_EQ (0u, test_support::allocationsDuring ([&] { stft.analyze (frame.data(), 0); }));
}

// Each row breaks one rule, and the constructor must throw a std::runtime_error with exactly that
// text, so rewording a message means changing it here too. The size 1000 lies within 2 … 1024 and
// is therefore refused only by the FFT's power-of-two check.
TEST (STFT, SettingsThatWouldReadOutsideTheFrameAreRefused)
{
    struct Row
    {
        unsigned count, maxSize;
        std::vector<unsigned> sizes;
        const char* message;
    };
    const Row rows[] = {
        { 2, 1024, { 1024, 2048 }, "MRVMultirateSTFT: band size above the largest transform size" },
        { 3, 1024, { 1024, 512 }, "MRVMultirateSTFT: band count does not match the band sizes" },
        { 1, 1024, { 1 }, "MRVMultirateSTFT: band size below 2" },
        { 1, 1024, { 1000 }, "vMRV_FFT: FFT length is not a power of two" },
    };
    for (const auto& r : rows)
    {
        MRVSTFTSettings settings;
        settings.bandCount = r.count;
        settings.maxSize = r.maxSize;
        settings.bandSizes = r.sizes;
        try
        {
            MRVMultirateSTFT<float> stft ({ .blockSize = 64, .channelCount = 1 }, settings);
            ADD_FAILURE() << "no error for " << r.message;
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_STREQ (r.message, e.what());
        }
    }
}

TEST (Spectrum, PolarFromCartesian)
{
    MRVSpectrum::Cartesian<float> cartesian (2, 3);
    MRVSpectrum::Polar<float> polar (2, 3);
    // A new spectrum must start at zero, before anything is written to it.
    for (unsigned c = 0; c < 2; ++c)
        for (unsigned k = 0; k < 3; ++k)
        {
            EXPECT_EQ (0.0f, cartesian.real().getChannel (c)[k]);
            EXPECT_EQ (0.0f, polar.phase().getChannel (c)[k]);
        }
    // The bins cover a general point and both axes: 3 + 4i has magnitude 5, -2i has phase -π/2,
    // and -1 with a positive zero imaginary part has phase +π.
    const float re[3] = { 3.0f, 0.0f, -1.0f }, im[3] = { 4.0f, -2.0f, 0.0f };
    std::copy_n (re, 3, cartesian.real().getChannel (1));
    std::copy_n (im, 3, cartesian.imag().getChannel (1));
    polar.setFrom (cartesian, 1);
    for (unsigned k = 0; k < 3; ++k)
    {
        EXPECT_NEAR (std::hypot (re[k], im[k]), polar.magnitude().getChannel (1)[k], 1e-6);
        EXPECT_NEAR (std::atan2 (im[k], re[k]), polar.phase().getChannel (1)[k], 1e-6);
        // Converting channel 1 must leave channel 0 untouched.
        EXPECT_EQ (0.0f, polar.magnitude().getChannel (0)[k]);
    }
}
