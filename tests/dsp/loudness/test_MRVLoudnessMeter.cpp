#include "dsp/loudness/MRVLoudnessMeter.h"

#include "tests/support/AllocationCounter.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace
{

using Kind = MRVLoudnessMeter::Kind;
using Channels = std::vector<std::vector<double>>;

const std::vector<int> kBothProducts { Kind::longTerm, Kind::loudnessRange };
const std::vector<int> kEveryKind { 0, 1, 2, 3, 4, 5, 6 };

MRVAudioSetup setupFor (double rate, unsigned block)
{
    return MRVAudioSetup { block, rate, std::make_shared<MRVResetter>(), 0 };
}

double dBToAmplitude (double dB) { return std::pow (10.0, dB / 20); }

// --- Test signals ---------------------------------------------------------------

struct Generator
{
    double rate;
    std::mt19937 rng { 2024 };

    void noise (std::vector<double>& x, double seconds, double rmsDb)
    {
        std::normal_distribution<double> d (0.0, dBToAmplitude (rmsDb));
        for (std::size_t n = (std::size_t) std::lround (seconds * rate); n-- > 0;)
            x.push_back (d (rng));
    }
    void sine (std::vector<double>& x, double seconds, double hz, double peakDb, double phase = 0)
    {
        const double a = dBToAmplitude (peakDb);
        const std::size_t start = x.size();
        for (std::size_t i = 0, n = (std::size_t) std::lround (seconds * rate); i < n; ++i)
            x.push_back (a * std::sin (2 * std::numbers::pi * hz * (double) (start + i) / rate + phase));
    }
    void silence (std::vector<double>& x, double seconds)
    {
        x.resize (x.size() + (std::size_t) std::lround (seconds * rate), 0.0);
    }
};

struct Programme
{
    std::string name;
    Channels x;
    std::vector<int> types; // channel-type codes, for the meter
};

std::vector<Programme> programmes (double rate)
{
    std::vector<Programme> all;
    Generator g { rate };
    {
        Programme p { "stereo noise", Channels (2), { 1, 2 } };
        g.noise (p.x[0], 12, -20);
        g.noise (p.x[1], 12, -23);
        all.push_back (std::move (p));
    }
    {
        Programme p { "sines at several levels", Channels (2), { 1, 2 } };
        for (auto [hz, dB] : { std::pair { 1000.0, -10.0 }, { 1000.0, -25.0 }, { 100.0, -18.0 }, { 6000.0, -33.0 } })
        {
            g.sine (p.x[0], 5, hz, dB);
            g.sine (p.x[1], 5, hz * 1.5, dB - 3, 1.0);
        }
        all.push_back (std::move (p));
    }
    {
        // Starts silent: nothing from before the programme may reach the
        // gates or the range.
        Programme p { "programme with silent gaps", Channels (2), { 1, 2 } };
        for (auto& ch : p.x)
        {
            g.silence (ch, 4);
            g.noise (ch, 6, -18);
            g.silence (ch, 2);
            g.noise (ch, 6, -32);
            g.silence (ch, 2);
            g.noise (ch, 6, -24);
        }
        all.push_back (std::move (p));
    }
    {
        // L R C LFE Ls Rs: a loud low tone in the LFE, which must not count.
        Programme p { "5.1 with an LFE-heavy channel", Channels (6), { 1, 2, 3, 4, 5, 6 } };
        const double levels[] = { -26, -28, -24, 0, -30, -32 };
        for (unsigned c = 0; c < 6; ++c)
            if (c == 3)
                g.sine (p.x[c], 15, 60, -3);
            else
                g.noise (p.x[c], 15, levels[c]);
        all.push_back (std::move (p));
    }
    {
        // A long loud passage, then 30 dB lower: the quiet blocks fall below
        // the relative gate and stop counting. (Long enough that the 3 s of
        // short-term values across the step stay under a tenth of those
        // counted: the reference takes one value a second, the meter ten, so
        // each would find its 10th percentile elsewhere in the step.)
        Programme p { "level drop", Channels (2), { 1, 2 } };
        for (auto& ch : p.x)
        {
            g.noise (ch, 40, -16);
            g.noise (ch, 8, -46);
        }
        all.push_back (std::move (p));
    }
    return all;
}

// --- The reference ----------------------------------------------------------------

class Reference
{
public:
    Reference (unsigned channels, double rate)
        : mState (ebur128_init (channels, (unsigned long) rate,
                                EBUR128_MODE_M | EBUR128_MODE_S | EBUR128_MODE_I | EBUR128_MODE_LRA))
    {
        // BS.1770's map for up to 5.1: L R C (LFE unused) Ls Rs.
        const int map[] = { EBUR128_LEFT,   EBUR128_RIGHT,         EBUR128_CENTER,
                            EBUR128_UNUSED, EBUR128_LEFT_SURROUND, EBUR128_RIGHT_SURROUND };
        for (unsigned c = 0; c < channels && c < 6; ++c)
            ebur128_set_channel (mState, c, map[c]);
    }
    ~Reference() { ebur128_destroy (&mState); }

    void add (const Channels& x, std::size_t from, std::size_t n)
    {
        mInterleaved.resize (n * x.size());
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t c = 0; c < x.size(); ++c)
                mInterleaved[i * x.size() + c] = x[c][from + i];
        ebur128_add_frames_double (mState, mInterleaved.data(), n);
    }

    double momentary() { return query (ebur128_loudness_momentary); }
    double shortTerm() { return query (ebur128_loudness_shortterm); }
    double integrated() { return query (ebur128_loudness_global); }
    double range() { return query (ebur128_loudness_range); }

private:
    double query (int (*f) (ebur128_state*, double*))
    {
        double v = 0;
        EXPECT_EQ (EBUR128_SUCCESS, f (mState, &v));
        return v;
    }

    ebur128_state* mState;
    std::vector<double> mInterleaved;
};

void feed (MRVLoudnessMeter& m, MRVAudioBuffer<double>& block, const Channels& x, std::size_t from, std::size_t n)
{
    for (std::size_t c = 0; c < x.size(); ++c)
        std::copy (x[c].begin() + (long) from, x[c].begin() + (long) (from + n), block.getChannel ((unsigned) c));
    m.process (block, (unsigned) n);
}

// Both read −inf or something below the gate, or they agree to within tol.
void expectLoudness (double reference, float measured, double tol, const char* what)
{
    if (! std::isfinite (reference) || reference < -70)
        EXPECT_TRUE (! std::isfinite (measured) || measured < -69.9f) << what << " " << measured;
    else
        EXPECT_NEAR (reference, measured, tol) << what;
}

// The host blocks a meter must read alike at: one frame, odd sizes, sizes
// around a 100 ms step (4410 and 4800 frames at 44.1 and 48 kHz), and the
// largest blocks hosts and the renderer run, past a 400 ms window at 44.1
// and 48 kHz. The sanitizers' builds, many times slower, check the
// smallest, one across a step and the largest.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
const unsigned kBlockSizes[] = { 1, 4801, 65536 };
#else
const unsigned kBlockSizes[] = { 1, 7, 512, 4799, 4801, 16385, 20000, 32768, 65536 };
#endif

// The programme fed in blocks of every size above, each meter built for its
// block size as the products build it: every result, valid or not, is the
// one of the meter fed in steps (`cutAtSteps`), to the bit.
void expectSameAtEveryBlockSize (const MRVLoudnessMeter& cutAtSteps, const Programme& p, double rate)
{
    const unsigned channels = (unsigned) p.x.size();
    const std::size_t total = p.x[0].size();
    for (const unsigned size : kBlockSizes)
    {
        SCOPED_TRACE (testing::Message() << "blocks of " << size);
        MRVLoudnessMeter meter (channels, setupFor (rate, size), kEveryKind);
        meter.setChannelTypes (p.types);
        MRVAudioBuffer<double> block (channels, size);
        for (std::size_t pos = 0; pos < total; pos += size)
            feed (meter, block, p.x, pos, std::min<std::size_t> (size, total - pos));
        for (int k = 0; k < Kind::kindCount; ++k)
        {
            EXPECT_EQ (cutAtSteps.isValid (k), meter.isValid (k)) << "kind " << k;
            EXPECT_EQ (cutAtSteps.getValue (k), meter.getValue (k)) << "kind " << k;
        }
    }
}

// Every result against libebur128 at every 100 ms step: momentary and
// integrated within 0.05 LU, short-term within 0.1 LU, the range within
// 0.5 LU (the reference takes its short-term values once a second, the
// meter ten times a second). In blocks of any size the meter reads the
// same at the end.
TEST (LoudnessMeter, AgreesWithLibebur128)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto& p : programmes (rate))
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, " << p.name);
            const unsigned channels = (unsigned) p.x.size();
            MRVLoudnessMeter meter (channels, setupFor (rate, 512), kEveryKind);
            meter.setChannelTypes (p.types);
            Reference ref (channels, rate);
            MRVAudioBuffer<double> block (channels, 512);

            const std::size_t total = p.x[0].size(), hop = meter.getHopLength();
            std::size_t compared = 0;
            float loudestMomentary = -std::numeric_limits<float>::infinity();
            for (std::size_t pos = 0; pos < total;)
            {
                // Blocks of 512 frames, cut at every 100 ms step.
                const std::size_t step = (pos / hop + 1) * hop;
                const std::size_t n = std::min ({ (std::size_t) 512, step - pos, total - pos });
                feed (meter, block, p.x, pos, n);
                ref.add (p.x, pos, n);
                pos += n;
                if (pos % hop != 0) continue;

                const double seconds = (double) pos / rate;
                if (seconds >= 0.4 - 1e-9)
                {
                    ASSERT_TRUE (meter.isValid (Kind::momentary));
                    expectLoudness (ref.momentary(), meter.getValue (Kind::momentary), 0.05, "momentary");
                    loudestMomentary = std::max (loudestMomentary, meter.getValue (Kind::momentary));
                    ++compared;
                }
                else
                    ASSERT_FALSE (meter.isValid (Kind::momentary));
                if (seconds >= 3 - 1e-9)
                {
                    ASSERT_TRUE (meter.isValid (Kind::shortTerm));
                    expectLoudness (ref.shortTerm(), meter.getValue (Kind::shortTerm), 0.1, "short-term");
                }
                else
                    ASSERT_FALSE (meter.isValid (Kind::shortTerm));
                if (pos % (10 * hop) == 0 && meter.isValid (Kind::longTerm))
                    expectLoudness (ref.integrated(), meter.getValue (Kind::longTerm), 0.05, "integrated");
            }
            EXPECT_GT (compared, 100u);
            ASSERT_TRUE (meter.isValid (Kind::longTerm));
            EXPECT_NEAR (ref.integrated(), meter.getValue (Kind::longTerm), 0.05) << "integrated";
            EXPECT_FLOAT_EQ (meter.getValue (Kind::longTerm) + 23.0f, meter.getValue (Kind::relativeLongTerm));
            EXPECT_EQ (loudestMomentary, meter.getValue (Kind::maxMomentary));
            ASSERT_TRUE (meter.isValid (Kind::loudnessRange));
            EXPECT_NEAR (ref.range(), meter.getValue (Kind::loudnessRange), 0.5) << "range";
            expectSameAtEveryBlockSize (meter, p, rate);
        }
}

// --- The whole programme -----------------------------------------------------------

// Uniform white noise from a 64-bit xorshift, cheap enough for hours of
// programme: values in [−1, 1), an RMS of 1/√3.
struct FastNoise
{
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    double next()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return (double) (std::int64_t) state * 0x1p-63;
    }
};

struct Segment
{
    double seconds;
    double rmsDb; // −inf: silence
};

// A programme of level changes: scenes at a base level of −14, −20, −26 or
// −32 dBFS RMS, each a tenth to a quarter of the programme long, made of
// segments of 3 to 45 s within ±4 dB of it, and now and then a pause of
// 1 to 4 s of silence. Scenes of −26 and −32 after loud ones fall below the
// integrated loudness's relative gate; the range sees most of them.
std::vector<Segment> levelChanges (double minutes, unsigned seed)
{
    std::mt19937 rng (seed);
    auto uniform = [&] (double lo, double hi) { return std::uniform_real_distribution<double> (lo, hi) (rng); };
    const double bases[] = { -14, -20, -26, -32 };
    std::vector<Segment> segments;
    for (double t = 0, total = minutes * 60; t < total;)
    {
        const double base = bases[rng() % 4];
        for (const double end = std::min (total, t + uniform (0.1, 0.25) * total); t < end;)
        {
            Segment s { std::min (uniform (3, 45), end - t), base + uniform (-4, 4) };
            if (rng() % 10 == 0) s = { std::min (uniform (1, 4), end - t), -std::numeric_limits<double>::infinity() };
            segments.push_back (s);
            t += s.seconds;
        }
    }
    return segments;
}

// Feeds a programme of white noise at 48 kHz to the meter and to
// libebur128 (in its exact mode, which keeps every block), compares the
// integrated loudness every ten minutes of programme and both results at
// the end. (At lower rates the two K-weighting designs part by a flat gain:
// 0.03 dB at 32 kHz, 0.2 dB at 8 kHz; at 48 kHz by 0.011 dB.)
//
// The range takes a short-term value every 100 ms, the reference one a
// second; on a programme of a minute the two can only agree where both
// percentiles fall on a level that lasts several seconds, not on the 3 s
// of values across a step.
void expectWholeProgrammeAgrees (const std::vector<Segment>& segments)
{
    constexpr double rate = 48000;
    constexpr unsigned block = 4096;
    MRVLoudnessMeter meter (1, setupFor (rate, block), kBothProducts);
    ebur128_state* ref = ebur128_init (1, (unsigned long) rate, EBUR128_MODE_I | EBUR128_MODE_LRA);
    MRVAudioBuffer<double> b (1, block);
    FastNoise noise;

    const auto checkpoint = (std::uint64_t) (600 * rate);
    std::uint64_t position = 0;
    for (const auto& s : segments)
    {
        const double amplitude = std::isinf (s.rmsDb) ? 0.0 : dBToAmplitude (s.rmsDb) * std::sqrt (3.0);
        for (auto left = (std::uint64_t) std::llround (s.seconds * rate); left > 0;)
        {
            // Blocks cut at the checkpoints.
            const auto n = (unsigned) std::min<std::uint64_t> ({ block, left, checkpoint - position % checkpoint });
            double* x = b.getChannel (0);
            for (unsigned i = 0; i < n; ++i)
                x[i] = amplitude * noise.next();
            meter.process (b, n);
            ebur128_add_frames_double (ref, x, n);
            left -= n;
            position += n;
            if (position % checkpoint == 0)
            {
                double I = 0;
                ebur128_loudness_global (ref, &I);
                EXPECT_NEAR (I, meter.getValue (Kind::longTerm), 0.05)
                    << "integrated at " << (double) position / 60 / rate << " min";
            }
        }
    }
    double I = 0, range = 0;
    ebur128_loudness_global (ref, &I);
    ebur128_loudness_range (ref, &range);
    ebur128_destroy (&ref);
    ASSERT_TRUE (meter.isValid (Kind::longTerm));
    ASSERT_TRUE (meter.isValid (Kind::loudnessRange));
    EXPECT_NEAR (I, meter.getValue (Kind::longTerm), 0.05) << "integrated";
    EXPECT_NEAR (range, meter.getValue (Kind::loudnessRange), 0.1) << "range";
}

// Integrated loudness and loudness range cover everything since the reset:
// a quiet part after a long loud one still counts, and a loud part long
// past is not forgotten.
TEST (LoudnessMeter, WholeProgrammeAgreesWithLibebur128)
{
    struct Case
    {
        const char* name;
        std::vector<Segment> segments;
    };
    const Case cases[] = {
        // The quiet level lies 2.6 dB above the relative gate.
        { "1 minute: -24, -17 and -29 dBFS", { { 20, -24 }, { 15, -17 }, { 25, -29 } } },
        // Both parts count: a history of the last 1000 s forgot most of the
        // loud one.
        { "20 minutes: 700 s at -20 dBFS, then 500 s at -30", { { 700, -20 }, { 500, -30 } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        expectWholeProgrammeAgrees (c.segments);
    }
}

// Hours of programme take seconds of CPU in the release build and many
// times that under the sanitizers, whose build checks the same code with
// the shorter programmes above.
TEST (LoudnessMeter, HoursOfProgrammeAgreeWithLibebur128)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "hours of programme run in the release build only";
#endif
    struct Case
    {
        const char* name;
        std::vector<Segment> segments;
    };
    const Case cases[] = {
        // The quiet part lies below the relative gate: only the loud part
        // counts, however long ago it was (a history of the last 1000 s
        // held no block above the gate, and read nothing).
        { "35 minutes: 1000 s at -13 dBFS, then 1100 s at -43", { { 1000, -13 }, { 1100, -43 } } },
        { "60 minutes of level changes", levelChanges (60, 3) },
        { "180 minutes of level changes", levelChanges (180, 4) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        expectWholeProgrammeAgrees (c.segments);
    }
}

// --- Channel weights -------------------------------------------------------------

TEST (LoudnessMeter, ChannelsWeighByTheirType)
{
    struct Layout
    {
        const char* name;
        std::vector<int> types;
        std::vector<double> weights;
        bool sameAsByPosition; // 1 for channels 0-2, 1.41 from 3 on
    };
    const Layout layouts[] = {
        { "mono", { 3 }, { 1 }, true },
        { "stereo", { 1, 2 }, { 1, 1 }, true },
        { "LCR", { 1, 2, 3 }, { 1, 1, 1 }, true },
        // The centre surround stands behind the listener (180°).
        { "LCRS", { 1, 2, 3, 9 }, { 1, 1, 1, 1 }, false },
        { "5.0", { 1, 2, 3, 5, 6 }, { 1, 1, 1, 1.41, 1.41 }, true },
        { "quadraphonic", { 1, 2, 5, 6 }, { 1, 1, 1.41, 1.41 }, false },
        { "5.1", { 1, 2, 3, 4, 5, 6 }, { 1, 1, 1, 0, 1.41, 1.41 }, false },
        // Side surrounds at ±90° weigh 1.41, the back ones at ±135° do not.
        { "7.1", { 1, 2, 3, 4, 10, 11, 20, 21 }, { 1, 1, 1, 0, 1.41, 1.41, 1, 1 }, false },
        { "7.1.2 tops", { 1, 2, 3, 4, 10, 11, 20, 21, 24, 25 }, { 1, 1, 1, 0, 1.41, 1.41, 1, 1, 1, 1 }, false },
        { "7.0 SDDS", { 1, 2, 3, 5, 6, 7, 8 }, { 1, 1, 1, 1.41, 1.41, 1, 1 }, false },
        // Heights weigh 1 wherever they stand; wides at ±60° weigh 1.41.
        { "9.1.4",
          { 1, 2, 3, 4, 10, 11, 13, 15, 16, 18, 20, 21, 22, 23 },
          { 1, 1, 1, 0, 1.41, 1.41, 1, 1, 1, 1, 1, 1, 1.41, 1.41 },
          false },
        { "LFE 2", { 1, 2, 3, 4, 5, 6, 19 }, { 1, 1, 1, 0, 1.41, 1.41, 0 }, false },
        { "unknown types", { 0, 0, 0, 0 }, { 1, 1, 1, 1 }, false },
    };
    for (const auto& l : layouts)
    {
        SCOPED_TRACE (l.name);
        const unsigned n = (unsigned) l.types.size();
        MRVLoudnessMeter meter (n, setupFor (48000, 256), kBothProducts);
        bool positional = true;
        for (unsigned c = 0; c < n; ++c)
            positional = positional && meter.getWeight (c) == (c < 3 ? 1.0 : 1.41);
        EXPECT_TRUE (positional) << "until the types are known";
        meter.setChannelTypes (l.types);
        bool same = true;
        for (unsigned c = 0; c < n; ++c)
        {
            EXPECT_EQ (l.weights[c], meter.getWeight (c)) << c;
            same = same && meter.getWeight (c) == (c < 3 ? 1.0 : 1.41);
        }
        EXPECT_EQ (l.sameAsByPosition, same);
    }
}

// Measured, not just tabled: in quadraphonic the two surrounds weigh alike,
// and in 5.1 a signal in the LFE alone reads as silence.
TEST (LoudnessMeter, SurroundsWeighAlikeAndTheLfeDoesNotCount)
{
    auto momentaryWithSignalIn = [] (const std::vector<int>& types, unsigned channel) {
        const unsigned n = (unsigned) types.size();
        MRVLoudnessMeter meter (n, setupFor (48000, 480), kEveryKind);
        meter.setChannelTypes (types);
        MRVAudioBuffer<double> b (n, 480);
        for (unsigned k = 0; k < 100; ++k)
        {
            b.clear (480);
            for (unsigned i = 0; i < 480; ++i)
                b.getChannel (channel)[i] = 0.5 * std::sin (2 * std::numbers::pi * 997 * (k * 480 + i) / 48000.0);
            meter.process (b, 480);
        }
        return meter.getValue (Kind::momentary);
    };
    const std::vector<int> quad { 1, 2, 5, 6 };
    EXPECT_FLOAT_EQ (momentaryWithSignalIn (quad, 2), momentaryWithSignalIn (quad, 3));
    EXPECT_NEAR (momentaryWithSignalIn (quad, 0) + 10 * std::log10 (1.41), momentaryWithSignalIn (quad, 2), 1e-3);
    EXPECT_EQ (-std::numeric_limits<float>::infinity(), momentaryWithSignalIn ({ 1, 2, 3, 4, 5, 6 }, 3));
}

// --- Gates and validity -----------------------------------------------------------

void run (MRVLoudnessMeter& m, const Channels& x)
{
    MRVAudioBuffer<double> b ((unsigned) x.size(), 512);
    for (std::size_t pos = 0; pos < x[0].size(); pos += 512)
        feed (m, b, x, pos, std::min<std::size_t> (512, x[0].size() - pos));
}

TEST (LoudnessMeter, RangeOnlyFromValuesThatPassBothGates)
{
    const double rate = 48000;
    struct Case
    {
        const char* name;
        std::vector<std::pair<double, double>> segments; // seconds, sine level in dBFS (−inf: silence)
        bool rangeValid;
        double range;
        bool integratedValid;
    };
    const double silent = -std::numeric_limits<double>::infinity();
    const Case cases[] = {
        // Long silence before a steady tone: the tone alone, a range of 0. (The
        // tone is long enough that the short-term values of its first three
        // seconds, which see part of the silence, stay under a tenth.)
        { "silence then a steady tone", { { 20, silent }, { 40, -20 } }, true, 0.0, true },
        { "silence only", { { 10, silent } }, false, 0, false },
        { "below −70 LUFS only", { { 10, -80 } }, false, 0, false },
        // Two plateaus 8 dB apart, the quieter a third of the time: L10 on the
        // quiet one, L95 on the loud one.
        { "two plateaus", { { 10, -30 }, { 20, -22 } }, true, 8.0, true },
        // Far below the loud part (more than 20 LU): not counted at all.
        { "a very quiet part", { { 10, -50 }, { 40, -22 } }, true, 0.0, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Generator g { rate };
        Channels x (1);
        for (auto [seconds, dB] : c.segments)
            if (std::isinf (dB))
                g.silence (x[0], seconds);
            else
                g.sine (x[0], seconds, 1000, dB);
        MRVLoudnessMeter meter (1, setupFor (rate, 512), kBothProducts);
        run (meter, x);
        EXPECT_EQ (c.rangeValid, meter.isValid (Kind::loudnessRange));
        if (c.rangeValid)
        {
            EXPECT_NEAR (c.range, meter.getValue (Kind::loudnessRange), 0.05);
        }
        EXPECT_EQ (c.integratedValid, meter.isValid (Kind::longTerm));

        float readouts[12];
        meter.fillReadouts (-1.5f, readouts, 12);
        EXPECT_EQ (-1.5f, readouts[0]);
        if (! c.integratedValid)
        {
            EXPECT_EQ (-std::numeric_limits<float>::infinity(), readouts[1]);
        }
        if (! c.rangeValid)
        {
            EXPECT_EQ (0.0f, readouts[2]);
        }
        for (int i = 3; i < 12; ++i)
            EXPECT_EQ (0.0f, readouts[i]);
    }
}

// A steady tone reads the same momentary, short-term and integrated
// loudness, and no range.
TEST (LoudnessMeter, SteadyToneReadsAlikeEverywhere)
{
    Generator g { 44100 };
    Channels x (2);
    g.sine (x[0], 8, 1000, -12);
    g.sine (x[1], 8, 1000, -12, 0.5);
    MRVLoudnessMeter meter (2, setupFor (44100, 512), kEveryKind);
    run (meter, x);
    const float m = meter.getValue (Kind::momentary);
    EXPECT_NEAR (m, meter.getValue (Kind::shortTerm), 0.01);
    EXPECT_NEAR (m, meter.getValue (Kind::longTerm), 0.01);
    EXPECT_NEAR (0.0, meter.getValue (Kind::loudnessRange), 0.01);
    // BS.1770 reads a 1 kHz sine of 0 dBFS peak in one channel as −3.01 LKFS
    // (the −0.691 offset cancels the K-weighting's gain at 1 kHz); two
    // channels of −12 dBFS peak: −12 − 3.01 + 3.01.
    EXPECT_NEAR (-12.0, m, 0.02);
}

// Only what a product enables is computed.
TEST (LoudnessMeter, EnabledKinds)
{
    Generator g { 48000 };
    Channels x (1);
    g.noise (x[0], 4, -20);

    MRVLoudnessMeter both (1, setupFor (48000, 512), kBothProducts);
    EXPECT_EQ (kBothProducts, both.enabledKinds());
    run (both, x);
    for (int k : { 0, 3, 5 })
        EXPECT_FALSE (both.isValid (k)) << k;
    for (int k : { 1, 2, 4, 6 }) // momentary and short-term are the steps on the way
        EXPECT_TRUE (both.isValid (k)) << k;

    MRVLoudnessMeter momentaryOnly (1, setupFor (48000, 512), { Kind::momentary, 99, -1 });
    run (momentaryOnly, x);
    EXPECT_TRUE (momentaryOnly.isValid (Kind::momentary));
    for (int k : { 0, 1, 3, 4, 5, 6 })
        EXPECT_FALSE (momentaryOnly.isValid (k)) << k;
    EXPECT_FALSE (momentaryOnly.isEnabled (99));
}

// --- Blocks, channels, reset -----------------------------------------------------

TEST (LoudnessMeter, BlockLengthsChannelCountsAndReset)
{
    Generator g { 48000 };
    Channels stereo (2), three (3);
    g.noise (stereo[0], 5, -20);
    g.noise (stereo[1], 5, -26);
    three[0] = stereo[0];
    three[1] = stereo[1];
    g.noise (three[2], 5, -3); // loud, but the meter measures two channels

    MRVLoudnessMeter a (2, setupFor (48000, 512), kEveryKind);
    run (a, stereo);

    // Calls longer than the block size, and a wider block than the meter.
    MRVLoudnessMeter b (2, setupFor (48000, 512), kEveryKind);
    MRVAudioBuffer<double> wide (3, 1536 * 3);
    for (std::size_t pos = 0; pos < three[0].size(); pos += 1536 * 3)
        feed (b, wide, three, pos, std::min<std::size_t> (1536 * 3, three[0].size() - pos));
    for (int k = 0; k < 7; ++k)
        EXPECT_EQ (a.getValue (k), b.getValue (k)) << k;

    b.reset();
    for (int k = 0; k < 7; ++k)
        EXPECT_FALSE (b.isValid (k)) << k;
    run (b, stereo);
    for (int k = 0; k < 7; ++k)
        EXPECT_EQ (a.getValue (k), b.getValue (k)) << "the same again after a reset: " << k;
}

TEST (LoudnessMeter, ReadoutRounding)
{
    struct Case
    {
        float in, out;
    };
    for (const Case c : { Case { -23.04f, -23.0f },
                          { -23.06f, -23.1f },
                          { 7.349f, 7.3f },
                          { 7.36f, 7.4f },
                          { -0.04f, 0.0f },
                          { 0.04f, 0.0f },
                          { -69.96f, -70.0f } })
    {
        const float r = MRVLoudnessMeter::roundToTenth (c.in);
        EXPECT_NEAR (c.out, r, 1e-5f) << c.in;
        EXPECT_FALSE (std::signbit (r) && r == 0.0f) << "no negative zero: " << c.in;
    }
}

TEST (LoudnessMeter, ProcessAndResetAllocateNothing)
{
    Generator g { 96000 };
    Channels x (6);
    for (auto& ch : x)
        g.noise (ch, 6, -20);
    MRVLoudnessMeter meter (6, setupFor (96000, 512), kEveryKind);
    meter.setChannelTypes ({ 1, 2, 3, 4, 5, 6 });
    MRVAudioBuffer<double> b (6, 512);
    float readouts[12];
    const std::vector<int> types { 1, 2, 3, 4, 5, 6 };
    EXPECT_EQ (0u, test_support::allocationsDuring ([&] {
                   for (std::size_t pos = 0; pos + 512 <= x[0].size(); pos += 512)
                   {
                       feed (meter, b, x, pos, 512);
                       meter.fillReadouts (0, readouts, 12);
                   }
                   meter.reset();
                   meter.setChannelTypes (types);
               }));
}

} // namespace
