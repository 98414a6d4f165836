#include "dsp/softclip/MRVSoftClipCapture.h"

#include "dsp/meters/MeterMessaging.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace test_MRVSoftClipCapture
{

namespace
{

using LD = long double;

// A signal per channel, and the level a point should show, written out from
// the definition: the mean of |x| over every channel and the k frames up to
// and including frame t, frames before the first one counting as 0.
struct Signal
{
    std::vector<std::vector<double>> channels;

    LD level (std::size_t t, unsigned k) const
    {
        LD sum = 0;
        for (const auto& x : channels)
            for (std::size_t j = t + 1 > k ? t + 1 - k : 0; j <= t; ++j)
                sum += std::fabs ((LD) (float) x[j]);
        return sum / ((LD) channels.size() * k);
    }
};

Signal makeSignal (unsigned channels, std::size_t length, double scale)
{
    Signal s;
    for (unsigned c = 0; c < channels; ++c)
    {
        std::vector<double> x (length);
        for (std::size_t i = 0; i < length; ++i)
            x[i] = scale * std::sin (0.031 * (double) i * (c + 1) + c) * (1.0 + 0.5 * std::cos (0.002 * (double) i));
        s.channels.push_back (std::move (x));
    }
    return s;
}

void load (const Signal& s, std::size_t offset, unsigned n, MRVAudioBuffer<double>& block)
{
    for (unsigned c = 0; c < block.getNumChannels(); ++c)
        for (unsigned i = 0; i < n; ++i)
            block.getChannel (c)[i] = s.channels[c][offset + i];
}

TEST (MRVSoftClipCapture, DecimationIsATenthOfAMillisecondRoundedUp)
{
    struct Case
    {
        double rate;
        unsigned block, k, pointsPerBlock;
    };
    for (const Case c : { Case { 44100, 512, 5, 103 }, Case { 48000, 512, 5, 103 }, Case { 88200, 1024, 9, 114 },
                          Case { 96000, 1024, 10, 103 }, Case { 176400, 1024, 18, 57 }, Case { 192000, 1000, 20, 50 } })
    {
        SCOPED_TRACE (c.rate);
        const MRVSoftClipCapture capture (c.rate, c.block, 2);
        EXPECT_EQ (c.k, capture.getDecimation());
        EXPECT_EQ (c.pointsPerBlock, capture.getPointsPerBlock());
        EXPECT_EQ ((int) c.k, capture.getNextPoint());
    }
}

// 512 frames at 48 kHz after a block that left the next point at frame 3:
// points at 3, 8, …, 508 (102 of them), the next one a frame into the block
// after. Every point holds the levels of its frame, input and output
// measured alike, with the history carried across blocks.
TEST (MRVSoftClipCapture, PointsEveryKFramesAcrossBlocksWithTheLevelsOfTheirFrames)
{
    constexpr unsigned B = 512, channels = 2;
    MRVSoftClipCapture capture (48000.0, B, channels);
    const Signal in = makeSignal (channels, 2 + B, 0.8);
    const Signal out = makeSignal (channels, 2 + B, 0.3);
    MRVAudioBuffer<double> block (channels, B);

    std::size_t offset = 0;
    for (const unsigned n : { 2u, B })
    {
        load (in, offset, n, block);
        capture.capture (block, n, false);
        load (out, offset, n, block);
        capture.capture (block, n, true);
        if (n == 2)
        {
            EXPECT_EQ (0u, capture.getPointCount());
            EXPECT_EQ (3, capture.getNextPoint());
        }
        offset += n;
    }

    ASSERT_EQ (102u, capture.getPointCount());
    EXPECT_EQ (1, capture.getNextPoint());
    for (unsigned p = 0; p < 102; ++p)
    {
        const std::size_t frame = 2 + 3 + 5 * (std::size_t) p;
        EXPECT_NEAR (in.level (frame, 5), capture.points().getChannel (0)[p], 2e-6) << p;
        EXPECT_NEAR (out.level (frame, 5), capture.points().getChannel (1)[p], 2e-6) << p;
    }
    // The peaks are those of the last block, over every channel.
    LD inPeak = 0, outPeak = 0;
    for (unsigned c = 0; c < channels; ++c)
        for (std::size_t i = 2; i < 2 + B; ++i)
        {
            inPeak = std::max (inPeak, std::fabs ((LD) (float) in.channels[c][i]));
            outPeak = std::max (outPeak, std::fabs ((LD) (float) out.channels[c][i]));
        }
    EXPECT_EQ ((float) inPeak, capture.getInputPeak());
    EXPECT_EQ ((float) outPeak, capture.getOutputPeak());
}

TEST (MRVSoftClipCapture, SilenceGivesZeroPointsAndPeaks)
{
    MRVSoftClipCapture capture (44100.0, 64, 2);
    MRVAudioBuffer<double> silence (2, 64);
    capture.capture (silence, 64, false);
    capture.capture (silence, 64, true);
    ASSERT_EQ (12u, capture.getPointCount()); // frames 5, 10, …, 60
    for (unsigned p = 0; p < capture.getPointCount(); ++p)
    {
        EXPECT_EQ (0.0f, capture.points().getChannel (0)[p]);
        EXPECT_EQ (0.0f, capture.points().getChannel (1)[p]);
    }
    EXPECT_EQ (0.0f, capture.getInputPeak());
    EXPECT_EQ (0.0f, capture.getOutputPeak());

    // clear() drops points and peaks, not the spacing.
    MRVAudioBuffer<double> loud (2, 64);
    loud.getChannel (1)[7] = -0.5;
    capture.capture (loud, 64, false);
    capture.capture (loud, 64, true);
    EXPECT_EQ (0.5f, capture.getOutputPeak());
    const int next = capture.getNextPoint();
    capture.clear();
    EXPECT_EQ (0u, capture.getPointCount());
    EXPECT_EQ (0.0f, capture.getInputPeak());
    EXPECT_EQ (0.0f, capture.getOutputPeak());
    EXPECT_EQ (next, capture.getNextPoint());
}

// The capture reads as many channels as it has: a mono block counts on
// every channel, a wider block (a work buffer with more input than output
// channels) only with its first ones, a narrower one with silence for the
// rest.
TEST (MRVSoftClipCapture, ReadsAtMostItsOwnChannels)
{
    struct Case
    {
        unsigned blockChannels;
        float expectedLevel; // of a constant 0.6 on every block channel, k = 5 frames in
    };
    for (const Case c : { Case { 1, 0.6f }, Case { 2, 0.6f }, Case { 4, 0.6f } })
    {
        SCOPED_TRACE (c.blockChannels);
        MRVSoftClipCapture capture (48000.0, 32, 2);
        MRVAudioBuffer<double> block (c.blockChannels, 32);
        for (unsigned ch = 0; ch < c.blockChannels; ++ch)
            for (unsigned i = 0; i < 32; ++i)
                block.getChannel (ch)[i] = ch < 2 || c.blockChannels == 1 ? 0.6 : 100.0;
        capture.capture (block, 32, false);
        capture.capture (block, 32, true);
        ASSERT_GT (capture.getPointCount(), 1u);
        EXPECT_FLOAT_EQ (c.expectedLevel, capture.points().getChannel (0)[1]);
        EXPECT_FLOAT_EQ (0.6f, capture.getInputPeak());
    }

    MRVSoftClipCapture wide (48000.0, 32, 3);
    MRVAudioBuffer<double> stereo (2, 32);
    for (unsigned ch = 0; ch < 2; ++ch)
        for (unsigned i = 0; i < 32; ++i)
            stereo.getChannel (ch)[i] = 0.6;
    wide.capture (stereo, 32, false);
    wide.capture (stereo, 32, true);
    EXPECT_FLOAT_EQ (0.4f, wide.points().getChannel (1)[1]); // the third channel silent
}

// What the curve display receives: the block's points as two channels and
// the two peaks; nothing allocates on the way.
TEST (MRVSoftClipCapture, PushesPointsAndPeaksWithoutAllocating)
{
    constexpr unsigned B = 256, meterId = 7;
    MRVSoftClipCapture capture (48000.0, B, 2);
    MeterMessaging registry (10);
    std::vector<std::vector<float>> points;
    std::vector<float> peaks;
    registry.subscribe<SharedMeterTypes::MRVAudioBufferMeter<float>> (
        meterId,
        [&] (const MeterData& d) {
            const auto& m = static_cast<const SharedMeterTypes::MRVAudioBufferMeter<float>&> (d);
            points = { { m.buffer->getChannel (0), m.buffer->getChannel (0) + m.frames },
                       { m.buffer->getChannel (1), m.buffer->getChannel (1) + m.frames } };
        },
        2, capture.getPointsPerBlock());
    registry.subscribe<SharedMeterTypes::DataArray<float>> (
        meterId, 1,
        [&] (const MeterData& d) {
            const auto& a = static_cast<const SharedMeterTypes::DataArray<float>&> (d);
            peaks.assign (a.values.get(), a.values.get() + a.count);
        },
        2);
    registry.resume();

    const Signal in = makeSignal (2, B, 0.9);
    MRVAudioBuffer<double> block (2, B);
    load (in, 0, B, block);
    const auto allocations = test_support::allocationsDuring ([&] {
        capture.capture (block, B, false);
        for (unsigned c = 0; c < 2; ++c)
            for (unsigned i = 0; i < B; ++i)
                block.getChannel (c)[i] *= 0.5;
        capture.capture (block, B, true);
        capture.push (registry, meterId);
    });
    EXPECT_EQ (0u, allocations);

    registry.deliverToSubscribers();
    ASSERT_EQ (2u, points.size());
    ASSERT_EQ (capture.getPointCount(), points[0].size());
    for (unsigned p = 0; p < capture.getPointCount(); ++p)
    {
        EXPECT_EQ (capture.points().getChannel (0)[p], points[0][p]);
        EXPECT_FLOAT_EQ (0.5f * points[0][p], points[1][p]);
    }
    EXPECT_EQ ((std::vector<float> { capture.getInputPeak(), capture.getOutputPeak() }), peaks);
}

} // namespace

} // namespace test_MRVSoftClipCapture
