// What the output ceiling holds, measured as a mastering user would: hot
// material rendered through both products by the offline renderer, HQ off
// and on, at the default settings, at Soft Clip Mix 50 % with the Brickwall
// and at Drive 200 %. The sample peak must stay at the ceiling (−0.01 dBFS)
// in every cell. The true peak is printed, not checked (the ceiling is a
// sample-peak ceiling by design), as two meters read it
// (TruePeakMeters.h): a 4-times meter as ITU-R BS.1770-4 Annex 2 builds it,
// at every rate, and a near-ideal reconstruction. The tables are the figures
// the README quotes; the advice it gives for a true-peak limit is checked
// against the BS.1770-4 meter. Rates 44.1, 48 and 96 kHz;
// OSTREL_CEILING_RATES (for example "88200,192000") measures at others.

#include "tools/render/MRVOfflineRender.h"
#include "products/0066/dsp/MRV0066ParameterIndex.h"
#include "products/0067/dsp/MRV0067ParameterIndex.h"
#include "tests/tools/render/TruePeakMeters.h"
#include "tests/tools/render/WavFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace
{

namespace fs = std::filesystem;

// −0.01 dBFS, from the definition of the decibel.
const double ceiling = (double) std::pow (10.0L, -0.01L / 20.0L);

constexpr double pi = std::numbers::pi;

double dB (double gain) { return 20.0 * std::log10 (gain); }
double gainOf (double decibels) { return std::pow (10.0, decibels / 20.0); }

// Interleaved stereo.
using Stereo = std::vector<float>;

Stereo square (int rate, double seconds, double hz, double levelDb)
{
    const std::size_t frames = (std::size_t) (rate * seconds);
    const double a = gainOf (levelDb);
    Stereo x (2 * frames);
    for (std::size_t i = 0; i < frames; ++i)
        x[2 * i] = x[2 * i + 1] = (float) (std::fmod ((double) i * hz / rate, 1.0) < 0.5 ? a : -a);
    return x;
}

// White noise clipped at 0 dBFS, as an over-loud master, then raised.
Stereo clippedNoise (int rate, double seconds, double gainDb)
{
    const std::size_t frames = (std::size_t) (rate * seconds);
    std::mt19937 random (7);
    std::normal_distribution<double> normal (0.0, 0.5);
    Stereo x (2 * frames);
    for (float& v : x)
        v = (float) (std::clamp (normal (random), -1.0, 1.0) * gainOf (gainDb));
    return x;
}

// A tone whose samples miss its crests: at fs/4 with a 45° phase the samples
// are at 1/√2 of the crest (+3.01 dB between samples), at fs/6 from a zero
// crossing at √3/2 (+1.25 dB). Samples at `levelDb` after a 10 ms fade-in (a
// tone switched on at once rings in any band-limited view of it, a true-peak
// meter's too).
Stereo interSamplePeakTone (int rate, double seconds, int divisor, double levelDb)
{
    const std::size_t frames = (std::size_t) (rate * seconds), fade = (std::size_t) (rate / 100);
    const double phase = divisor == 4 ? pi / 4 : 0.0;
    const double sampleCrest = divisor == 4 ? std::sqrt (0.5) : std::sqrt (3.0) / 2.0;
    const double a = gainOf (levelDb) / sampleCrest;
    Stereo x (2 * frames);
    for (std::size_t i = 0; i < frames; ++i)
    {
        const double ramp = i < fade ? 0.5 - 0.5 * std::cos (pi * (double) i / (double) fade) : 1.0;
        x[2 * i] = x[2 * i + 1] = (float) (ramp * a * std::sin (2.0 * pi * (double) i / divisor + phase));
    }
    return x;
}

// We have no recordings to ship: a programme-like signal is synthesised
// instead, two beats of a 120 BPM pattern: a kick (a falling sine) on
// every beat, a snare (a noise burst over a tone) on the second, hi-hats
// (differentiated noise) on the eighths, a bass of eight harmonics and an
// A minor pad, spread across the channels; its sample peak is brought to
// 0 dBFS and then raised by `gainDb`.
Stereo programme (int rate, double seconds, double gainDb)
{
    const std::size_t frames = (std::size_t) (rate * seconds);
    std::mt19937 random (11);
    std::uniform_real_distribution<double> uniform (-1.0, 1.0);
    Stereo x (2 * frames);
    double previousNoise = 0.0, kickPhase = 0.0;
    for (std::size_t i = 0; i < frames; ++i)
    {
        const double t = (double) i / rate;
        const double beat = std::fmod (t, 0.5), eighth = std::fmod (t, 0.25);
        const int beatIndex = (int) (t / 0.5) % 4;
        const double noise = uniform (random);
        const double hiss = noise - previousNoise;
        previousNoise = noise;

        kickPhase += 2.0 * pi * (45.0 + 75.0 * std::exp (-beat / 0.03)) / rate;
        const double kick = std::sin (kickPhase) * std::exp (-beat / 0.25);
        const double snare = (beatIndex % 2 == 1) ? (0.6 * noise + 0.4 * std::sin (2.0 * pi * 190.0 * beat))
                                                        * std::exp (-beat / 0.12)
                                                  : 0.0;
        const double hat = 0.3 * hiss * std::exp (-eighth / 0.03);
        const double root = (t < seconds / 2) ? 55.0 : 41.2;
        double bass = 0.0;
        for (int k = 1; k <= 8; ++k)
            bass += std::sin (2.0 * pi * root * k * t) / k;
        double padL = 0.0, padR = 0.0;
        for (const double f : { 220.0, 261.63, 329.63 })
            for (int k = 1; k <= 4; ++k)
            {
                const double vibrato = 0.002 * std::sin (2.0 * pi * 5.0 * t);
                padL += std::sin (2.0 * pi * f * k * t * (1.0 + vibrato)) / (k * k);
                padR += std::sin (2.0 * pi * f * k * t * (1.0 - vibrato) + 0.3 * k) / (k * k);
            }
        x[2 * i] = (float) (kick + 0.7 * snare + 0.8 * hat + 0.3 * bass + 0.08 * padL);
        x[2 * i + 1] = (float) (kick + 0.7 * snare + 0.4 * hat + 0.3 * bass + 0.08 * padR);
    }
    float peak = 0.0f;
    for (const float v : x)
        peak = std::max (peak, std::fabs (v));
    const float g = (float) (gainOf (gainDb) / peak);
    for (float& v : x)
        v *= g;
    return x;
}

struct Signal
{
    const char* name;
    Stereo (*make) (int rate);
    double crestOverSamplesDb = 0.0; // for the tones: how far their samples miss the crests
};

const Signal hotSignals[] = {
    { "square 60 Hz, +6 dBFS", [] (int rate) { return square (rate, 0.25, 60.0, 6.0); } },
    { "square 1 kHz, +6 dBFS", [] (int rate) { return square (rate, 0.25, 1000.0, 6.0); } },
    { "noise clipped at 0 dBFS, +12 dB", [] (int rate) { return clippedNoise (rate, 0.5, 12.0); } },
    { "fs/4 tone, samples at 0 dBFS", [] (int rate) { return interSamplePeakTone (rate, 0.25, 4, 0.0); },
      (double) (20.0L * std::log10 (std::sqrt (2.0L))) },
    { "fs/6 tone, samples at 0 dBFS", [] (int rate) { return interSamplePeakTone (rate, 0.25, 6, 0.0); },
      (double) (20.0L * std::log10 (2.0L / std::sqrt (3.0L))) },
    { "programme (synthesised), +12 dB", [] (int rate) { return programme (rate, 1.0, 12.0); } },
};

struct Product
{
    const char* id;
    unsigned mix, brickwall, drive, outputGain;
};

const Product ceilingProducts[] = {
    { "0066", MRV0066Param::kSoftClipMix, MRV0066Param::kSoftClipLimiterBrickwall, MRV0066Param::kSoftClipDrive,
      MRV0066Param::kPostprocessOutputGain },
    { "0067", MRV0067Param::kSoftClipMix, MRV0067Param::kLimiterBrickwall, MRV0067Param::kSoftClipDrive,
      MRV0067Param::kPostprocessOutputGain },
};

struct Setting
{
    const char* name;
    std::vector<std::pair<unsigned, float>> (*values) (const Product&);
};

const Setting ceilingSettings[] = {
    { "defaults", [] (const Product&) { return std::vector<std::pair<unsigned, float>> {}; } },
    { "Soft Clip Mix 50 %, Brickwall",
      [] (const Product& p) { return std::vector<std::pair<unsigned, float>> { { p.mix, 50.0f }, { p.brickwall, 1.0f } }; } },
    { "Drive 200 %", [] (const Product& p) { return std::vector<std::pair<unsigned, float>> { { p.drive, 200.0f } }; } },
};

std::vector<int> ceilingRates()
{
    std::vector<int> r;
    if (const char* text = std::getenv ("OSTREL_CEILING_RATES"))
    {
        std::stringstream list (text);
        for (std::string item; std::getline (list, item, ',');)
            if (const int rate = std::atoi (item.c_str()); rate > 0) r.push_back (rate);
    }
    return r.empty() ? std::vector<int> { 44100, 48000, 96000 } : r;
}

struct Peaks
{
    double sample = 0.0, truePeak = 0.0, ideal = 0.0;
};

// The rendered file's sample peak and its true peaks, BS.1770-4's and the
// near-ideal one, over the channels, 64 frames at either end left out.
Peaks measure (const std::string& file)
{
    const wavfiles::Sound sound = wavfiles::read (file);
    const Stereo& x = sound.interleaved;

    Peaks p;
    for (const float v : x)
        p.sample = std::max (p.sample, (double) std::fabs (v));
    p.truePeak = true_peak::bs1770Peak (x, sound.channels, 64);
    p.ideal = true_peak::idealPeak (x, sound.channels, 64);
    return p;
}

class CeilingTruePeak : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("ostrel_ceiling_" + std::to_string (::getpid()));
        fs::create_directories (dir);
    }
    void TearDown() override { fs::remove_all (dir); }

    // The signal's file at the rate, written once.
    std::string input (int signal, int rate)
    {
        const fs::path in = dir / ("in" + std::to_string (signal) + "_" + std::to_string (rate) + ".wav");
        if (! fs::exists (in)) wavfiles::write (in.string(), { rate, 2, hotSignals[signal].make (rate) });
        return in.string();
    }

    // Renders the signal and measures the result.
    Peaks render (const Product& product, int rate, bool hq, int signal,
                  const std::vector<std::pair<unsigned, float>>& parameters)
    {
        MRVRenderOptions o;
        o.product = product.id;
        o.inputPath = input (signal, rate);
        o.outputPath = (dir / "out.wav").string();
        o.hq = hq;
        o.parameters = parameters;
        const MRVRenderResult r = renderFile (o);
        EXPECT_EQ ("", r.error);
        return r.error.empty() ? measure (o.outputPath) : Peaks {};
    }

    fs::path dir;
};

std::string column (const Product& product, int rate, bool hq)
{
    char kHz[16];
    std::snprintf (kHz, sizeof kHz, "%gk", rate / 1000.0);
    return std::string (product.id) + " " + kHz + (hq ? " HQ" : "");
}

// Written as 32-bit float: the ceiling within half a step of the format.
bool holds (double samplePeak, double level) { return samplePeak <= level * (1.0 + 0x1p-24); }

// Prints a table: (signal, setting) -> one column per product, rate and HQ.
void printTable (const char* title, const std::vector<std::string>& columns,
                 const std::map<std::pair<int, int>, std::vector<double>>& cells)
{
    std::printf ("\n%s\n\n| signal | setting |", title);
    for (const auto& c : columns)
        std::printf (" %s |", c.c_str());
    std::printf ("\n|---|---|");
    for (std::size_t c = 0; c < columns.size(); ++c)
        std::printf ("---|");
    std::printf ("\n");
    for (const auto& [key, values] : cells)
    {
        std::printf ("| %s | %s |", hotSignals[key.first].name, ceilingSettings[key.second].name);
        for (const double v : values)
            std::printf (" %+.2f |", v);
        std::printf ("\n");
    }
    std::fflush (stdout);
}

// The README's summary: per signal, the largest true peak over the ceiling
// over both products and every rate, BS.1770-4's with the near-ideal one in
// brackets, HQ off (any setting), HQ on at Soft Clip Mix 100 % (the
// defaults and Drive 200 %), HQ on at Mix 50 % with the Brickwall.
void printSummary (const std::vector<bool>& columnIsHQ, const std::map<std::pair<int, int>, std::vector<double>>& bs1770,
                   const std::map<std::pair<int, int>, std::vector<double>>& ideal)
{
    constexpr int mix50 = 1;
    std::printf ("\nLargest true peak over the ceiling in dB, BS.1770-4 (near-ideal), both products, every rate:\n\n"
                 "| signal | HQ off | HQ on, Mix 100 %% | HQ on, Mix 50 %%, Brickwall |\n|---|---|---|---|\n");
    for (int s = 0; s < (int) std::size (hotSignals); ++s)
    {
        std::printf ("| %s |", hotSignals[s].name);
        for (const int group : { 0, 1, 2 })
        {
            double a = -1000.0, b = -1000.0;
            for (int k = 0; k < (int) std::size (ceilingSettings); ++k)
                for (std::size_t c = 0; c < columnIsHQ.size(); ++c)
                {
                    const bool in = group == 0 ? ! columnIsHQ[c] : columnIsHQ[c] && ((k == mix50) == (group == 2));
                    if (! in) continue;
                    a = std::max (a, bs1770.at ({ s, k })[c]);
                    b = std::max (b, ideal.at ({ s, k })[c]);
                }
            std::printf (" %+.2f (%+.2f) |", a, b);
        }
        std::printf ("\n");
    }
    std::fflush (stdout);
}

TEST_F (CeilingTruePeak, SamplePeaksHoldTheCeilingTruePeaksArePrinted)
{
    const std::vector<int> rates = ceilingRates();
    // Every signal reaches the ceiling, and the tones' samples miss their
    // crests by what their phases give, as the near-ideal reconstruction
    // reads them.
    for (const int rate : rates)
        for (int s = 0; s < (int) std::size (hotSignals); ++s)
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, " << hotSignals[s].name);
            const Peaks in = measure (input (s, rate));
            EXPECT_GE (dB (in.sample), -0.001);
            if (hotSignals[s].crestOverSamplesDb > 0.0)
            {
                EXPECT_NEAR (hotSignals[s].crestOverSamplesDb, dB (in.ideal / in.sample), 0.05);
            }
        }

    // (signal, setting) -> one column per product, rate and HQ: the true
    // peak over the ceiling in dB, by each meter.
    std::map<std::pair<int, int>, std::vector<double>> overshoot, idealOvershoot;
    std::vector<std::string> columns;
    std::vector<bool> columnIsHQ;
    for (const Product& product : ceilingProducts)
        for (const int rate : rates)
            for (const bool hq : { false, true })
            {
                columns.push_back (column (product, rate, hq));
                columnIsHQ.push_back (hq);
                for (int s = 0; s < (int) std::size (hotSignals); ++s)
                    for (int k = 0; k < (int) std::size (ceilingSettings); ++k)
                    {
                        SCOPED_TRACE (testing::Message() << columns.back() << ", " << hotSignals[s].name << ", "
                                                         << ceilingSettings[k].name);
                        const Peaks p = render (product, rate, hq, s, ceilingSettings[k].values (product));
                        EXPECT_TRUE (holds (p.sample, ceiling)) << dB (p.sample) << " dBFS";
                        overshoot[{ s, k }].push_back (dB (p.truePeak / ceiling));
                        idealOvershoot[{ s, k }].push_back (dB (p.ideal / ceiling));
                    }
            }

    printTable ("True peak over the ceiling (-0.01 dBFS) in dB, ITU-R BS.1770-4 meter (4x, Annex 2 filter):", columns,
                overshoot);
    printTable ("The same, near-ideal reconstruction (8x, windowed sinc of 64 zero crossings):", columns,
                idealOvershoot);
    printSummary (columnIsHQ, overshoot, idealOvershoot);
}

// The README's advice for a true-peak target of -1 dBTP: HQ on and the
// output lowered by the measured margin with Postprocess Output Gain (a
// plain gain after the ceiling). The sample peak holds the lowered ceiling,
// and the largest true peak over every signal, product and rate stays at or
// below -1 dBTP as the BS.1770-4 meter reads it, and where the advice says
// so as the near-ideal reconstruction does; both meters' largest are
// printed.
TEST_F (CeilingTruePeak, TheTruePeakAdviceHolds)
{
    const struct
    {
        int setting;
        float outputGainDb;
        bool forIdeal; // holds for the near-ideal reconstruction too
    } advice[] = { { 0, -2.0f, true }, { 1, -4.5f, false }, { 1, -5.0f, true } };
    std::printf ("\nHQ on, output lowered for -1 dBTP: the largest true peak over every signal, product and rate\n\n");
    for (const auto& a : advice)
    {
        double largest = 0.0, largestIdeal = 0.0;
        for (const Product& product : ceilingProducts)
            for (const int rate : ceilingRates())
                for (int s = 0; s < (int) std::size (hotSignals); ++s)
                {
                    SCOPED_TRACE (testing::Message() << column (product, rate, true) << ", " << hotSignals[s].name
                                                     << ", " << ceilingSettings[a.setting].name);
                    auto parameters = ceilingSettings[a.setting].values (product);
                    parameters.emplace_back (product.outputGain, a.outputGainDb);
                    const Peaks p = render (product, rate, true, s, parameters);
                    // The gain itself is a single-precision factor: a few
                    // steps of the format either way.
                    EXPECT_TRUE (holds (p.sample, ceiling * gainOf (a.outputGainDb) * (1.0 + 0x1p-22)))
                        << dB (p.sample) << " dBFS";
                    largest = std::max (largest, p.truePeak);
                    largestIdeal = std::max (largestIdeal, p.ideal);
                }
        std::printf ("- %s, Postprocess Output Gain %+.1f dB: %+.2f dBTP (BS.1770-4), %+.2f dB (near-ideal)\n",
                     ceilingSettings[a.setting].name, a.outputGainDb, dB (largest), dB (largestIdeal));
        EXPECT_LE (dB (largest), -1.0) << ceilingSettings[a.setting].name << ", " << a.outputGainDb << " dB";
        if (a.forIdeal)
        {
            EXPECT_LE (dB (largestIdeal), -1.0) << ceilingSettings[a.setting].name << ", near-ideal";
        }
    }
    std::fflush (stdout);
}

} // namespace
