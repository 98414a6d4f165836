#include "dsp/delay/MRVDelay.h"
#include "dsp/delay/MRVLatencySanitizer.h"

#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace
{

// The delayed signal as a plain history of everything written: sample t − d of
// channel c, or the line's initial value before the first write.
template <typename T>
struct History
{
    std::vector<std::vector<T>> samples;
    T before = 0;

    T at (unsigned c, long t) const { return t < 0 ? before : samples[c][(std::size_t) t]; }
    long length() const { return (long) samples[0].size(); }
};

template <typename T>
class Delay : public testing::Test
{};
using SampleTypes = testing::Types<float, double>;
TYPED_TEST_SUITE (Delay, SampleTypes);

// Random block lengths, delays and base delays against the history, for
// every read form; includes a line without delay (maximum 0), where a write
// of the whole capacity follows shorter ones, and starting from fill().
TYPED_TEST (Delay, ReadsMatchTheWrittenHistory)
{
    using T = TypeParam;
    struct Row
    {
        unsigned channels, blockSize, maxDelay;
        bool filled;
    };
    const Row rows[] = {
        { 2, 16, 40, false }, { 3, 64, 7, false }, { 1, 8, 0, false }, { 2, 32, 100, true }, { 1, 5, 1, true }
    };

    std::mt19937 rng (7);
    for (const auto& r : rows)
    {
        SCOPED_TRACE (testing::Message() << r.channels << " ch, block " << r.blockSize << ", max " << r.maxDelay);
        MRVDelay<T> delay;
        delay.setup ({ .blockSize = r.blockSize, .channelCount = r.channels }, r.maxDelay);
        History<T> history;
        history.samples.resize (r.channels);
        if (r.filled)
        {
            delay.fill ((T) 0.75);
            history.before = (T) 0.75;
        }

        MRVAudioBuffer<T> in (r.channels, r.blockSize), out (r.channels, r.blockSize);
        MRVArray<T> mono (r.blockSize, true);
        std::vector<unsigned> perChannel (r.channels);
        std::uniform_real_distribution<T> sample (-1, 1);
        for (int block = 0; block < 60; ++block)
        {
            // Whole blocks often, so that the ring's indices meet again.
            const unsigned n = block % 3 == 0 ? r.blockSize : 1 + (unsigned) rng() % r.blockSize;
            const unsigned base = (unsigned) rng() % (r.maxDelay + 1);
            delay.setBaseDelay (base);
            for (unsigned c = 0; c < r.channels; ++c)
                for (unsigned i = 0; i < n; ++i)
                    history.samples[c].push_back (in.getChannel (c)[i] = sample (rng));
            delay.write (in, n);
            const long start = history.length() - (long) n;

            const unsigned d = (unsigned) rng() % (r.maxDelay - base + 1);
            delay.read (d, out, n);
            for (unsigned c = 0; c < r.channels; ++c)
                for (unsigned i = 0; i < n; ++i)
                    ASSERT_EQ (history.at (c, start + i - d - base), out.getChannel (c)[i])
                        << "block " << block << " c" << c;

            for (auto& pd : perChannel)
                pd = (unsigned) rng() % (r.maxDelay - base + 1);
            delay.read (perChannel, out, n);
            for (unsigned c = 0; c < r.channels; ++c)
                for (unsigned i = 0; i < n; ++i)
                    ASSERT_EQ (history.at (c, start + i - perChannel[c] - base), out.getChannel (c)[i]);

            delay.read (d, mono, n);
            for (unsigned i = 0; i < n; ++i)
                ASSERT_EQ (history.at (0, start + i - d - base), mono[i]);
        }
    }
}

TYPED_TEST (Delay, ExamplesAtTheEnds)
{
    using T = TypeParam;
    MRVDelay<T> delay;
    EXPECT_FALSE (delay.isPrepared());
    delay.setup ({ .blockSize = 4, .channelCount = 1 }, 6);
    EXPECT_TRUE (delay.isPrepared());

    // The longest delay gives zeros first, then the input 6 samples later.
    MRVArray<T> in (4, true), out (4, true);
    std::vector<T> got;
    for (int k = 0; k < 4; ++k)
    {
        for (unsigned i = 0; i < 4; ++i)
            in[i] = (T) (1 + 4 * k + (int) i);
        delay.write (in, 4);
        delay.read (6, out, 4);
        got.insert (got.end(), out.begin(), out.end());
    }
    const std::vector<T> expected = { 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 };
    EXPECT_EQ (expected, got);

    // read(0) right after a write returns the input.
    delay.read (0u, out.data(), 4);
    for (unsigned i = 0; i < 4; ++i)
        EXPECT_EQ (in[i], out[i]);

    // clear() is silence again; so is a read before any write.
    delay.clear();
    delay.read (3, out, 4);
    for (unsigned i = 0; i < 4; ++i)
        EXPECT_EQ ((T) 0, out[i]);
}

TYPED_TEST (Delay, IndexedReadLooksUpTruncatedPositions)
{
    using T = TypeParam;
    MRVDelay<T> delay;
    delay.setup ({ .blockSize = 8, .channelCount = 1 }, 16);
    delay.setBaseDelay (2);
    std::vector<T> source (64);
    for (std::size_t i = 0; i < source.size(); ++i)
        source[i] = (T) (i * i) + (T) 0.5;
    const T delays[8] = { 0, (T) 0.5, (T) 1.99, 3, (T) 2.25, 7, 0, (T) 4.5 };
    T out[8];
    delay.readIndexed (source.data(), delays, out, 8, (T) 20);
    for (int i = 0; i < 8; ++i)
    {
        const long double position = (long double) i - (long double) delays[i] + 20.0L - 2.0L;
        EXPECT_EQ (source[(std::size_t) position], out[i]) << i;
    }
}

TEST (Delay, ProcessingAllocatesNothing)
{
    // The counter sees what it must see: a vector and an aligned array.
    EXPECT_EQ (test_support::countsCAllocations() ? 2u : 1u, test_support::allocationsDuring ([] {
                   std::vector<int> v (3);
                   MRVArray<float> a (16, true);
               }));

    MRVDelay<float> delay;
    delay.setup ({ .blockSize = 64, .channelCount = 2 }, 100);
    MRVAudioBuffer<float> io (2, 64);
    const std::vector<unsigned> delays = { 3, 9 };
    const float positions[64] = {};
    float out[64];
    MRVAudioSetup setup { 64, 96000.0, nullptr, 2 };
    MRVLatencySanitizer<float> sanitizer (setup, 2, 5);

    EXPECT_EQ (0u, test_support::allocationsDuring ([&] {
                   for (int k = 0; k < 10; ++k)
                   {
                       delay.write (io, 64);
                       delay.read (50, io, 64);
                       delay.read (delays, io, 64);
                       delay.read (7, out, 64);
                       delay.readIndexed (delay.channelStorage (0), positions, out, 64, 100.0f);
                       sanitizer.process (io, 64);
                   }
                   delay.fill (0.5f);
                   delay.clear();
                   sanitizer.reset();
                   sanitizer.setLatency (6);
                   sanitizer.process (io, 64);
               }));
}

// The padding that makes a latency a multiple of the factor, against the
// smallest p ≥ 0 found by counting.
TEST (LatencySanitizer, PadsTheLatencyToAMultipleOfTheFactor)
{
    for (unsigned factor : { 2u, 3u, 4u, 8u })
        for (unsigned latency = 0; latency < 20; ++latency)
        {
            unsigned p = 0;
            while ((latency + p) % factor != 0)
                ++p;
            EXPECT_EQ (p, MRVLatencySanitizer<float>::extraDelayFor (factor, latency)) << factor << ", " << latency;

            MRVAudioSetup setup { 8, 88200.0, nullptr, 1 };
            MRVLatencySanitizer<double> sanitizer (setup, factor, latency);
            EXPECT_EQ (p, sanitizer.getExtraDelay());
        }
    // At twice the rate an odd latency gets one sample, an even one none.
    EXPECT_EQ (1u, MRVLatencySanitizer<float>::extraDelayFor (2, 37));
    EXPECT_EQ (0u, MRVLatencySanitizer<float>::extraDelayFor (2, 38));
    // Factors below 2 (0 means "not oversampled") need nothing.
    EXPECT_EQ (0u, MRVLatencySanitizer<float>::extraDelayFor (0, 5));
    EXPECT_EQ (0u, MRVLatencySanitizer<float>::extraDelayFor (1, 5));
}

TEST (LatencySanitizer, DelaysEveryChannelAndResetsToSilence)
{
    auto resetter = std::make_shared<MRVResetter>();
    MRVAudioSetup setup { 6, 96000.0, resetter, 2 };
    MRVLatencySanitizer<float> sanitizer (setup, 4, 13); // 13 + 3 = 16
    ASSERT_EQ (3u, sanitizer.getExtraDelay());
    ASSERT_EQ (1u, resetter->entries().size());

    MRVAudioBuffer<float> buffer (2, 6);
    std::vector<float> left, right;
    for (int k = 0; k < 3; ++k)
    {
        for (unsigned i = 0; i < 6; ++i)
        {
            buffer.getChannel (0)[i] = (float) (1 + 6 * k + (int) i);
            buffer.getChannel (1)[i] = -(float) (1 + 6 * k + (int) i);
        }
        sanitizer.process (buffer, k == 2 ? 4 : 6);
        left.insert (left.end(), buffer.getChannel (0), buffer.getChannel (0) + (k == 2 ? 4 : 6));
        right.insert (right.end(), buffer.getChannel (1), buffer.getChannel (1) + (k == 2 ? 4 : 6));
    }
    std::vector<float> expected = { 0, 0, 0 };
    for (int v = 1; v <= 13; ++v)
        expected.push_back ((float) v);
    EXPECT_EQ (expected, left);
    for (auto& v : expected)
        v = -v;
    EXPECT_EQ (expected, right);

    resetter->resetAll();
    buffer.clear (6);
    sanitizer.process (buffer, 6);
    for (unsigned i = 0; i < 6; ++i)
        EXPECT_EQ (0.0f, buffer.getChannel (0)[i]);
}

// A latency that changes while the line runs (a DSP swapped in): each block
// comes out delayed by the padding of the latency set before it, against a
// reference built by counting; a new padding starts from silence, the same
// one again keeps the line's history.
TEST (LatencySanitizer, FollowsANewLatencyFromSilence)
{
    MRVAudioSetup setup { 5, 48000.0, nullptr, 1 };
    MRVLatencySanitizer<float> sanitizer (setup, 16, 260);
    struct Step
    {
        unsigned latency; // set before the block
        unsigned pad;     // its padding: the smallest p with (latency + p) % 16 == 0
    };
    const Step steps[] = { { 260, 12 }, { 260, 12 }, { 272, 0 }, { 272, 0 }, { 261, 11 }, { 261, 11 }, { 271, 1 } };
    std::vector<float> history; // what the line was fed since it last started from silence
    float next = 1.0f;
    unsigned pad = 12;
    for (const auto& step : steps)
    {
        ASSERT_EQ (0u, (step.latency + step.pad) % 16);
        sanitizer.setLatency (step.latency);
        ASSERT_EQ (step.pad, sanitizer.getExtraDelay());
        if (step.pad != pad) history.clear();
        pad = step.pad;

        MRVAudioBuffer<float> buffer (1, 5);
        for (unsigned i = 0; i < 5; ++i)
            buffer.getChannel (0)[i] = next++;
        for (unsigned i = 0; i < 5; ++i)
            history.push_back (buffer.getChannel (0)[i]);
        sanitizer.process (buffer, 5);
        for (unsigned i = 0; i < 5; ++i)
        {
            const long at = (long) history.size() - 5 + (long) i - (long) pad;
            EXPECT_EQ (at >= 0 ? history[(std::size_t) at] : 0.0f, buffer.getChannel (0)[i])
                << "latency " << step.latency << ", sample " << i;
        }
    }
}

} // namespace
