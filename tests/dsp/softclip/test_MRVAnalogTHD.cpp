#include "dsp/softclip/MRVAnalogTHD.h"

#include "dsp/meters/MeterMessaging.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

// A namespace of its own: in a unity batch its pi would meet the
// softclip_test::pi that other files of the folder bring in with
// `using namespace` (tests/README.md).
namespace test_MRVAnalogTHD
{
namespace
{

using LD = long double;
constexpr LD pi = 3.141592653589793238462643383279502884L;

// The meter written out per sample in long double: the output/input ratio,
// its 20 Hz high-pass (two first-order bilinear high-passes, the analog
// s² / (s + ωc)² with the cutoff prewarped), clean and distortion energies,
// and their sums over the last W samples. Where the input is below the
// floor the ratio holds its last value.
class ReferenceTHD
{
public:
    ReferenceTHD (double rate) : W ((unsigned) std::ceil (rate / 1000))
    {
        const LD K = std::tan (pi * 20 / (LD) (float) rate);
        const LD p = (K - 1) / (K + 1);
        // The coefficients as a single-precision filter holds them: with
        // poles this close to 1, their rounding moves the corner by a few
        // per cent, which the readings show while the filter settles.
        b0 = (float) (1 / ((1 + K) * (1 + K)));
        a1 = (float) (2 * p);
        a2 = (float) (p * p);
        prime();
    }

    void prime()
    {
        clean.assign (W, (LD) 1e-6f);
        distortion.assign (W, 0);
    }

    LD next (LD in, LD out)
    {
        in = (LD) (float) in; // the meter works in single precision
        out = floored ((LD) (float) out);
        // Below the floor the input says nothing about the gain: hold.
        if (std::fabs (in) >= (LD) 1e-6f)
            held = out / in;
        else
            in = std::copysign ((LD) 1e-6f, in);
        const LD r = held;
        // Direct form I: b = b0 (1, −2, 1).
        const LD fast = b0 * (r - 2 * x1 + x2) - a1 * y1 - a2 * y2;
        x2 = x1, x1 = r, y2 = y1, y1 = fast;
        clean.push_back (((r - fast) * in) * ((r - fast) * in));
        distortion.push_back ((fast * in) * (fast * in));
        LD c = 0, d = 0;
        for (unsigned j = 0; j < W; ++j)
        {
            c += clean[clean.size() - 1 - j];
            d += distortion[distortion.size() - 1 - j];
        }
        return (LD) 0.70710677f * std::sqrt (d) / std::sqrt (std::max (c, (LD) 1e-6f));
    }

private:
    static LD floored (LD v) { return std::fabs (v) >= (LD) 1e-6f ? v : std::copysign ((LD) 1e-6f, v); }

    unsigned W;
    LD b0, a1, a2;
    LD x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    LD held = 1;
    std::vector<LD> clean, distortion;
};

struct Stage
{
    const char* name;
    std::function<double (double)> apply; // output for an input sample
    bool distorts;
    double largestRatio; // of output to input
};

const Stage stages[] = {
    { "transparent", [] (double x) { return x; }, false, 1 },
    { "silence", [] (double) { return 0.0; }, false, 1 }, // fed silence below
    { "steady gain of -6 dB", [] (double x) { return 0.5 * x; }, false, 0.5 },
    { "steady gain of +12 dB", [] (double x) { return 4 * x; }, false, 4 },
    { "hard clipping at half the peak", [] (double x) { return std::clamp (x, -0.3, 0.3); }, true, 1 },
    { "hard clipping at 0.9 of the peak", [] (double x) { return std::clamp (x, -0.54, 0.54); }, true, 1 },
};

// Runs the meter over one second of a 1 kHz sine (0.6 peak) on channel 0 and
// a 440 Hz sine (0.6 peak) on channel 1, in blocks of various lengths,
// checking every reading against the reference. Returns the readings of the
// last 100 ms of channel 0. restartAt: the block whose input side reports a
// fresh selection of the meter.
std::vector<float> runStage (const Stage& s, int restartAt = -1)
{
    const double fs = 48000;
    const unsigned B = 256;
    MRVAnalogTHD<float> thd (MRVAudioSetup { B, fs, std::make_shared<MRVResetter>(), 2 });
    ReferenceTHD ref[2] = { ReferenceTHD (fs), ReferenceTHD (fs) };
    MRVAudioBuffer<double> in (2, B), out (2, B);
    std::vector<float> tail;
    const bool silent = std::string (s.name) == "silence";
    unsigned k = 0;
    const unsigned lengths[] = { 256, 100, 1, 256, 37 };
    for (int block = 0; k < 48000; ++block)
    {
        const unsigned n = std::min (lengths[block % 5], 48000 - k);
        for (unsigned c = 0; c < 2; ++c)
            for (unsigned i = 0; i < n; ++i)
            {
                const double x = silent ? 0.0 : 0.6 * std::sin (2 * (double) pi * (c == 0 ? 1000 : 440) * (k + i) / fs);
                in.getChannel (c)[i] = x;
                out.getChannel (c)[i] = s.apply (x);
            }
        const bool restart = block == restartAt;
        thd.processInput (in, n, restart);
        thd.processOutput (out, n);
        for (unsigned c = 0; c < 2; ++c)
        {
            if (restart) ref[c].prime();
            for (unsigned i = 0; i < n; ++i)
            {
                const LD expected = ref[c].next (in.getChannel (c)[i], out.getChannel (c)[i]);
                const float got = thd.getResult().getChannel (c)[i];
                // The meter runs in single precision, with a 20 Hz
                // high-pass whose poles sit within 0.3 % of 1: its rounding,
                // amplified near DC by about 1/(1 − r)², leaves an offset of
                // a few 1e-4 of the ratio in the fast part, which moves the
                // readings by up to a couple of per cent.
                EXPECT_NEAR (expected, (LD) got, 2e-2L * expected + 4e-4L * s.largestRatio)
                    << s.name << ", channel " << c << ", sample " << k + i;
                if (c == 0 && k + i >= 43200) tail.push_back (got);
            }
        }
        k += n;
        if (testing::Test::HasFailure()) break;
    }
    return tail;
}

// A stage that passes the signal, or only changes its level, reads 0 once
// the high-pass has settled; hard clipping reads well above 0.
TEST (AnalogTHD, ReadsDistortionNotLevel)
{
    for (const Stage& s : stages)
    {
        SCOPED_TRACE (s.name);
        const auto tail = runStage (s);
        ASSERT_FALSE (tail.empty());
        const float highest = *std::max_element (tail.begin(), tail.end());
        if (s.distorts)
            EXPECT_GT (highest, 0.01f);
        else
            EXPECT_LT (highest, 1e-4f);
    }
}

// Selecting the meter again re-primes its windows: the old distortion
// energy no longer counts.
TEST (AnalogTHD, RestartPrimesTheWindows) { runStage (stages[4], 40); }

TEST (AnalogTHD, HistoryIsOneMillisecond)
{
    struct Row
    {
        double rate;
        unsigned W;
    };
    for (const Row r : { Row { 44100, 45 }, Row { 48000, 48 }, Row { 96000, 96 }, Row { 192000, 192 } })
        EXPECT_EQ (r.W, MRVAnalogTHD<float> (MRVAudioSetup { 64, r.rate, nullptr, 1 }).getHistoryLength()) << r.rate;
}

// reset() starts the meter afresh, as the DSP's reset does: the same input
// gives the same readings as a new meter.
TEST (AnalogTHD, ResetStartsAfresh)
{
    const unsigned B = 128;
    const auto resetter = std::make_shared<MRVResetter>();
    MRVAnalogTHD<float> used (MRVAudioSetup { B, 44100, resetter, 1 });
    MRVAnalogTHD<float> fresh (MRVAudioSetup { B, 44100, nullptr, 1 });
    MRVAudioBuffer<double> in (1, B), out (1, B);
    auto feed = [&] (MRVAnalogTHD<float>& t, int blocks) {
        for (int b = 0; b < blocks; ++b)
        {
            for (unsigned i = 0; i < B; ++i)
            {
                in.getChannel (0)[i] = 0.7 * std::sin (0.05 * (b * B + i));
                out.getChannel (0)[i] = std::tanh (3 * in.getChannel (0)[i]);
            }
            t.processInput (in, B, false);
            t.processOutput (out, B);
        }
    };
    feed (used, 7);
    resetter->resetAll();
    feed (used, 3);
    feed (fresh, 3);
    for (unsigned i = 0; i < B; ++i)
        ASSERT_EQ (fresh.getResult().getChannel (0)[i], used.getResult().getChannel (0)[i]) << i;
}

// The readings go out as one block element of the meter id the caller
// names, without allocating.
TEST (AnalogTHD, PushesItsReadingsAndAllocatesNothing)
{
    const unsigned B = 64;
    MRVAnalogTHD<float> thd (MRVAudioSetup { B, 48000, nullptr, 2 });
    MeterMessaging registry (10);
    std::vector<std::vector<float>> delivered;
    registry.subscribe<SharedMeterTypes::MRVAudioBufferMeter<float>> (
        6,
        [&] (const MeterData& d) {
            const auto& m = static_cast<const SharedMeterTypes::MRVAudioBufferMeter<float>&> (d);
            delivered.emplace_back (m.buffer->getChannel (1), m.buffer->getChannel (1) + m.frames);
        },
        2u, B);
    registry.resume();

    MRVAudioBuffer<double> in (1, B), out (2, B); // a mono input feeds both channels
    for (unsigned i = 0; i < B; ++i)
    {
        in.getChannel (0)[i] = std::sin (0.3 * i);
        out.getChannel (0)[i] = out.getChannel (1)[i] = std::clamp (in.getChannel (0)[i], -0.5, 0.5);
    }
    const auto allocations = test_support::allocationsDuring ([&] {
        for (unsigned n : { B, 10u, B })
        {
            thd.processInput (in, n, n == 10u);
            thd.processOutput (out, n);
            thd.push (registry, 6, n);
        }
    });
    EXPECT_EQ (0u, allocations);

    registry.deliverToSubscribers();
    ASSERT_EQ (3u, delivered.size());
    ASSERT_EQ (B, delivered[2].size());
    for (unsigned i = 0; i < B; ++i)
        EXPECT_EQ (thd.getResult().getChannel (1)[i], delivered[2][i]) << i;
    EXPECT_GT (*std::max_element (delivered[2].begin(), delivered[2].end()), 0.0f);
}

} // namespace

} // namespace test_MRVAnalogTHD
