#include "dsp/dynamics/MRV0066Sidechain.h"

#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

namespace
{

using LD = long double;
using Row = MRV0066Sidechain::Row;

// The compressor's rows start at 28; the object only sees offsets from the
// first row, so any position works.
constexpr unsigned kFirst = 28;

MRVAudioSetup setupFor (double rate, unsigned block, unsigned channels)
{
    return MRVAudioSetup { block, rate, std::make_shared<MRVResetter>(), channels };
}

// A parameter block as a new DSP sees it: every row changed.
struct Settings
{
    float filterOn = 1, tilt = 0, freqLow = 125, resLow = 0, slopeLow = 0, freqHigh = 4000, resHigh = 0, slopeHigh = 0,
          scale = 0, trim = 0, source = 0, listen = 0, blend = 100;

    std::vector<MRVParameterState> states() const
    {
        std::vector<MRVParameterState> p (57);
        const float rows[] = { filterOn,  tilt,  freqLow, resLow, slopeLow, freqHigh, resHigh,
                               slopeHigh, scale, trim,    source, listen,   blend };
        for (unsigned r = 0; r < Row::rowCount; ++r)
        {
            p[kFirst + r].value = rows[r];
            p[kFirst + r].changed = true;
        }
        return p;
    }
};

void fill (MRVAudioBuffer<double>& b, double v, unsigned n)
{
    for (unsigned c = 0; c < b.getNumChannels(); ++c)
        std::fill (b.getChannel (c), b.getChannel (c) + n, v);
}

void fill (MRVAudioBuffer<float>& b, float v, unsigned n)
{
    for (unsigned c = 0; c < b.getNumChannels(); ++c)
        std::fill (b.getChannel (c), b.getChannel (c) + n, v);
}

void runBlocks (MRV0066Sidechain& s, const MRVAudioBuffer<double>& main, const MRVAudioBuffer<float>& ext, bool present,
                unsigned blocks, unsigned n)
{
    for (unsigned b = 0; b < blocks; ++b)
    {
        s.selectSource (main, ext, present, n);
        s.filter (n);
    }
}

// Sidechain Filter Off with every other control far from neutral: tilt,
// resonance, slope and trim are all bypassed, the cutoffs alone remain, and
// the detector hears the signal unchanged from the first block on.
TEST (Sidechain, FilterOffKeepsTheSignal)
{
    for (const float on : { 0.0f, 1.0f })
    {
        SCOPED_TRACE (on);
        auto setup = setupFor (48000, 256, 2);
        MRV0066Sidechain s (setup);
        setup.resetter->resetAll(); // as the DSP host does with a new DSP: first targets are jumped to
        Settings settings;
        settings.filterOn = on;
        settings.tilt = 12;
        settings.freqLow = 500;
        settings.resLow = 12;
        settings.slopeLow = -50;
        settings.freqHigh = 2000;
        settings.resHigh = -6;
        settings.slopeHigh = 80;
        settings.trim = 12;
        s.applyFilterParameterChanges (settings.states(), kFirst);

        std::mt19937 rng (3);
        std::normal_distribution<double> noise (0, 0.2);
        MRVAudioBuffer<double> main (2, 256);
        MRVAudioBuffer<float> ext (2, 256);
        double largest = 0;
        for (int b = 0; b < 100; ++b)
        {
            for (unsigned c = 0; c < 2; ++c)
                for (unsigned i = 0; i < 256; ++i)
                    main.getChannel (c)[i] = noise (rng);
            s.selectSource (main, ext, false, 256);
            s.filter (256);
            for (unsigned c = 0; c < 2; ++c)
                for (unsigned i = 0; i < 256; ++i)
                    largest = std::max (largest, std::fabs (s.signal().getChannel (c)[i] - main.getChannel (c)[i]));
        }
        if (on == 0.0f)
            EXPECT_LE (largest, 1e-12);
        else
            EXPECT_GT (largest, 0.1) << "with the filter on the same settings must change the signal";
    }
}

// The slope controls reach the ladder as its slope control: (25^(−x) − 1)/3
// for x ≤ 0, −4x above; the filter switch zeroes them.
TEST (Sidechain, SlopePercentMapsToTheLadderSlopeControl)
{
    struct Case
    {
        float percent, on;
        double control;
    };
    const Case cases[] = { { -100, 1, 8.0 }, { 100, 1, -4.0 }, { 0, 1, 0.0 },  { -50, 1, 4.0 / 3.0 },
                           { 25, 1, -1.0 },  { -100, 0, 0.0 }, { 100, 0, 0.0 } };
    MRV0066Sidechain s (setupFor (44100, 128, 1));
    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.percent);
        s.setLowFilter (125, 6, k.percent, k.on);
        s.setHighFilter (4000, -3, k.percent, k.on);
        EXPECT_NEAR (k.control, s.lowFilter().slopeControl().getTarget(), 1e-12);
        EXPECT_NEAR (k.control, s.highFilter().slopeControl().getTarget(), 1e-12);
        EXPECT_EQ (k.on * 6.0, s.lowFilter().resonanceControl().getTarget());
        EXPECT_EQ (k.on * -3.0, s.highFilter().resonanceControl().getTarget());
    }
    EXPECT_TRUE (s.lowFilter().isHighPass());
    EXPECT_FALSE (s.highFilter().isHighPass());
}

// Equal-power source blend: at 50 % the main and the external signals are
// each weighted by cos(π/4) = sin(π/4).
TEST (Sidechain, SourceBlend)
{
    const double k = 1.0 / std::sqrt ((LD) 2);
    struct Case
    {
        const char* what;
        float source, blend;
        bool present;
        unsigned extChannels;
        double expected[3]; // per detector channel, main = 0.3, 0.4, 0.5 and external = −0.5
    };
    const Case cases[] = {
        { "internal", 0, 50, true, 2, { 0.3, 0.4, 0.5 } },
        { "external 50 %", 1, 50, true, 3, { k * (0.3 - 0.5), k * (0.4 - 0.5), k * (0.5 - 0.5) } },
        { "external 100 %", 1, 100, true, 3, { -0.5, -0.5, -0.5 } },
        { "mono external feeds every channel", 1, 100, true, 1, { -0.5, -0.5, -0.5 } },
        // A detector channel without an external channel hears the main signal.
        { "two external channels for three", 1, 100, true, 2, { -0.5, -0.5, 0.5 } },
        // Selected but the host gives no sidechain: its silence is blended in.
        { "external absent 50 %", 1, 50, false, 3, { k * 0.3, k * 0.4, k * 0.5 } },
        { "external absent 100 %", 1, 100, false, 3, { 0, 0, 0 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        MRV0066Sidechain s (setupFor (48000, 512, 3));
        Settings settings;
        settings.source = c.source;
        settings.blend = c.blend;
        s.applyFilterParameterChanges (settings.states(), kFirst);
        EXPECT_EQ (c.source == 1, s.isExternalSelected());

        MRVAudioBuffer<double> main (3, 512);
        for (unsigned ch = 0; ch < 3; ++ch)
            std::fill (main.getChannel (ch), main.getChannel (ch) + 512, 0.3 + 0.1 * ch);
        MRVAudioBuffer<float> ext (c.extChannels, 512);
        fill (ext, c.present ? -0.5f : 0.0f, 512);
        for (int b = 0; b < 40; ++b) // the blend settles within 0.1 s
            s.selectSource (main, ext, c.present, 512);
        for (unsigned ch = 0; ch < 3; ++ch)
            for (unsigned i = 0; i < 512; i += 101)
                ASSERT_NEAR (c.expected[ch], s.signal().getChannel (ch)[i], 1e-12) << ch << " " << i;
    }
}

// Trim: a gain in dB with the filter on, −96 mutes, and the filter switch
// bypasses it.
TEST (Sidechain, Trim)
{
    struct Case
    {
        float trim, on;
        double gain;
    };
    const Case cases[] = { { 6, 1, std::pow (10.0, 6.0 / 20) },
                           { -12, 1, std::pow (10.0, -12.0 / 20) },
                           { -96, 1, 0.0 },
                           { -95.5f, 1, std::pow (10.0, -95.5 / 20) },
                           { -96, 0, 1.0 },
                           { 36, 0, 1.0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.trim);
        MRV0066Sidechain s (setupFor (48000, 512, 2));
        Settings settings;
        settings.filterOn = c.on;
        settings.trim = c.trim;
        settings.freqLow = 20;     // the ladders' corners far from the test signal
        settings.freqHigh = 20000; // (with zero slope they pass it anyway)
        s.applyFilterParameterChanges (settings.states(), kFirst);
        MRVAudioBuffer<double> main (2, 512);
        MRVAudioBuffer<float> ext (2, 512);
        for (unsigned ch = 0; ch < 2; ++ch)
            for (unsigned i = 0; i < 512; ++i)
                main.getChannel (ch)[i] = 0.5 * std::sin (2 * std::numbers::pi * 1000 / 48000 * i);
        runBlocks (s, main, ext, false, 60, 512); // the trim glides in 0.25 s or less
        for (unsigned ch = 0; ch < 2; ++ch)
            for (unsigned i = 0; i < 512; ++i)
                ASSERT_NEAR (c.gain * main.getChannel (ch)[i], s.signal().getChannel (ch)[i],
                             1e-6 * std::max (1.0, c.gain))
                    << i;
    }
}

// The tilt curve, from the description in long double: a logistic step in
// log frequency between 20 Hz and 20 kHz, p = log10(10^(A/10) − 1)/3 with
// A = max(2|T|, 12), c(f) = 1/((f/20)^p + 1) + 10^(−A/10)·sqrt(1/((20000/f)^p
// + 1)), tilt t(f) = c(f)^(−2T/(2A)), offset so that the RMS of w·t equals
// that of w.
struct TiltReference
{
    std::vector<LD> dB;

    TiltReference (const MRV0066Sidechain& s, LD T)
    {
        const unsigned P = s.getTiltPoints();
        const LD A = std::max<LD> (std::fabs (2 * T), 12);
        const LD p = std::log10 (std::pow (10.0L, A / 10) - 1) / 3;
        const LD z = std::pow (10.0L, -A / 10);
        std::vector<LD> t (P), w (P);
        LD sw = 0, swt = 0;
        for (unsigned k = 0; k < P; ++k)
        {
            const LD f = std::max<LD> (s.tiltFrequencies()[k], 1);
            const LD c = 1 / (std::pow (f / 20, p) + 1) + z * std::sqrt (1 / (std::pow (20000 / f, p) + 1));
            t[k] = std::pow (c, -(2 * T) / (2 * A));
            w[k] = std::sqrt (1 / (1 + std::pow (63 / f, 2.7L))) * std::sqrt (1 / (1 + std::pow (500 / f, 2.0L)))
                   * std::sqrt (1 / (1 + std::pow (f / 5000, 4.8L))) * std::sqrt (1 / (1 + std::pow (f / 100, 1.5L)));
            sw += w[k] * w[k];
            swt += w[k] * w[k] * t[k] * t[k];
        }
        const LD G = 10 * std::log10 (sw / swt);
        for (unsigned k = 0; k < P; ++k)
            dB.push_back (20 * std::log10 (t[k]) + G);
    }
};

TEST (Sidechain, TiltCurveAndLengthFollowTheRate)
{
    struct Case
    {
        double rate;
        unsigned length;
        float tilt;
    };
    const Case cases[] = { { 44100, 4096, 6 }, { 48000, 4096, -6 }, { 96000, 8192, 15 }, { 192000, 16384, -30 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        MRV0066Sidechain s (setupFor (c.rate, 128, 1));
        EXPECT_EQ (c.length, s.getTiltLength());
        EXPECT_EQ (c.length, s.tiltEQ().getFIRLength());
        s.setTilt (c.tilt, 1);
        const TiltReference ref (s, c.tilt);
        for (unsigned k = 0; k < s.getTiltPoints(); ++k)
            ASSERT_NEAR ((double) ref.dB[k], s.tiltCurve()[k], 1e-9) << k;
        // It tilts: the top of the band lies well over T dB above the bottom.
        const unsigned top = s.getTiltPoints() - 1;
        EXPECT_GT (std::fabs (s.tiltCurve()[top] - s.tiltCurve()[1]), std::fabs (c.tilt));
        EXPECT_EQ (c.tilt > 0, s.tiltCurve()[top] > s.tiltCurve()[1]);

        s.setTilt (c.tilt, 0); // off: flat
        for (unsigned k = 0; k < s.getTiltPoints(); ++k)
            ASSERT_EQ (0.0, s.tiltCurve()[k]) << k;
    }
}

// |H| at k·fs/L for k = 0 … P − 1 of an FIR, in long double (Horner).
std::vector<LD> responseOnGrid (const MRVFIRKernel<float>& kernel, unsigned P)
{
    std::vector<LD> magnitude (P);
    for (unsigned k = 0; k < P; ++k)
    {
        const std::complex<LD> z = std::polar<LD> (1, -2 * std::numbers::pi_v<LD> * (LD) k / (LD) kernel.length);
        std::complex<LD> H = 0;
        for (unsigned j = kernel.length; j-- > 0;)
            H = H * z + (LD) kernel.taps[j];
        magnitude[k] = std::abs (H);
    }
    return magnitude;
}

// What the normalisation is for: the designed equaliser keeps the detector's
// RMS under the loudness weighting, whatever the tilt; and it does follow the
// tilted curve across the band.
TEST (Sidechain, TiltedDetectorKeepsTheWeightedRms)
{
    for (const float tilt : { 6.0f, -6.0f, 15.0f, -30.0f })
    {
        SCOPED_TRACE (tilt);
        MRV0066Sidechain s (setupFor (48000, 128, 1));
        s.setTilt (tilt, 1);
        const unsigned P = s.getTiltPoints();
        const auto H = responseOnGrid (s.tiltEQ().getKernel(), P);
        const TiltReference ref (s, tilt);

        LD sw = 0, swh = 0, deviation = 0;
        for (unsigned k = 0; k < P; ++k)
        {
            const LD w = s.tiltWeights()[k];
            sw += w * w;
            swh += w * w * H[k] * H[k];
            const double f = s.tiltFrequencies()[k];
            if (f >= 50 && f <= 15000) deviation = std::max (deviation, std::fabs (20 * std::log10 (H[k]) - ref.dB[k]));
        }
        EXPECT_NEAR (0.0, (double) (10 * std::log10 (swh / sw)), 0.05);
        EXPECT_LT ((double) deviation, 0.3);
    }
}

// Only rows whose flags are set act, and the listen row waits for its own call.
TEST (Sidechain, ParameterIntakeActsOnChangedRows)
{
    MRV0066Sidechain s (setupFor (48000, 128, 2));
    Settings settings;
    settings.slopeLow = -100;
    settings.trim = 6;
    settings.listen = 1;
    auto p = settings.states();
    s.applyFilterParameterChanges (p, kFirst);
    EXPECT_NEAR (8.0, s.lowFilter().slopeControl().getTarget(), 1e-12);
    EXPECT_EQ (0.0, s.listen().getTarget());
    s.applyListenParameterChange (p, kFirst);
    EXPECT_EQ (1.0, s.listen().getTarget());

    for (auto& state : p)
        state.changed = false;
    p[kFirst + Row::rowSlopeLow].value = 100; // value moved, flag not set
    p[kFirst + Row::rowTrim].value = -96;
    p[kFirst + Row::rowTrim].changed = true;
    s.applyFilterParameterChanges (p, kFirst);
    EXPECT_NEAR (8.0, s.lowFilter().slopeControl().getTarget(), 1e-12);
    EXPECT_EQ (0.0, s.trim().getTarget());

    // The switch alone re-applies every setting it gates.
    p[kFirst + Row::rowTrim].changed = false;
    p[kFirst + Row::rowFilterOn].value = 0;
    p[kFirst + Row::rowFilterOn].changed = true;
    s.applyFilterParameterChanges (p, kFirst);
    EXPECT_EQ (0.0, s.lowFilter().slopeControl().getTarget());
    EXPECT_EQ (1.0, s.trim().getTarget());

    // A table too short for the rows is left alone.
    std::vector<MRVParameterState> shortTable (kFirst + 5);
    s.applyFilterParameterChanges (shortTable, kFirst);
    EXPECT_EQ (1.0, s.trim().getTarget());
}

TEST (Sidechain, ResetClearsTheListenDelayOnlyWhenInUse)
{
    auto setup = setupFor (48000, 64, 1);
    MRV0066Sidechain s (setup);
    s.reset(); // never sized: nothing to clear
    s.listenDelay().setup ({ .blockSize = 64, .channelCount = 1 }, 10);
    MRVAudioBuffer<double> x (1, 64), y (1, 64);
    fill (x, 1.0, 64);
    s.listenDelay().write (x, 64);
    s.setListenDelayInUse (true);
    setup.resetter->resetAll();
    EXPECT_FALSE (s.isListenDelayInUse());
    s.listenDelay().read (10, y, 64);
    for (unsigned i = 0; i < 64; ++i)
        ASSERT_EQ (0.0, y.getChannel (0)[i]);
}

TEST (Sidechain, BlocksAllocateNothing)
{
    MRV0066Sidechain s (setupFor (48000, 512, 2));
    Settings settings;
    settings.source = 1;
    settings.blend = 70;
    settings.tilt = 3;
    settings.slopeLow = -40;
    settings.resHigh = 6;
    auto p = settings.states();
    s.applyFilterParameterChanges (p, kFirst);
    MRVAudioBuffer<double> main (2, 512);
    MRVAudioBuffer<float> ext (1, 512);
    fill (main, 0.25, 512);
    fill (ext, -0.1f, 512);
    runBlocks (s, main, ext, true, 2, 512);
    EXPECT_EQ (0u, test_support::allocationsDuring ([&] {
                   for (int b = 0; b < 50; ++b)
                   {
                       p[kFirst + Row::rowTilt].value = (float) (b % 7) - 3;
                       p[kFirst + Row::rowBlend].value = (float) (b % 5) * 20;
                       s.applyFilterParameterChanges (p, kFirst);
                       s.applyListenParameterChange (p, kFirst);
                       s.selectSource (main, ext, b % 2 == 0, 512 - (unsigned) b);
                       s.filter (512 - (unsigned) b);
                   }
                   s.reset();
               }));
}

} // namespace
