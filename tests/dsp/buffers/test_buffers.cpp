/*
 * Checks the multichannel sample buffer and the ring buffer that keeps a second copy of its
 * storage. Buffer tests cover stride, alignment, copying between precisions and channel counts,
 * and the difference between views and deep copies. Ring tests pair it with plain queues: an
 * operation goes to both, the queue predicts whether a write is accepted, and then contents and
 * mirror are compared. Worked cases with small capacities pin down wrapping, refusal and the mode
 * that stays full by dropping old frames. Stride depends on the forced processor build, which is
 * shared state, so the fixture resets it after its test.
 */
#include "dsp/buffers/MRVAudioBuffer.h"
#include "dsp/buffers/MRVCircularBuffer.h"

#include "core/vector/MRVDispatch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <random>
#include <stdexcept>

namespace
{

// Forces a build with a known alignment for the stride examples.
class WithBuild : public testing::Test
{
protected:
    // Runs after a skipped test body too, so a forced level does not leak into the tests that
    // follow.
    void TearDown() override { ASSERT_TRUE (vMRV_wrapperReset()); }
    // False means the level could not be set up, and the caller must then skip or fail before
    // relying on the alignment.
    bool use (int level, bool fma) { return vMRV_vSSETestInit (level, fma); }
};

TEST_F (WithBuild, StrideRoundsFramesToWholeAlignmentUnits)
{
    if (! use (7, false)) GTEST_SKIP() << "processor lacks AVX";
    // 100 floats are 12.5 units of 8, so the stride becomes 13 × 8 = 104; 100 doubles are exactly
    // 25 units of 4 and need no padding.
    MRVAudioBuffer<float> f (2, 100);
    MRVAudioBuffer<double> d (2, 100);
    EXPECT_EQ (104u, f.getStride()); // 32-byte units of 8 floats
    EXPECT_EQ (100u, d.getStride()); // 32-byte units of 4 doubles
    EXPECT_EQ (100u, f.getNumFrames());

    ASSERT_TRUE (use (5, false)); // 16-byte units
    // 101 floats are 25.25 units of 4, which rounds up to 26 × 4 = 104.
    MRVAudioBuffer<float> g (3, 101);
    EXPECT_EQ (104u, g.getStride());
}

TEST (AudioBuffer, ChannelsAreAlignedZeroedAndSeparate)
{
    MRVAudioBuffer<float> b (3, 77);
    for (unsigned c = 0; c < 3; ++c)
    {
        EXPECT_EQ (0u, reinterpret_cast<std::uintptr_t> (b.getChannel (c)) % (unsigned) vMRV_alignment());
        for (unsigned i = 0; i < 77; ++i)
            ASSERT_EQ (0.0f, b.getChannel (c)[i]);
    }
    // Channels lie one stride apart in a single block, so the padding after the 77 frames is what
    // keeps the next channel aligned.
    EXPECT_EQ (b.getChannel (0) + b.getStride(), b.getChannel (1));
}

// A mono source feeds every destination channel; otherwise channels pair by index, surplus sources
// are dropped and surplus destinations keep what they held.
TEST (AudioBuffer, CopyFromFollowsTheChannelRule)
{
    struct Row
    {
        unsigned sourceChannels, destChannels;
        std::vector<int> expectedSource; // per destination channel, -1: untouched
    };
    const Row rows[] = {
        { 2, 2, { 0, 1 } }, { 1, 2, { 0, 0 } }, { 1, 1, { 0 } }, { 3, 2, { 0, 1 } }, { 2, 3, { 0, 1, -1 } },
    };
    for (const auto& r : rows)
    {
        MRVAudioBuffer<double> src (r.sourceChannels, 16);
        // A value names its channel and frame, such as 203.1 for channel 1, frame 3. The 0.1 has
        // no exact binary form, so the narrowing to float really rounds.
        for (unsigned c = 0; c < r.sourceChannels; ++c)
            for (unsigned i = 0; i < 16; ++i)
                src.getChannel (c)[i] = 100.0 * (c + 1) + i + 0.1;
        MRVAudioBuffer<float> dst (r.destChannels, 16), dstF (r.destChannels, 16);
        MRVAudioBuffer<float> srcF (r.sourceChannels, 16);
        // Equal channel counts make this a plain narrowing copy, so both destinations below can
        // share one expected value.
        srcF.copyFrom (src, 16);
        for (unsigned c = 0; c < r.destChannels; ++c)
            for (unsigned i = 0; i < 16; ++i)
                dst.getChannel (c)[i] = dstF.getChannel (c)[i] = -1.0f;

        // Copying 10 of the 16 frames leaves the -1 marker in frames 10 to 15, which shows that
        // the copy stops at the given count.
        dst.copyFrom (src, 10);   // double → float
        dstF.copyFrom (srcF, 10); // float → float
        for (unsigned c = 0; c < r.destChannels; ++c)
            for (unsigned i = 0; i < 16; ++i)
            {
                const int s = r.expectedSource[c];
                const float expected = (s < 0 || i >= 10) ? -1.0f : (float) (100.0 * (s + 1) + i + 0.1);
                ASSERT_EQ (expected, dst.getChannel (c)[i]) << r.sourceChannels << "→" << r.destChannels << " c" << c;
                ASSERT_EQ (expected, dstF.getChannel (c)[i]);
            }
    }
}

TEST (AudioBuffer, ViewsAssignmentAndErrors)
{
    MRVAudioBuffer<float> b (4, 8);
    b.getChannel (2)[3] = 5.0f;
    // The channel range is half open: 1 to 3 gives channels 1 and 2, so the view's channel 1 is
    // channel 2 of b.
    MRVAudioBuffer<float> view (b, 1, 3);
    EXPECT_EQ (2u, view.getNumChannels());
    EXPECT_EQ (0u, view.getNumFrames());
    EXPECT_TRUE (view.isView());
    EXPECT_EQ (b.getChannel (2), view.getChannel (1));
    // The end, 6, lies past the 4 channels of b.
    EXPECT_THROW (MRVAudioBuffer<float> (b, 2, 6), std::out_of_range);

    MRVAudioBuffer<float> copy (1, 1);
    // The target starts as 1 × 1, so assignment has to take over the source's shape as well as its
    // samples.
    copy = b;
    EXPECT_EQ (4u, copy.getNumChannels());
    EXPECT_NE (b.getChannel (2), copy.getChannel (2)) << "deep copy";
    EXPECT_EQ (5.0f, copy.getChannel (2)[3]);

    MRVAudioBuffer<float> viewCopy (1, 1);
    viewCopy = view;
    EXPECT_EQ (b.getChannel (1), viewCopy.getChannel (0)) << "a copied view shares the other's channels";

    // Caught by hand rather than with EXPECT_THROW because the message text is checked too.
    try
    {
        b.setSize (0);
        FAIL();
    }
    catch (const std::out_of_range& e)
    {
        EXPECT_STREQ ("MRVArray::at() : index is out of range", e.what());
    }
}

//------------------------------------------------------------------------------
// The ring against a model: after every operation the frames held, from the
// read index, and the mirror of the storage must match.
template <typename T>
void expectMatchesModel (const MRVCircularBuffer<T>& ring, const std::vector<std::deque<T>>& model)
{
    const unsigned K = ring.capacity();
    // Channel 0 stands for the others here, since the operations change the queues of both
    // channels by the same number of frames.
    ASSERT_EQ (model[0].size(), ring.fill());
    for (unsigned c = 0; c < ring.getNumChannels(); ++c)
    {
        const T* s = ring.channel (c);
        // The mirror is what lets oldest() be read as one contiguous run even when the frames held
        // pass the end of the storage.
        for (unsigned p = 0; p < K; ++p)
            ASSERT_EQ (s[p], s[p + K]) << "mirror broken at " << p;
        for (unsigned i = 0; i < ring.fill(); ++i)
            ASSERT_EQ (model[c][i], ring.oldest (c)[i]) << "frame " << i;
    }
}

TEST (CircularBuffer, RandomOperationsMatchAQueue)
{
    for (bool keptFull : { false, true })
    {
        const unsigned K = 13, C = 2;
        MRVCircularBuffer<float> ring (C, K, keptFull);
        std::vector<std::deque<float>> model (C);
        if (keptFull)
            for (auto& m : model)
                m.assign (K, 0.0f);
        // The fixed seed makes a failing step repeatable.
        std::mt19937 rng (5);
        float next = 1.0f;
        for (int step = 0; step < 2000; ++step)
        {
            const int op = (int) (rng() % 10);
            // Ranges from 0 to K + 1 = 14, so empty, exactly full and too large requests all can
            // occur.
            const unsigned n = rng() % (K + 2);
            if (op < 6)
            {
                std::vector<std::vector<float>> src (C, std::vector<float> (n + 3));
                // The three leading samples are skipped by the write offset; if the offset were
                // ignored, the values would differ from the model.
                for (unsigned i = 0; i < n + 3; ++i)
                    for (unsigned c = 0; c < C; ++c)
                        src[c][i] = next + 1000.0f * c + (float) i;
                float* ptrs[C] = { src[0].data(), src[1].data() };
                // A ring kept full first gives up as many old frames as it takes in. With 13 held
                // and n = 5, 5 are dropped and 13 − 8 = 5 are free, so it fits. With n = 14 even
                // dropping all 13 leaves too little room, and the write must be refused.
                std::size_t dropped = keptFull ? std::min<std::size_t> (model[0].size(), n) : 0;
                const bool fits = K - (model[0].size() - dropped) >= n;
                ASSERT_EQ (fits, ring.write (ptrs, 3, n)) << "step " << step;
                // A refused write leaves the model alone, so the comparison below also proves that
                // the ring neither dropped nor stored anything.
                if (fits)
                    for (unsigned c = 0; c < C; ++c)
                    {
                        for (std::size_t d = 0; d < dropped; ++d)
                            model[c].pop_front();
                        for (unsigned i = 0; i < n; ++i)
                            model[c].push_back (src[c][3 + i]);
                    }
                next += 10000.0f;
            }
            else if (op < 7)
            {
                std::size_t dropped = keptFull ? std::min<std::size_t> (model[0].size(), n) : 0;
                const bool fits = K - (model[0].size() - dropped) >= n;
                ASSERT_EQ (fits, ring.writeValue (n, -7.0f));
                if (fits)
                    for (auto& m : model)
                    {
                        for (std::size_t d = 0; d < dropped; ++d)
                            m.pop_front();
                        m.insert (m.end(), n, -7.0f);
                    }
            }
            else if (op < 9)
            {
                // Advancing by more than the fill must just empty the ring, as the model's loop
                // does.
                ring.advance (n);
                for (auto& m : model)
                    for (unsigned i = 0; i < n && ! m.empty(); ++i)
                        m.pop_front();
            }
            else if (step % 50 == 0)
            {
                ring.clear();
                // Clearing a ring kept full leaves K zeros rather than no frames.
                for (auto& m : model)
                    m.assign (keptFull ? K : 0, 0.0f);
            }
            expectMatchesModel (ring, model);
            // A fatal assertion in the helper returns only from the helper, so the loop has to
            // stop here itself.
            if (HasFatalFailure())
            {
                ADD_FAILURE() << "after step " << step << ", operation " << op << ", n " << n << ", kept full "
                              << keptFull;
                return;
            }
        }
    }
}

TEST (CircularBuffer, WorkedExamples)
{
    std::vector<float> src (8);
    for (unsigned i = 0; i < 8; ++i)
        src[i] = (float) (i + 1);
    float* p[] = { src.data() };

    MRVCircularBuffer<float> ring (1, 8, false);
    EXPECT_TRUE (ring.write (p, 0, 6));
    EXPECT_FALSE (ring.write (p, 0, 6)) << "only 2 free";
    EXPECT_EQ (6u, ring.fill());
    ring.advance (6);
    // Writing starts at index 6, so the frames land in 6, 7 and then 0 to 3.
    EXPECT_TRUE (ring.write (p, 0, 6)) << "now it wraps";
    for (unsigned i = 0; i < 6; ++i)
        EXPECT_EQ ((float) (i + 1), ring.oldest (0)[i]) << "contiguous from R";

    MRVCircularBuffer<float> exact (1, 8, false);
    exact.write (p, 0, 3);
    exact.advance (3);
    // The write ends exactly at the capacity, 3 + 5 = 8, and the index must come back as 0, not 8.
    exact.write (p, 0, 5); // exactly K − W
    EXPECT_EQ (0u, exact.writeIndex());
    EXPECT_EQ (3u, exact.lastWriteStart());

    MRVCircularBuffer<float> window (1, 8, true);
    EXPECT_EQ (8u, window.fill());
    for (int v = 1; v <= 20; ++v)
    {
        float x = (float) v;
        float* q[] = { &x };
        // Once full, each write drops one frame, so both indices move together; after 20 writes
        // the last 8 values, 13 to 20, remain.
        ASSERT_TRUE (window.write (q, 0, 1));
        EXPECT_EQ (window.writeIndex(), window.readIndex());
    }
    for (unsigned i = 0; i < 8; ++i)
        EXPECT_EQ ((float) (13 + i), window.oldest (0)[i]);
}

} // namespace

// writeFrom takes a buffer of either precision by the channel rule, wrapping
// like write: every channel reads as the rule's source (rounded to the
// ring's type, both stored copies alike), and a channel nothing feeds reads
// zeros.
TEST (CircularBuffer, WriteFromConvertsByTheChannelRule)
{
    const unsigned K = 7;
    struct Row
    {
        unsigned inChannels, ringChannels;
    };
    for (const Row r : { Row { 2, 2 }, Row { 1, 3 }, Row { 3, 2 }, Row { 2, 3 } })
    {
        MRVAudioBuffer<double> in (r.inChannels, 5);
        MRVCircularBuffer<float> ring (r.ringChannels, K, false);
        // Moves the write index to 4 and leaves -1 behind in slots 0 to 3. The five frames then go
        // to 4, 5, 6, 0 and 1, so a channel without a source must really be overwritten with
        // zeros.
        ring.writeValue (4, -1.0f);
        ring.advance (4);
        for (unsigned c = 0; c < r.inChannels; ++c)
            for (unsigned i = 0; i < 5; ++i)
                in.getChannel (c)[i] = 0.1 * (i + 1) + 10.0 * c;
        ASSERT_TRUE (ring.writeFrom (in, 5)) << "wraps past the end";
        ASSERT_EQ (5u, ring.fill());
        for (unsigned c = 0; c < r.ringChannels; ++c)
        {
            // Negative means that no input feeds this channel. Unlike copyFrom, which leaves such
            // a channel untouched, the ring has to store zeros to keep its channels in step.
            const int s = sourceChannelFor (c, r.inChannels, r.ringChannels);
            for (unsigned i = 0; i < 5; ++i)
            {
                const float expected = s < 0 ? 0.0f : (float) in.getChannel ((unsigned) s)[i];
                EXPECT_EQ (expected, ring.oldest (c)[i]) << r.inChannels << " into " << r.ringChannels << ", " << c;
                EXPECT_EQ (expected, ring.channel (c)[(4 + i) % K]) << "lower copy";
                EXPECT_EQ (expected, ring.channel (c)[(4 + i) % K + K]) << "upper copy";
            }
        }
        // 5 of 7 frames are held, so 3 more do not fit in the 2 left.
        EXPECT_FALSE (ring.writeFrom (in, 3)) << "no room: nothing written";
        EXPECT_EQ (5u, ring.fill());
    }
}
