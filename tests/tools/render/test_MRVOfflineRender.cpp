// The offline renderer: alignment, length, rate, readouts and refusals.

#include "tools/render/MRVOfflineRender.h"
#include "products/0066/dsp/MRV0066ParameterIndex.h"
#include "products/0067/dsp/MRV0067ParameterIndex.h"
#include "tests/tools/render/WavFiles.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;

using wavfiles::Sound;

// A stereo 1 kHz sine of 0.1 (−20 dBFS) peak on both channels.
Sound stereoSine (int rate, std::size_t frames)
{
    Sound sine { rate, 2, std::vector<float> (frames * 2) };
    for (std::size_t i = 0; i < frames; ++i)
        sine.interleaved[2 * i] = sine.interleaved[2 * i + 1] =
            (float) (0.1 * std::sin (2.0 * std::numbers::pi * 1000.0 * (double) i / rate));
    return sine;
}

MRVRenderOptions job (const std::string& in, const std::string& out,
                      std::vector<std::pair<unsigned, float>> parameters = {})
{
    MRVRenderOptions o;
    o.product = "0067";
    o.inputPath = in;
    o.outputPath = out;
    o.parameters = std::move (parameters);
    return o;
}

class Files : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path()
              / ("ostrel_render_" + std::to_string (::testing::UnitTest::GetInstance()->random_seed()) + "_"
                 + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories (dir);
    }
    void TearDown() override { fs::remove_all (dir); }

    std::string path (const char* name) const { return (dir / name).string(); }

    static void write (const std::string& file, const Sound& s) { wavfiles::write (file, s); }
    static Sound read (const std::string& file) { return wavfiles::read (file); }

    fs::path dir;
};

struct AlignmentCase
{
    int fileRate;
    double runRate; // 0: the file's
    bool hq;
    unsigned block;
    unsigned channels;
};

class Alignment : public Files, public ::testing::WithParamInterface<AlignmentCase>
{};

// With mix 0 and the limiter off the product is a pure delay, so the
// renderer's output must equal its input sample for sample (at the host
// rate; in HQ Mode the converters' pulse, peaking in place): impulses at the
// first frame, across block edges and at the very last frame all come out
// where they went in, and the file keeps its length and channel count.
TEST_P (Alignment, ImpulsesComeOutWhereTheyWentIn)
{
    const AlignmentCase& k = GetParam();
    const std::size_t frames = 3000;
    const std::size_t impulses[] = { 0, 777, 1500, frames - 1 };
    Sound in { k.fileRate, (int) k.channels, std::vector<float> (frames * k.channels, 0.0f) };
    for (const std::size_t at : impulses)
        for (unsigned c = 0; c < k.channels; ++c)
            in.interleaved[at * k.channels + c] = 0.5f * (float) (c + 1);
    write (path ("in.wav"), in);

    MRVRenderOptions options = job (path ("in.wav"), path ("out.wav"),
                                    { { MRV0067Param::kSoftClipMix, 0.0f }, { MRV0067Param::kLimiterOnOff, 0.0f } });
    options.blockSize = k.block;
    options.hq = k.hq;
    if (k.runRate > 0.0) options.sampleRate = k.runRate;
    const MRVRenderResult r = renderFile (options);
    ASSERT_EQ ("", r.error);
    EXPECT_GT (r.latency, 0u);
    EXPECT_EQ (frames, r.frames);

    const Sound out = read (path ("out.wav"));
    EXPECT_EQ (k.runRate > 0.0 ? (int) k.runRate : k.fileRate, out.rate);
    ASSERT_EQ ((int) k.channels, out.channels);
    ASSERT_EQ (frames, out.frames());
    if (! k.hq)
    {
        EXPECT_EQ (in.interleaved, out.interleaved);
        return;
    }
    for (const std::size_t at : impulses)
        for (unsigned c = 0; c < k.channels; ++c)
        {
            auto y = [&] (std::size_t i) { return out.interleaved[i * k.channels + c]; };
            const float height = 0.5f * (float) (c + 1);
            EXPECT_NEAR (height, y (at), 0.2f * height) << at;
            if (at > 0)
            {
                EXPECT_LT (y (at - 1), y (at)) << at;
            }
            if (at + 1 < frames)
            {
                EXPECT_LT (y (at + 1), y (at)) << at;
            }
        }
}

INSTANTIATE_TEST_SUITE_P (RatesBlocksAndHQ, Alignment,
                          ::testing::Values (AlignmentCase { 48000, 0, false, 512, 2 },     // latency < one block
                                             AlignmentCase { 48000, 0, false, 100, 2 },     // latency spans blocks
                                             AlignmentCase { 44100, 0, false, 64, 1 },      // mono
                                             AlignmentCase { 44100, 96000, false, 256, 2 }, // run at another rate
                                             AlignmentCase { 48000, 0, true, 300, 2 }));

// The integrated loudness and loudness range libebur128 reads in a stereo
// sound after `leading` frames of silence.
std::pair<double, double> referenceLoudness (const Sound& sound, unsigned leading)
{
    ebur128_state* state = ebur128_init (2, (unsigned long) sound.rate, EBUR128_MODE_I | EBUR128_MODE_LRA);
    const std::vector<float> silence ((std::size_t) leading * 2, 0.0f);
    ebur128_add_frames_float (state, silence.data(), leading);
    ebur128_add_frames_float (state, sound.interleaved.data(), sound.frames());
    std::pair<double, double> loudness;
    ebur128_loudness_global (state, &loudness.first);
    ebur128_loudness_range (state, &loudness.second);
    ebur128_destroy (&state);
    return loudness;
}

// The readouts are the product's own at the end of the file: a stereo 1 kHz
// sine of −20 dBFS peak reads −20 LUFS long-term (its K-weighting gain at
// 1 kHz and the −0.691 offset cancel the sine's −3 dB), silence −inf.
//
// Whatever the block size: the product measures the file as it comes out,
// after `latency` frames of silence, and not a frame more (with the last
// block filled up with silence, blocks of 20000 frames and more read
// −20.1 LUFS and a range of 0.3 LU). libebur128, given what the product
// measured, reads the same to within the readouts' 0.05 of rounding and
// the 0.011 dB by which the two K-weighting designs part at 48 kHz.
TEST_F (Files, ReadoutsAreTheProductsAtTheEnd)
{
    const int rate = 48000;
    const std::size_t frames = 5 * (std::size_t) rate;
    const Sound sine = stereoSine (rate, frames);
    write (path ("sine.wav"), sine);
    write (path ("silence.wav"), Sound { rate, 2, std::vector<float> (frames * 2, 0.0f) });

    // Mix 0 and no limiter: what the product measures is the file, delayed.
    const std::vector<std::pair<unsigned, float>> pureDelay { { MRV0067Param::kSoftClipMix, 0.0f },
                                                              { MRV0067Param::kLimiterOnOff, 0.0f } };
    std::vector<float> first;
    for (const unsigned block : { 512u, 1u, 7u, 4801u, 16385u, 20000u, 32768u, 65536u })
    {
        SCOPED_TRACE (testing::Message() << "blocks of " << block);
        MRVRenderOptions options = job (path ("sine.wav"), path ("out.wav"), pureDelay);
        options.blockSize = block;
        const MRVRenderResult s = renderFile (options);
        ASSERT_EQ ("", s.error);
        ASSERT_EQ (12u, s.readouts.size());
        const auto [integrated, range] = referenceLoudness (sine, s.latency);
        EXPECT_NEAR (-20.0, integrated, 0.05);
        EXPECT_NEAR (integrated, s.readouts[1], 0.07);
        EXPECT_NEAR (range, s.readouts[2], 0.07);
        if (first.empty()) first = s.readouts;
        EXPECT_EQ (first, s.readouts) << "the readouts of blocks of 512";
    }

    const std::pair<unsigned, float> mixOff { MRV0067Param::kSoftClipMix, 0.0f };
    const MRVRenderResult q = renderFile (job (path ("silence.wav"), path ("out.wav"), { mixOff }));
    ASSERT_EQ ("", q.error);
    ASSERT_EQ (12u, q.readouts.size());
    EXPECT_EQ (-std::numeric_limits<float>::infinity(), q.readouts[1]);
}

// The compressor plug-in renders too: with its compressor and soft-clip
// section off it gives the file back sample for sample, and its readouts
// carry the loudness of what it rendered (−20 LUFS for the −20 dBFS stereo
// sine, as above) and no limiter reduction.
TEST_F (Files, TheCompressorPluginRendersAlignedWithItsReadouts)
{
    const int rate = 44100;
    const Sound sine = stereoSine (rate, 4 * (std::size_t) rate);
    write (path ("sine.wav"), sine);

    MRVRenderOptions o = job (path ("sine.wav"), path ("out.wav"),
                              { { MRV0066Param::kCompressionOnOff, 0.0f }, { MRV0066Param::kSoftClipOnOff, 0.0f } });
    o.product = "0066";
    o.blockSize = 300;
    const MRVRenderResult r = renderFile (o);
    ASSERT_EQ ("", r.error);
    EXPECT_GT (r.latency, 0u);
    const Sound out = read (path ("out.wav"));
    ASSERT_EQ (sine.interleaved.size(), out.interleaved.size());
    for (std::size_t i = 0; i < out.interleaved.size(); ++i)
        ASSERT_EQ (sine.interleaved[i], out.interleaved[i]) << i;
    ASSERT_EQ (12u, r.readouts.size());
    EXPECT_EQ (0.0f, r.readouts[0]);
    EXPECT_NEAR (-20.0f, r.readouts[1], 0.1f);
    for (std::size_t k = 3; k < 12; ++k)
        EXPECT_EQ (0.0f, r.readouts[k]);
}

// What cannot be rendered is refused with a reason, and no output appears.
TEST_F (Files, RefusalsSayWhy)
{
    write (path ("three.wav"), Sound { 48000, 3, std::vector<float> (3 * 100, 0.0f) });
    write (path ("ok.wav"), Sound { 48000, 2, std::vector<float> (2 * 100, 0.0f) });
    auto with = [&] (const char* in, auto change) {
        MRVRenderOptions o = job (path (in), path ("out.wav"));
        change (o);
        return o;
    };
    const struct
    {
        MRVRenderOptions options;
        const char* says;
    } rows[] = {
        { with ("ok.wav", [] (MRVRenderOptions& o) { o.product = "0065"; }), "unknown product" },
        { with ("missing.wav", [] (MRVRenderOptions&) {}), "cannot read" },
        { with ("three.wav", [] (MRVRenderOptions&) {}), "3 channels" },
        { with ("ok.wav", [] (MRVRenderOptions& o) { o.blockSize = 0; }), "block size" },
        { with ("ok.wav", [] (MRVRenderOptions& o) { o.sampleRate = 100.0; }), "cannot run" },
        { with ("ok.wav", [&] (MRVRenderOptions& o) { o.outputPath = path ("no/such/dir/out.wav"); }), "cannot write" },
        { with ("ok.wav", [&] (MRVRenderOptions& o) { o.outputPath = o.inputPath; }), "is the input file" },
        // Of two settings that clash, the render would drop one without a word.
        { with ("ok.wav",
                [] (MRVRenderOptions& o) {
                    o.parameters = { { MRV0067Param::kSoftClipMix, 50.0f }, { MRV0067Param::kSoftClipMix, 0.0f } };
                }),
          "--set 14=0: Soft Clip Mix (14) is already set by --set 14=50" },
        { with ("ok.wav",
                [] (MRVRenderOptions& o) {
                    o.hq = true;
                    o.parameters = { { MRV0067Param::kHQMode, 0.0f } };
                }),
          "--set 36=0 contradicts --hq, which sets HQ Mode (36) to 1" },
    };
    for (const auto& row : rows)
    {
        const MRVRenderResult r = renderFile (row.options);
        EXPECT_NE (std::string::npos, r.error.find (row.says)) << row.says << ": " << r.error;
        EXPECT_FALSE (fs::exists (path ("out.wav"))) << row.says;
    }
}

// A --set value is read as the number it is: one too small for a float as
// the float it rounds to (a subnormal, or 0, never −0), one too large as
// out of the range; text, nan and inf are not finite numbers.
TEST (RenderSettings, ValuesReadAsTheNumbersTheyAre)
{
    const MRVRenderProduct& product = *findRenderProduct ("0066");
    const std::string outputTakes = "Soft Clip Output (27) takes -30 to 30";
    const struct
    {
        const char* text;
        float value;         // when taken
        std::string refusal; // empty: taken
    } rows[] = {
        { "27=-1e-400", 0.0f, "" },
        { "27=1e-400", 0.0f, "" },
        { "27=-0", 0.0f, "" },
        { "27=-0.0e-5000", 0.0f, "" },
        { "27=1e-40", 1e-40f, "" },             // a subnormal float
        { "27=-1e-45", -0x1p-149f, "" },        // the smallest one
        { "27=30.000000000000001", 30.0f, "" }, // rounds to the end of the range
        { "27=1e39", 0.0f, outputTakes },
        { "27=-1e400", 0.0f, outputTakes },
        { "27=inf", 0.0f, "VALUE must be a finite number; " + outputTakes },
        { "27=nan", 0.0f, "VALUE must be a finite number; " + outputTakes },
        { "27=0x1p3", 0.0f, "VALUE must be a finite number; " + outputTakes },
        { "27= 1", 0.0f, "VALUE must be a finite number; " + outputTakes },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.text);
        const MRVParsedSetting s = parseSetting (product, row.text);
        if (! row.refusal.empty())
        {
            EXPECT_EQ ("--set '" + std::string (row.text) + "': " + row.refusal, s.error);
            continue;
        }
        EXPECT_EQ ("", s.error);
        EXPECT_EQ (27u, s.index);
        EXPECT_EQ (row.value, s.value);
        EXPECT_EQ (std::signbit (row.value), std::signbit (s.value));
    }
}

} // namespace
