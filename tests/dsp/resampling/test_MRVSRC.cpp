#include "dsp/resampling/MRVResamplerPair.h"
#include "dsp/resampling/MRVSRC.h"

#include "tests/support/AllocationCounter.h"
#include "tests/support/Blocks.h"
#include "tests/support/Noise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

using Signal = test_support::Signal<float>;
using test_support::noise;

// Feeds the signal in blocks of the given lengths (cycled) and collects the
// output; counts holds each call's destLength, known per output the number
// of input frames received when it was produced.
struct Output
{
    Signal out;
    std::vector<unsigned> counts;
    std::vector<std::size_t> known;
};

template <typename T>
Output feed (MRVSRC<T>& src, const Signal& in, const std::vector<unsigned>& blocks, unsigned outChannels,
             bool skipSilence = false)
{
    const unsigned frames = (unsigned) in[0].size();
    MRVAudioBuffer<float> inBuf ((unsigned) in.size(), src.getMaxSourceLength());
    MRVAudioBuffer<float> outBuf (outChannels, src.getMaxDestLength());
    Output o { Signal (outChannels), {}, {} };
    test_support::forEachBlock (frames, blocks, test_support::AfterLast::cycle, [&] (std::size_t pos, unsigned n) {
        test_support::loadFrames (in, pos, n, inBuf);
        unsigned produced = 0;
        if constexpr (std::is_same_v<T, float>)
        {
            if (skipSilence)
                src.processSrcSkipSilence (inBuf, n, outBuf, produced);
            else
                src.processSrc (inBuf, n, outBuf, produced);
        }
        else
            src.processSrc (inBuf, n, outBuf, produced);
        for (unsigned c = 0; c < outChannels; ++c)
            o.out[c].insert (o.out[c].end(), outBuf.getChannel (c), outBuf.getChannel (c) + produced);
        o.counts.push_back (produced);
        o.known.insert (o.known.end(), produced, pos + n);
    });
    return o;
}

// Every case of the converter is one rule: output o is the correlation of
// the stored kernel with the source stream spread by L (L − 1 zeros after
// each sample), taken at spread position o·M + offset; the stream starts
// with the ring's history of zeros, and samples not yet received when the
// output is produced count as zeros. Integer up-sampling: L = factor,
// M = 1, offset 0. Integer down-sampling: L = 1, M = factor, offset
// factor + 1. Fractional: L, M, offset 0.
template <typename T>
std::vector<long double> streamReference (const std::vector<float>& input, const std::vector<std::size_t>& known,
                                          unsigned history, std::uint64_t L, std::uint64_t M, std::uint64_t offset,
                                          const MRVArray<T>& kernel)
{
    std::vector<long double> stream (history, 0.0L);
    stream.insert (stream.end(), input.begin(), input.end());
    const std::uint64_t K = kernel.size();
    std::vector<long double> out (known.size());
    for (std::uint64_t o = 0; o < out.size(); ++o)
    {
        const std::uint64_t start = o * M + offset;
        for (std::uint64_t a = (start + L - 1) / L; a * L < start + K; ++a)
            if (a < history + known[o]) out[o] += stream[a] * (long double) kernel[a * L - start];
    }
    return out;
}

// The output is float: tolerance is the converter's own error, to which the
// rounding to float (half an ulp, 6e-8 relative) adds.
template <typename T>
void expectMatchesReference (MRVSRC<T>& src, const Signal& in, const Output& got, double tolerance,
                             const std::string& what)
{
    const unsigned c = (unsigned) std::lround (src.getRatio());
    const bool fractional = src.isFractional();
    const bool up = src.getMode() == MRVSRC<T>::kUp;
    const std::uint64_t L = fractional ? src.getL() : (up ? c : 1);
    const std::uint64_t M = fractional ? src.getM() : (up ? 1 : c);
    const std::uint64_t offset = (fractional || up) ? 0 : c + 1;
    for (unsigned ch = 0; ch < got.out.size(); ++ch)
    {
        const auto expected =
            streamReference (in[ch % in.size()], got.known, src.getHistoryLength(), L, M, offset, src.getKernel());
        for (std::size_t i = 0; i < expected.size(); ++i)
            ASSERT_NEAR ((double) expected[i], got.out[ch][i], tolerance + 6e-8 * std::abs ((double) expected[i]))
                << what << ", channel " << ch << ", output " << i;
    }
}

template <typename Fn>
std::string errorText (Fn&& fn)
{
    try
    {
        fn();
    }
    catch (const std::runtime_error& e)
    {
        return e.what();
    }
    return "(no error)";
}

// --- Set-up ---------------------------------------------------------------------------

TEST (SRC, SetupAndCallErrors)
{
    const unsigned S = 512, D = 1024;
    MRVAudioBuffer<float> in (2, 1024), out (2, 2048);
    unsigned n = 0;

    MRVSRC<double> fresh;
    EXPECT_EQ ("MRVSRC: mSetupSuccess != true", errorText ([&] { fresh.processSrc (in, 16, out, n); }));

    struct Row
    {
        double source, dest;
        const char* text;
    };
    const Row rows[] = {
        { 7999.9, 48000.0, "MRVSRC: source Sr is out of bounds" },
        { 48000.0, 7999.0, "MRVSRC: dest Sr is out of bounds" },
        { 100.0, 100.0, "MRVSRC: source Sr is out of bounds" },
        { std::numeric_limits<double>::quiet_NaN(), 48000.0, "MRVSRC: source Sr is out of bounds" },
    };
    for (const auto& r : rows)
    {
        MRVSRC<double> d;
        EXPECT_EQ (r.text, errorText ([&] { d.setup (&S, nullptr, 2, 0, 0, r.source, r.dest); }));
        EXPECT_FALSE (d.isSetUp());
        MRVSRC<float> f;
        EXPECT_EQ (r.text, errorText ([&] { f.setup (&S, 2, 0, r.source, r.dest); }));
    }

    // Without a length nothing can be sized.
    MRVSRC<double> noLength;
    EXPECT_EQ ("MRVSRC: setup needs a source or a dest length",
               errorText ([&] { noLength.setup (nullptr, nullptr, 2, 0, 0, 48000.0, 96000.0); }));
    EXPECT_FALSE (noLength.isSetUp());
    MRVSRC<float> noLengthF;
    EXPECT_EQ ("MRVSRC: setup needs a source or a dest length",
               errorText ([&] { noLengthF.setup (nullptr, 2, 0, 48000.0, 96000.0); }));

    MRVSRC<double> both;
    EXPECT_EQ (1, both.setup (&S, &D, 2, 0, 0, 48000.0, 96000.0));
    EXPECT_FALSE (both.isSetUp());
    EXPECT_EQ ("MRVSRC: mSetupSuccess != true", errorText ([&] { both.processSrc (in, 16, out, n); }));

    MRVSRC<double> once;
    EXPECT_EQ (0, once.setup (&S, nullptr, 2, 0, 0, 48000.0, 96000.0));
    EXPECT_EQ ("MRVSRC: can't call setup twice",
               errorText ([&] { once.setup (&S, nullptr, 1, 8, 0, 44100.0, 88200.0); }));
    EXPECT_EQ (169u, once.getDesign().K);
    EXPECT_EQ (2u, once.getNumChannels());
    EXPECT_EQ ("MRVSRC: sourceLength is too big", errorText ([&] { once.processSrc (in, S + 1, out, n); }));
}

TEST (SRC, LengthsHistoryAndLatencyPerCase)
{
    struct Row
    {
        double source, dest;
        bool sourceGiven;
        unsigned length;
        unsigned K, H, maxSource, maxDest;
        double latency;
    };
    const Row rows[] = {
        { 44100.0, 88200.0, true, 512, 261, 131, 512, 1024, 130.0 },
        { 44100.0, 88200.0, false, 1024, 261, 131, 512, 1024, 130.0 },
        { 88200.0, 44100.0, true, 1024, 261, 261, 1024, 512, 65.0 },
        { 96000.0, 48000.0, false, 512, 169, 169, 1024, 512, 42.0 },
        { 44100.0, 48000.0, true, 512, 20875, 130, 512, 559, 71.0 },
        { 48000.0, 44100.0, true, 512, 20801, 141, 512, 473, 65.0 },
        { 44100.9, 88200.7, true, 512, 261, 131, 512, 1024, 130.0 }, // rates are floored
    };
    for (const auto& r : rows)
    {
        MRVSRC<double> src;
        ASSERT_EQ (0, src.setup (r.sourceGiven ? &r.length : nullptr, r.sourceGiven ? nullptr : &r.length, 2, 0, 0,
                                 r.source, r.dest));
        const std::string what = std::to_string (r.source) + " → " + std::to_string (r.dest);
        EXPECT_EQ (r.K, src.getDesign().K) << what;
        EXPECT_EQ (r.H, src.getHistoryLength()) << what;
        EXPECT_EQ (r.maxSource, src.getMaxSourceLength()) << what;
        EXPECT_EQ (r.maxDest, src.getMaxDestLength()) << what;
        EXPECT_DOUBLE_EQ (r.latency, src.getLatency()) << what;
    }
    MRVSRC<double> floored;
    const unsigned S = 64;
    floored.setup (&S, nullptr, 1, 0, 0, 44100.9, 88200.7);
    EXPECT_EQ (44100.0, floored.getSourceRate());
    EXPECT_EQ (88200.0, floored.getDestRate());
}

TEST (SRC, EqualRatesPassThroughByTheChannelRule)
{
    MRVSRC<float> src;
    const unsigned S = 256;
    src.setup (&S, 2, 0, 48000.0, 48000.7);
    EXPECT_EQ (0.0, src.getLatency());
    const auto mono = noise<float> (1, 256, 1);
    const auto o = feed (src, mono, { 200, 56 }, 2);
    EXPECT_EQ ((std::vector<unsigned> { 200, 56 }), o.counts);
    EXPECT_EQ (mono[0], o.out[0]);
    EXPECT_EQ (mono[0], o.out[1]);
}

// --- Integer ratios -----------------------------------------------------------------------

TEST (SRC, IntegerUpSamplingIsTheZeroStuffedCorrelation)
{
    // Preset 0 at 48 kHz: 1024 outputs take the FFT, 100 the direct path.
    const unsigned S = 512;
    const auto in = noise<float> (2, 3 * 512 + 100 + 512, 2);
    const std::vector<unsigned> blocks = { 512, 512, 100, 512, 512 };
    for (const unsigned factor : { 2u, 3u })
    {
        MRVSRC<double> d;
        d.setup (&S, nullptr, 2, 0, 0, 48000.0, 48000.0 * factor);
        const auto od = feed (d, in, blocks, 2);
        for (std::size_t b = 0; b < blocks.size(); ++b)
            EXPECT_EQ (blocks[b] * factor, od.counts[b]) << "from the first call on";
        expectMatchesReference (d, in, od, 1e-13, "double ×" + std::to_string (factor));

        MRVSRC<float> f;
        f.setup (&S, 2, 0, 48000.0, 48000.0 * factor);
        expectMatchesReference (f, in, feed (f, in, blocks, 2), 3e-6, "float ×" + std::to_string (factor));
    }
}

// Integer up-sampling takes each output from the taps of its own phase (a
// polyphase table) unless a phase has more taps than the table takes; then it
// convolves the zero-stuffed input. Both must be the zero-stuffed correlation:
// the polyphase sum of `rows` products in T is within the textbook bound
// γ(rows) · Σ|x·h| ≤ rows · u/(1 − rows · u) · max|x| · (largest Σ|h| of a
// phase) of it (u = half an ulp of 1 in T), then the output rounds to float.
// Rows: the saturation stage's converter (preset 8, 16× and 8×), the DSP
// host's 2× (preset 0), and a kernel long enough for the convolver.
TEST (SRC, IntegerUpSamplingByPolyphaseTableOrConvolverIsTheCorrelation)
{
    struct Row
    {
        double rate;
        unsigned factor;
        unsigned quality;
        bool convolver;
    };
    const Row rows[] = { { 96000.0, 16, 8, false }, { 192000.0, 8, 8, false }, { 44100.0, 16, 8, false },
                         { 48000.0, 2, 0, false },  { 44100.0, 2, 0, false },  { 48000.0, 2, 5, true } };
    const unsigned S = 512;
    const auto in = noise<float> (2, 4 * 512 + 107, 21);
    const std::vector<unsigned> blocks = { 512, 100, 512, 7, 512 };

    const auto check = [&] (auto& src, const Row& r, double u, const std::string& what) {
        const unsigned K = src.getDesign().K, c = r.factor;
        ASSERT_EQ (r.convolver, src.getConvolver() != nullptr) << what;
        const unsigned phaseRows = (K + c - 2) / c + 1;
        EXPECT_EQ (phaseRows, src.getPolyphaseRows()) << what;
        long double largest = 0;
        for (unsigned p = 0; p < c; ++p)
        {
            long double sum = 0;
            for (unsigned k = (c - p) % c; k < K; k += c)
                sum += std::abs ((long double) src.getKernel()[k]);
            largest = std::max (largest, sum);
        }
        const double bound =
            r.convolver ? (u < 1e-10 ? 1e-13 : 3e-6) : (double) (phaseRows * u / (1 - phaseRows * u) * largest);
        const auto o = feed (src, in, blocks, 2);
        for (std::size_t b = 0; b < blocks.size(); ++b)
            ASSERT_EQ (blocks[b] * c, o.counts[b]) << what;
        expectMatchesReference (src, in, o, bound, what + ", bound " + std::to_string (bound));
    };
    for (const auto& r : rows)
    {
        const std::string what = std::to_string ((int) r.rate) + " Hz ×" + std::to_string (r.factor) + " preset "
                                 + std::to_string (r.quality);
        MRVSRC<double> d;
        d.setup (&S, nullptr, 2, r.quality, 0, r.rate, r.rate * r.factor);
        check (d, r, std::numeric_limits<double>::epsilon() / 2, "double, " + what);
        MRVSRC<float> f;
        f.setup (&S, 2, r.quality, r.rate, r.rate * r.factor);
        check (f, r, std::numeric_limits<float>::epsilon() / 2, "float, " + what);
    }
}

TEST (SRC, IntegerDownSamplingIgnoresStorageBeyondTheNewestSample)
{
    // A short, lightly windowed kernel makes the outermost tap large: with
    // whole blocks, every call's last window ends one past the newest sample,
    // where the ring's storage still holds an old sample.
    const unsigned S = 64;
    const auto in = noise<float> (3, 64 * 6, 3);
    MRVSRC<double> shortKernel;
    shortKernel.setDesignOverride (30.0, 0.8, 1.02);
    shortKernel.setup (&S, nullptr, 3, 0, 0, 96000.0, 48000.0);
    ASSERT_EQ (29u, shortKernel.getDesign().K);
    ASSERT_GT (std::abs (shortKernel.getKernel()[28]), 1e-3);
    const auto o = feed (shortKernel, in, { 64 }, 3);
    for (const unsigned n : o.counts)
        EXPECT_EQ (32u, n);
    expectMatchesReference (shortKernel, in, o, 1e-14, "short kernel");

    const unsigned S2 = 1024;
    const auto in2 = noise<float> (2, 1024 * 3, 4);
    for (const unsigned factor : { 2u, 4u })
    {
        MRVSRC<double> d;
        d.setup (&S2, nullptr, 2, 0, 0, 48000.0 * factor, 48000.0);
        expectMatchesReference (d, in2, feed (d, in2, { 1024, 512 }, 2), 1e-14, "double ÷" + std::to_string (factor));
        MRVSRC<float> f;
        f.setup (&S2, 2, 0, 48000.0 * factor, 48000.0);
        expectMatchesReference (f, in2, feed (f, in2, { 1024, 512 }, 2), 3e-6, "float ÷" + std::to_string (factor));
    }
}

TEST (SRC, DownSamplingBlocksThatAreNotMultiplesOfTheFactorRunOutOfRoom)
{
    const unsigned S = 1023;
    MRVSRC<float> src;
    src.setup (&S, 1, 0, 96000.0, 48000.0);
    MRVAudioBuffer<float> in (1, S), out (1, src.getMaxDestLength());
    unsigned n = 0;
    src.processSrc (in, S, out, n);
    EXPECT_EQ (511u, n);
    EXPECT_EQ ("MRVSRC: processSrc(), mSourceCirc not enough free space",
               errorText ([&] { src.processSrc (in, S, out, n); }));
    src.processSrc (in, S - 1, out, n); // fits
}

// An up and a down converter of one factor and preset delay by exactly the
// sum of their latencies: an impulse comes back as a symmetric pulse centred
// there.
TEST (SRC, UpDownPairDelaysAnImpulseByTheReportedLatency)
{
    struct Row
    {
        double rate;
        unsigned quality;
        int latency;
    };
    const Row rows[] = { { 44100.0, 0, 130 }, { 48000.0, 0, 84 }, { 88200.0, 0, 66 },
                         { 44100.0, 8, 24 },  { 48000.0, 8, 22 }, { 96000.0, 8, 16 } };
    for (const auto& r : rows)
    {
        MRVResamplerPair pair;
        pair.setup ({ .blockSize = 512, .sampleRate = r.rate, .channelCount = 1 }, 2, r.quality);
        EXPECT_EQ (r.latency, pair.getLatency()) << r.rate << " preset " << r.quality;

        MRVSRC<double> up, down;
        const unsigned S = 512, S2 = 1024;
        up.setup (&S, nullptr, 1, r.quality, 0, r.rate, 2 * r.rate);
        down.setup (&S2, nullptr, 1, r.quality, 0, 2 * r.rate, r.rate);
        EXPECT_EQ (r.latency, (int) (up.getLatency() / 2 + down.getLatency()));

        Signal impulse (1, std::vector<float> (2048, 0.0f));
        impulse[0][1000] = 1.0f;
        const auto staged = feed (up, impulse, { 512 }, 1);
        const auto back = feed (down, staged.out, { 1024 }, 1).out[0];
        const auto peak = std::max_element (back.begin(), back.end()) - back.begin();
        EXPECT_EQ (1000 + r.latency, peak) << r.rate << " preset " << r.quality;
        // The last output of a down-sampling call cannot see the sample that
        // arrives next, which its outermost tap would weigh: that much (and
        // float rounding) may break the symmetry.
        const double unseen = std::abs (down.getKernel()[down.getDesign().K - 1]);
        for (int j = 1; j < 60; ++j)
            ASSERT_NEAR (back[peak + j], back[peak - j], 2 * unseen + 1e-9 * back[peak])
                << r.rate << " preset " << r.quality << ", ±" << j;

        const auto pairUp = feed (pair.up(), impulse, { 512 }, 1);
        const auto pairBack = feed (pair.down(), pairUp.out, { 1024 }, 1).out[0];
        EXPECT_EQ (1000 + r.latency, std::max_element (pairBack.begin(), pairBack.end()) - pairBack.begin());
    }
}

// A pair reset to a fill level behaves as if that level had always been
// its input: a constant at that level comes back at once instead of rising
// from silence. A fill of 0 is the state right after setup.
TEST (SRC, PairResetsToAFillLevel)
{
    MRVResamplerPair pair;
    pair.setup ({ .blockSize = 64, .sampleRate = 48000.0, .channelCount = 2 }, 4, 8);
    const Signal ones (2, std::vector<float> (256, 1.0f));
    auto roundTrip = [&] {
        const auto staged = feed (pair.up(), ones, { 64 }, 2);
        return feed (pair.down(), staged.out, { 256 }, 2).out;
    };
    const auto fresh = roundTrip();

    pair.reset (1.0f, 1.0f);
    for (const auto& channel : roundTrip())
        for (float y : channel)
            ASSERT_NEAR (1.0f, y, 1e-3f);

    pair.reset (0.0f, 0.0f);
    EXPECT_EQ (fresh, roundTrip());
    EXPECT_LT (std::fabs (fresh[0][0]), 1e-3f);
}

// Tones across each preset's passband come back through 2× up and down,
// delayed by the latency, within the attenuation the preset promises (each
// filter's passband ripple stays below 2 · 10^(−A/20)); single precision
// adds its rounding.
TEST (SRC, TonesSurviveTheRoundTripWithinThePresetsErrorBound)
{
    const double rate = 48000.0;
    const unsigned frames = 8 * 512;
    for (unsigned q = 0; q <= 8; ++q)
    {
        MRVSRC<double> up, down;
        const unsigned S = 512, S2 = 1024;
        up.setup (&S, nullptr, 1, q, 0, rate, 2 * rate);
        down.setup (&S2, nullptr, 1, q, 0, 2 * rate, rate);
        const double passEdgeHz = up.getDesign().p * rate / 2;
        const int latency = (int) (up.getLatency() / 2 + down.getLatency());

        Signal tones (1, std::vector<float> (frames));
        const double fractions[] = { 0.03, 0.21, 0.48, 0.77, 0.97 };
        for (unsigned i = 0; i < frames; ++i)
        {
            double v = 0;
            for (const double f : fractions)
                v += 0.19 * std::sin (2 * std::numbers::pi * f * passEdgeHz * i / rate + f);
            tones[0][i] = (float) v;
        }
        const double A = up.getDesign().A;
        const double bound = 4.0 * std::pow (10.0, -A / 20.0) + 1e-12;
        const auto back = feed (down, feed (up, tones, { 512 }, 1).out, { 1024 }, 1).out[0];
        double worst = 0;
        for (unsigned i = 2000; i < back.size(); ++i)
            worst = std::max (worst, std::abs ((double) back[i] - (double) tones[0][i - latency]));
        // The output is float: its rounding (6e-8 of the peak) sets a floor.
        EXPECT_LE (worst, std::max (bound, 1.2e-7)) << "preset " << q;

        MRVResamplerPair pair;
        pair.setup ({ .blockSize = 512, .sampleRate = rate, .channelCount = 1 }, 2, q);
        const auto pairBack = feed (pair.down(), feed (pair.up(), tones, { 512 }, 1).out, { 1024 }, 1).out[0];
        double worstFloat = 0;
        for (unsigned i = 2000; i < pairBack.size(); ++i)
            worstFloat = std::max (worstFloat, std::abs ((double) pairBack[i] - (double) tones[0][i - latency]));
        EXPECT_LE (worstFloat, std::max (bound, 3e-6)) << "preset " << q << ", single precision";
    }
}

// --- Fractional ratios --------------------------------------------------------------------

TEST (SRC, Fractional44100To48000)
{
    const unsigned S = 512;
    MRVSRC<double> src;
    src.setup (&S, nullptr, 2, 0, 0, 44100.0, 48000.0);
    EXPECT_EQ (160u, src.getL());
    EXPECT_EQ (147u, src.getM());
    // Past 48000 outputs both stream counters wrap; the output must not jump.
    const auto in = noise<float> (2, 100 * 512, 5);
    const auto o = feed (src, in, { 512 }, 2);
    EXPECT_EQ ((std::vector<unsigned> { 557, 558, 557, 557 }),
               std::vector<unsigned> (o.counts.begin(), o.counts.begin() + 4));
    std::size_t total = 0;
    for (const unsigned n : o.counts)
    {
        EXPECT_LE (n, src.getMaxDestLength());
        total += n;
    }
    EXPECT_GT (total, 50000u);
    expectMatchesReference (src, in, o, 2e-14, "44.1 → 48 kHz");

    MRVSRC<float> back;
    back.setup (&S, 1, 0, 48000.0, 44100.0);
    const auto in2 = noise<float> (1, 20 * 512, 6);
    expectMatchesReference (back, in2, feed (back, in2, { 512, 100, 7 }, 1), 3e-6, "48 → 44.1 kHz");
}

// 88200 and 96001 share no factor: L = 96001, M = 88200, and o·M passes
// 2^32 from output 48697 on, before the counters wrap at 96001.
TEST (SRC, FractionalPositionsOfCoprimeHighRatesDoNotOverflow)
{
    const unsigned S = 1024;
    MRVSRC<double> src;
    src.setDesignOverride (40.0, 0.5, 1.02);
    src.setup (&S, nullptr, 1, 0, 0, 88200.0, 96001.0);
    ASSERT_EQ (96001u, src.getL());
    ASSERT_EQ (88200u, src.getM());
    const auto in = noise<float> (1, 48 * 1024, 7);
    const auto o = feed (src, in, { 1024 }, 1);
    ASSERT_GT (o.out[0].size(), 50000u);
    expectMatchesReference (src, in, o, 1e-14, "88.2 → 96.001 kHz");
}

// --- Channels, silence, reset, minimum phase ------------------------------------------

TEST (SRC, ChannelRuleIntoAndOutOfTheConverter)
{
    const unsigned S = 256;
    const auto mono = noise<float> (1, 512, 8);
    const auto stereo = noise<float> (2, 512, 9);
    struct Row
    {
        double source, dest;
    };
    for (const Row r : { Row { 48000.0, 96000.0 }, Row { 96000.0, 48000.0 }, Row { 44100.0, 48000.0 } })
    {
        MRVSRC<float> two, one, ref;
        two.setup (&S, 2, 8, r.source, r.dest);
        one.setup (&S, 1, 8, r.source, r.dest);
        ref.setup (&S, 1, 8, r.source, r.dest);
        const auto fromMono = feed (two, mono, { 256 }, 2);
        EXPECT_EQ (fromMono.out[0], fromMono.out[1]);
        const auto alone = feed (ref, mono, { 256 }, 1);
        EXPECT_EQ (alone.out[0], fromMono.out[0]);

        const auto fromStereo = feed (one, stereo, { 256 }, 1);
        const Signal left { stereo[0] };
        MRVSRC<float> leftOnly;
        leftOnly.setup (&S, 1, 8, r.source, r.dest);
        EXPECT_EQ (feed (leftOnly, left, { 256 }, 1).out[0], fromStereo.out[0]);
    }
}

// Double input goes into a single-precision converter rounded to float on
// the way: bit for bit what the float input rounded beforehand gives, in
// every case of conversion, by the same channel rule (a three-channel
// converter fed two channels leaves the third at zero, and a mono input
// feeds every channel), in place or not.
TEST (SRC, DoubleInputIsTheInputRoundedToFloat)
{
    const unsigned S = 128;
    const std::vector<unsigned> blocks = { 128, 40, 128, 96 };
    const auto wide = noise<double> (2, 600, 17);
    Signal rounded (2);
    for (unsigned c = 0; c < 2; ++c)
        rounded[c].assign (wide[c].begin(), wide[c].end());
    for (const double dest : { 96000.0 * 16, 24000.0, 44100.0 })
        for (const unsigned channels : { 1u, 2u, 3u })
            for (const unsigned inChannels : { 1u, 2u })
            {
                const std::string what = std::to_string ((int) dest) + " Hz, " + std::to_string (inChannels) + " into "
                                         + std::to_string (channels);
                MRVSRC<float> a, b;
                a.setup (&S, channels, 8, 96000.0, dest);
                b.setup (&S, channels, 8, 96000.0, dest);
                const Signal in (rounded.begin(), rounded.begin() + inChannels);
                const auto expected = feed (a, in, blocks, channels);
                MRVAudioBuffer<double> inBuf (inChannels, S);
                MRVAudioBuffer<float> outBuf (channels, b.getMaxDestLength());
                Signal got (channels);
                test_support::forEachBlock (600, blocks, test_support::AfterLast::cycle, [&] (std::size_t pos,
                                                                                               unsigned n) {
                    for (unsigned c = 0; c < inChannels; ++c)
                        std::copy (wide[c].begin() + (long) pos, wide[c].begin() + (long) (pos + n), inBuf.getChannel (c));
                    unsigned produced = 0;
                    b.processSrc (inBuf, n, outBuf, produced);
                    for (unsigned c = 0; c < channels; ++c)
                        got[c].insert (got[c].end(), outBuf.getChannel (c), outBuf.getChannel (c) + produced);
                });
                for (unsigned c = 0; c < channels; ++c)
                    EXPECT_EQ (expected.out[c], got[c]) << what << ", channel " << c;
                if (channels == 3 && inChannels == 2)
                {
                    EXPECT_TRUE (std::all_of (got[2].begin(), got[2].end(), [] (float v) { return v == 0.0f; }))
                        << what;
                }
            }
}

TEST (SRC, InPlaceConversionEqualsSeparateBuffers)
{
    const unsigned S = 512;
    for (const double dest : { 96000.0, 24000.0, 44100.0 })
    {
        MRVSRC<double> a, b;
        a.setup (&S, nullptr, 2, 0, 0, 48000.0, dest);
        b.setup (&S, nullptr, 2, 0, 0, 48000.0, dest);
        const auto in = noise<float> (2, 512, 10);
        const auto separate = feed (a, in, { 512 }, 2);
        MRVAudioBuffer<float> buffer (2, std::max (S, b.getMaxDestLength()));
        for (unsigned c = 0; c < 2; ++c)
            std::copy (in[c].begin(), in[c].end(), buffer.getChannel (c));
        unsigned n = 0;
        b.processSrc (buffer, S, buffer, n);
        ASSERT_EQ (separate.counts[0], n);
        for (unsigned c = 0; c < 2; ++c)
            EXPECT_TRUE (std::equal (separate.out[c].begin(), separate.out[c].end(), buffer.getChannel (c))) << dest;
    }
}

TEST (SRC, SkipSilenceKeepsTheTailThenWritesZeros)
{
    const unsigned S = 512;
    MRVSRC<float> plain, skipping;
    plain.setup (&S, 2, 0, 48000.0, 96000.0);
    skipping.setup (&S, 2, 0, 48000.0, 96000.0);
    Signal in = noise<float> (2, 6 * 512, 11);
    for (unsigned c = 0; c < 2; ++c)
    {
        std::fill (in[c].begin() + 512, in[c].end(), 0.0f);
        in[c][3 * 512 + 7] = -0.0f;                                   // negative zero is silence too
        in[c][5 * 512 + 9] = std::numeric_limits<float>::quiet_NaN(); // a NaN is not
    }
    const auto p = feed (plain, in, { 512 }, 2);
    const auto s = feed (skipping, in, { 512 }, 2, true);
    // The first silent block still carries the filter's decaying tail.
    EXPECT_NE (0.0f, s.out[0][1024 + 10]);
    for (unsigned c = 0; c < 2; ++c)
        for (unsigned i = 0; i < 5 * 1024; ++i)
            ASSERT_EQ (p.out[c][i], s.out[c][i]) << "channel " << c << ", output " << i;
    for (unsigned i = 3 * 1024; i < 5 * 1024; ++i)
        ASSERT_EQ (0.0f, s.out[0][i]);
    EXPECT_TRUE (std::any_of (s.out[0].begin() + 5 * 1024, s.out[0].end(), [] (float v) { return std::isnan (v); }));
}

TEST (SRC, ResetReturnsToTheStateAfterSetup)
{
    const unsigned S = 512;
    const auto warmUp = noise<float> (2, 1536, 12);
    const auto in = noise<float> (2, 1024, 13);
    for (const double dest : { 96000.0, 24000.0, 44100.0 })
    {
        MRVSRC<float> used, fresh;
        used.setup (&S, 2, 0, 48000.0, dest);
        fresh.setup (&S, 2, 0, 48000.0, dest);
        feed (used, warmUp, { 512, 300 }, 2);
        used.reset();
        const auto a = feed (used, in, { 512 }, 2);
        const auto b = feed (fresh, in, { 512 }, 2);
        EXPECT_EQ (b.counts, a.counts) << dest;
        EXPECT_EQ (b.out, a.out) << dest;
    }
}

TEST (SRC, MinimumPhaseReportsNoLatency)
{
    const unsigned S = 512;
    MRVSRC<double> src;
    src.setup (&S, nullptr, 1, 0, 1, 48000.0, 96000.0);
    EXPECT_EQ (0.0, src.getLatency());
    EXPECT_GT (src.getDesign().K, 169u);
    const auto o = feed (src, noise<float> (1, 1024, 14), { 512 }, 1);
    EXPECT_EQ ((std::vector<unsigned> { 1024, 1024 }), o.counts);
}

TEST (SRC, ProcessingAllocatesNothing)
{
    const unsigned S = 512;
    for (const double dest : { 96000.0, 24000.0, 44100.0 })
    {
        MRVSRC<double> d;
        MRVSRC<float> f;
        d.setup (&S, nullptr, 2, 0, 0, 48000.0, dest);
        f.setup (&S, 2, 0, 48000.0, dest);
        MRVAudioBuffer<float> in (2, S), out (2, std::max (d.getMaxDestLength(), f.getMaxDestLength()));
        unsigned n = 0;
        EXPECT_EQ (0u, test_support::allocationsDuring ([&] {
                       for (int i = 0; i < 3; ++i)
                       {
                           d.processSrc (in, S, out, n);
                           f.processSrc (in, S, out, n);
                           f.processSrcSkipSilence (in, S, out, n);
                       }
                       d.reset();
                       f.reset();
                   }))
            << dest;
    }
}

// --- The pair -------------------------------------------------------------------------------

TEST (ResamplerPair, SetupOnceAndCleanFailure)
{
    MRVResamplerPair failed;
    EXPECT_EQ ("MRVSRC: source Sr is out of bounds",
               errorText ([&] { failed.setup ({ .blockSize = 512, .sampleRate = 7000.0, .channelCount = 2 }, 2, 8); }));
    EXPECT_FALSE (failed.isSetUp());

    MRVResamplerPair pair;
    pair.setup ({ .blockSize = 512, .sampleRate = 48000.0, .channelCount = 2 }, 2, 8);
    EXPECT_EQ ("MRVSRC: can't call setup twice",
               errorText ([&] { pair.setup ({ .blockSize = 256, .sampleRate = 44100.0, .channelCount = 1 }, 4, 0); }));
    ASSERT_TRUE (pair.isSetUp());
    EXPECT_EQ (1024u, pair.up().getMaxDestLength());
    EXPECT_EQ (1024u, pair.down().getMaxSourceLength());
    EXPECT_EQ (512u, pair.down().getMaxDestLength());
}

// The product's oversampled stages run preset 8 at 16× (8× above 88.2 kHz):
// it must design at every rate from the 8 kHz minimum on.
TEST (ResamplerPair, Preset8BuildsDownToTheLowestRate)
{
    for (const double rate : { 8000.0, 11025.0, 16000.0, 19000.0, 22050.0, 44100.0, 192000.0 })
    {
        const unsigned factor = 16 / std::max (1u, (unsigned) (rate / 88200.0));
        MRVResamplerPair pair;
        pair.setup ({ .blockSize = 64, .sampleRate = rate, .channelCount = 2 }, factor, 8);
        EXPECT_LT (pair.up().getDesign().p, pair.up().getDesign().s) << rate;
        EXPECT_LT (pair.up().getDesign().K, 4000u) << rate;
        const auto o = feed (pair.up(), noise<float> (2, 128, 15), { 64 }, 2);
        EXPECT_EQ (64u * factor, o.counts[0]) << rate;
    }
}

// A host rate with a fraction: the pair converts by exactly the factor, as
// at the whole rate (the converters drop the fraction of each rate, so the
// stage rate must come from the whole rate, not the other way round).
TEST (ResamplerPair, AFractionalRateConvertsByExactlyTheFactor)
{
    for (const double rate : { 48000.5, 44100.25 })
    {
        MRVResamplerPair pair;
        pair.setup ({ .blockSize = 64, .sampleRate = rate, .channelCount = 2 }, 8, 8);
        EXPECT_FALSE (pair.up().isFractional()) << rate;
        EXPECT_EQ (8.0, pair.up().getRatio()) << rate;
        EXPECT_EQ (8.0, pair.down().getRatio()) << rate;
        const auto o = feed (pair.up(), noise<float> (2, 128, 15), { 64 }, 2);
        EXPECT_EQ (64u * 8, o.counts[0]) << rate;
    }
}

} // namespace
