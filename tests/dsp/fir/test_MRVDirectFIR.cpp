/*
 * Checks the direct FIR engine against a convolution sum worked out in long double. Random taps
 * and input go through the engine block by block, while the same input is appended to one growing
 * record per history, and each filtered frame is compared with the sum over that record. The
 * record lives as long as its engine, so history carried across block boundaries is tested too.
 * Input has to be recorded before filtering, because in-place runs overwrite it.
 */
#include "dsp/fir/MRVDirectFIR.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace
{

// The whole input each history has seen, so out[c][k] = Σ h[j]·x_c[t − j]
// can be summed in long double over everything fed so far.
struct Streams
{
    std::vector<std::vector<long double>> x;

    // t counts frames from the first block ever fed, not from the current one, and must be below
    // x[c].size().
    long double convolve (const std::vector<double>& h, unsigned c, std::size_t t) const
    {
        long double s = 0;
        // Stopping at j = t keeps the unsigned t - j from wrapping and treats everything before
        // the first frame as silence: at t = 1 only h[0] and h[1] contribute.
        for (std::size_t j = 0; j < h.size() && j <= t; ++j)
            s += (long double) h[j] * x[c][t - j];
        return s;
    }
};

std::vector<double> randomTaps (unsigned L, std::mt19937& rng)
{
    std::uniform_real_distribution<double> d (-1, 1);
    std::vector<double> h (L);
    for (auto& v : h)
        v = d (rng);
    return h;
}

// firFilterBlock over a sequence of blocks whose input channel counts follow
// the channel rule: equal counts one to one, one channel into every history,
// otherwise the first min(counts); a history that gets no input takes
// silence. Only output channels below min(input channels, M) are written.
TEST (DirectFIR, BlockOperationMatchesTheConvolutionSumUnderTheChannelRule)
{
    struct Row
    {
        unsigned M, L, B;
        std::vector<unsigned> inChannels; // per block
        bool inPlace;
    };
    // The 64-tap row reaches back 63 frames with blocks of at most 40, so its sums must span
    // several blocks.
    const Row rows[] = {
        { 2, 7, 16, { 2, 2, 2, 2 }, false }, { 2, 33, 32, { 1, 1, 2, 1, 2 }, false },
        { 2, 5, 8, { 3, 3, 2, 3 }, false },  { 3, 12, 16, { 2, 2, 3, 3, 3 }, false }, // channel 2 starts from silence
        { 1, 64, 40, { 1, 1, 1 }, true },    { 2, 19, 24, { 2, 1, 2, 2 }, true },
    };

    std::mt19937 rng (3);
    for (const auto& r : rows)
    {
        SCOPED_TRACE (testing::Message() << "M " << r.M << ", L " << r.L << ", in-place " << r.inPlace);
        const auto h = randomTaps (r.L, rng);
        MRVDirectFIR<double> fir ({ .blockSize = r.B, .channelCount = r.M }, r.L);
        std::copy (h.begin(), h.end(), fir.kernel().taps.data());
        fir.kernel().identity = false;

        Streams streams;
        streams.x.resize (r.M);
        std::uniform_real_distribution<double> d (-1, 1);
        std::uniform_int_distribution<unsigned> lengths (1, r.B);
        for (unsigned inCh : r.inChannels)
        {
            const unsigned n = lengths (rng);
            MRVAudioBuffer<double> in (inCh, r.B);
            // Sized for the larger count so that surplus channels on either side can be checked:
            // with 3 inputs and M = 2, channel 2 must keep its marker.
            MRVAudioBuffer<double> out (std::max (inCh, r.M), r.B);
            for (unsigned c = 0; c < inCh; ++c)
                for (unsigned k = 0; k < n; ++k)
                    in.getChannel (c)[k] = d (rng);
            for (unsigned c = 0; c < out.getNumChannels(); ++c)
                for (unsigned k = 0; k < n; ++k)
                    out.getChannel (c)[k] = 1234.0; // marks frames left unwritten

            // Taken before this block is appended, so t0 + k is the absolute index of its frame k.
            const std::size_t t0 = streams.x[0].size();
            for (unsigned c = 0; c < r.M; ++c)
            {
                // Source channel for history c, −1 meaning silence: 2 inputs with M = 3 give 0, 1,
                // −1, and 1 input with M = 2 gives 0, 0.
                const int s = inCh == 1 ? 0 : (c < inCh ? (int) c : -1);
                for (unsigned k = 0; k < n; ++k)
                    streams.x[c].push_back (s < 0 ? 0.0L : (long double) in.getChannel ((unsigned) s)[k]);
            }

            MRVAudioBuffer<double> saved (inCh, r.B);
            saved = in;
            if (r.inPlace)
                firFilterBlock (fir, in, in, n);
            else
                firFilterBlock (fir, in, out, n);
            const MRVAudioBuffer<double>& y = r.inPlace ? in : out;

            // One input with M = 2 writes channel 0 only; what history 1 took in meanwhile shows
            // up once a two-channel block follows.
            const unsigned written = std::min (inCh, r.M);
            for (unsigned c = 0; c < y.getNumChannels(); ++c)
                for (unsigned k = 0; k < n; ++k)
                {
                    if (c < written)
                        EXPECT_NEAR ((double) streams.convolve (h, c, t0 + k), y.getChannel (c)[k], 1e-13)
                            << "c " << c << " k " << k;
                    else if (r.inPlace)
                        EXPECT_EQ (saved.getChannel (c)[k], y.getChannel (c)[k]);
                    else
                        EXPECT_EQ (1234.0, y.getChannel (c)[k]);
                }
        }
    }
}

// The float engine computes the same sum; a new FIR is the unit impulse and
// passes its input through exactly.
TEST (DirectFIR, NewFIRIsTheIdentityAndFloatMatchesTheSum)
{
    std::mt19937 rng (5);
    std::uniform_real_distribution<float> d (-1, 1);
    MRVDirectFIR<float> identity ({ .blockSize = 64, .channelCount = 2 }, 48);
    EXPECT_TRUE (identity.kernel().identity);
    MRVAudioBuffer<float> in (2, 64), out (2, 64);
    for (int block = 0; block < 3; ++block)
    {
        for (unsigned c = 0; c < 2; ++c)
            for (unsigned k = 0; k < 64; ++k)
                in.getChannel (c)[k] = d (rng);
        identity.process (in, out, 64);
        for (unsigned c = 0; c < 2; ++c)
            for (unsigned k = 0; k < 64; ++k)
                ASSERT_EQ (in.getChannel (c)[k], out.getChannel (c)[k]);
    }

    const auto h = randomTaps (100, rng);
    // 100 taps over blocks of 37 reach back across up to three earlier blocks.
    MRVDirectFIR<float> fir ({ .blockSize = 37, .channelCount = 1 }, 100);
    for (unsigned j = 0; j < 100; ++j)
        fir.kernel().taps[j] = (float) h[j];
    Streams streams;
    streams.x.resize (1);
    MRVAudioBuffer<float> x (1, 37);
    for (int block = 0; block < 8; ++block)
    {
        for (unsigned k = 0; k < 37; ++k)
        {
            x.getChannel (0)[k] = d (rng);
            streams.x[0].push_back (x.getChannel (0)[k]);
        }
        // The block is already appended here, so its length is taken off again: in the third block
        // 111 − 37 = 74.
        const std::size_t t0 = streams.x[0].size() - 37;
        std::vector<long double> ref (37);
        for (unsigned k = 0; k < 37; ++k)
        {
            ref[k] = 0;
            // The taps are rounded to float as the engine holds them, so the difference measures
            // its arithmetic and not the rounding of h.
            for (unsigned j = 0; j < 100 && j <= t0 + k; ++j)
                ref[k] += (long double) (float) h[j] * streams.x[0][t0 + k - j];
        }
        fir.process (x, x, 37);
        for (unsigned k = 0; k < 37; ++k)
            EXPECT_NEAR ((double) ref[k], x.getChannel (0)[k], 2e-5);
    }
}

} // namespace
