// The needle meter: the ring length, the mean-square ballistics against the
// recurrence in long double, a sine's reading against its RMS, the four
// modes, the lamp rules, and pixel probes of needles, lamp, scale and
// caption drawn from known meter pushes.

#include "tests/gui/sketch/MeterTestDrawing.h"
#include "tests/gui/sketch/MeterTestProduct.h"

#include "dsp/meters/SharedMeterTypes.h"
#include "gui/sketch/MRVVUMeter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <typeinfo>

namespace test_MRVVUMeter
{

using namespace meter_test;

namespace
{

constexpr float frame = 1.0f / 60.0f;
constexpr float inf = std::numeric_limits<float>::infinity();

// A meter fed as the editor feeds it: per rendered frame one frame's worth
// of samples arrives in DSP blocks, then the meter advances.
struct Vu
{
    explicit Vu (double fs = 48000.0, int block = 512, int outputs = 2, bool perChannel = false, int id = bigVuId)
        : sampleRate (fs), blockSize (block), channels (outputs),
          view (product(), id, configuration (fs, block, outputs), perChannel),
          element (static_cast<unsigned> (outputs), static_cast<unsigned> (block))
    {}

    // Pushes n samples of signal(channel, index) in blocks.
    void push (long n, const std::function<float (int, long)>& signal)
    {
        for (long done = 0; done < n;)
        {
            const auto frames = static_cast<unsigned> (std::min<long> (blockSize, n - done));
            for (int c = 0; c < channels; ++c)
                for (unsigned i = 0; i < frames; ++i)
                    element.buffer->getChannel (static_cast<unsigned> (c))[i] = signal (c, sample + i);
            element.frames = frames;
            view.update (element);
            sample += frames;
            done += frames;
        }
    }

    void run (int frames, const std::function<float (int, long)>& signal)
    {
        const auto perFrame = static_cast<long> (std::floor (static_cast<double> (frame) * sampleRate));
        for (int f = 0; f < frames; ++f)
        {
            push (perFrame, signal);
            view.advance (frame);
        }
    }

    double sampleRate;
    int blockSize;
    int channels;
    long sample = 0;
    MRVVUMeter view;
    SharedMeterTypes::MRVAudioBufferMeter<float> element;
};

std::function<float (int, long)> constant (float v)
{
    return [v] (int, long) { return v; };
}

long double dbToGain (long double db) { return std::pow (10.0L, db / 20.0L); }

} // namespace

TEST (MRVVUMeter, RingHoldsTheSmallestMultipleOfTheBlockWithAThirtiethOfASecond)
{
    const struct
    {
        int block;
        double fs;
        unsigned frames;
    } cases[] = {
        { 512, 48000.0, 2048 },   { 256, 44100.0, 1536 }, { 64, 96000.0, 3200 },
        { 1024, 192000.0, 7168 }, { 480, 48000.0, 1920 }, { 2048, 44100.0, 2048 },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (MRVVUMeter::ringFrames (c.block, c.fs), c.frames) << c.block << " " << c.fs;
        MRVVUMeter view (product(), vuId, configuration (c.fs, c.block), false);
        EXPECT_EQ (view.ring->capacity(), c.frames);
        EXPECT_EQ (view.needleCount, 1u);
    }
    MRVVUMeter six (product(), vuId, configuration (48000.0, 512, 6), true);
    EXPECT_EQ (six.needleCount, 6u);
    EXPECT_EQ (six.ring->getNumChannels(), 6u);
    EXPECT_THROW (MRVVUMeter (product(), 99, configuration(), false), std::out_of_range);
}

TEST (MRVVUMeter, AStepReaches99PercentOfItsMeanSquareAfter300Milliseconds)
{
    for (const double fs : { 44100.0, 48000.0, 96000.0 })
    {
        Vu vu (fs);
        vu.view.setMode (0);
        // 18 frames of 1/60 s: 0.3 s of samples.
        vu.run (18, constant (0.5f));
        const long n = vu.sample;
        ASSERT_EQ (n, static_cast<long> (std::llround (0.3 * fs)));
        const float a = std::exp (-4.605171f / (static_cast<float> (fs) * 0.3f));
        const long double expected = 0.25L * (1.0L - std::pow (static_cast<long double> (a), n));
        EXPECT_NEAR (vu.view.needleStates[0] / expected, 1.0L, 2e-5L) << fs;
        EXPECT_NEAR (vu.view.needleStates[0] / 0.25f, 0.99f, 1e-4f) << fs;
    }
}

TEST (MRVVUMeter, ASineReads3Point0103DecibelsUnderItsPeak)
{
    // The owner's setting: reference = ref level - 3 dB, so a sine whose peak
    // is at the ref level sits 0.0103 dB under the "0" mark.
    const long double peakDb = -6.0L;
    Vu vu;
    vu.view.setMode (0);
    vu.view.setReferenceLevel (static_cast<float> (peakDb - 3.0L));
    const auto amplitude = static_cast<float> (dbToGain (peakDb));
    vu.run (180, [amplitude] (int, long i) {
        return amplitude
               * static_cast<float> (std::sin (2.0L * std::numbers::pi_v<long double> * 997.0L * i / 48000.0L));
    });
    const long double readingDb = 10.0L * std::log10 (static_cast<long double> (vu.view.needleStates[0]));
    EXPECT_NEAR (readingDb - peakDb, -3.0103L, 0.004L);

    // On the scale: power 0.73, the range's top at +3 dB over the reference.
    const long double top = std::pow (dbToGain (3.0L + peakDb - 3.0L), 0.73L);
    const long double zeroMark = std::pow (dbToGain (peakDb - 3.0L), 0.73L) / top;
    const long double needle = std::pow (dbToGain (peakDb - 3.0103L), 0.73L) / top;
    EXPECT_NEAR (vu.view.needlePositions[0], needle, 2e-4L);
    EXPECT_NEAR (vu.view.scalePosition (vu.view.display.labels.back().value), zeroMark, 1e-6L);
    EXPECT_EQ (vu.view.display.labels.back().text, "0");
}

TEST (MRVVUMeter, FourModesWithTheirReferencesPowersRangesMarksAndLabels)
{
    const struct
    {
        int mode;
        const char* unit;
        float reference, power;
        int ballistics;
        MRVRange<float> range;
        float lampThreshold;
        int ignoresNeedle;
        std::vector<float> major, minor;
        std::vector<std::pair<float, const char*>> labels;
    } modes[] = {
        { 0,
          "vu",
          -3.0f,
          0.73f,
          MRVVUMeter::levelRms,
          { -inf, 3.0f },
          1.0f,
          1,
          { -20, -10, -5, 0 },
          { -15, -7, -3, -2, -1, 1, 2, 3 },
          { { -20, "20" }, { -5, "5" }, { 0, "0" } } },
        { 1,
          "%",
          0.0f,
          0.75f,
          MRVVUMeter::levelRms,
          { -inf, -18.25f },
          0.099999994f,
          0,
          { -40, -26.0206f, -20 },
          {},
          { { -40, "1" }, { -26.0206f, "5" }, { -20, "10" } } },
        { 2,
          "gr",
          0.0f,
          0.85f,
          MRVVUMeter::gainRms,
          { -inf, 0.0f },
          1.0f,
          0,
          { -20, -10, -5, 0 },
          { -15, -7, -3, -2, -1 },
          { { -20, "20" }, { -10, "10" }, { -5, "5" }, { -3, "3" }, { -1, "1" } } },
        { 3,
          "gr",
          0.0f,
          0.85f,
          MRVVUMeter::gainFallsAtOnce,
          { -inf, 0.0f },
          1.0f,
          0,
          { -20, -10, -5, 0 },
          { -15, -7, -3, -2, -1 },
          { { -20, "20" }, { -10, "10" }, { -5, "5" }, { -3, "3" }, { -1, "1" } } },
    };
    for (const auto& m : modes)
    {
        MRVVUMeter view (product(), bigVuId, configuration(), false);
        view.setMode (m.mode);
        EXPECT_EQ (view.unitText, m.unit) << m.mode;
        EXPECT_EQ (view.referenceLevel, m.reference) << m.mode;
        EXPECT_EQ (view.needlePower, m.power) << m.mode;
        EXPECT_EQ (view.ballistics, m.ballistics) << m.mode;
        EXPECT_EQ (view.lampThreshold, m.lampThreshold) << m.mode;
        EXPECT_EQ (view.lampIgnoresNeedle, m.ignoresNeedle) << m.mode;
        const auto& range =
            m.ballistics == MRVVUMeter::levelRms ? view.definition.levelRange : view.definition.gainRange;
        EXPECT_EQ (range.lo, m.range.lo) << m.mode;
        EXPECT_EQ (range.hi, m.range.hi) << m.mode;
        EXPECT_EQ (view.definition.majorMarks, m.major) << m.mode;
        EXPECT_EQ (view.definition.minorMarks, m.minor) << m.mode;
        ASSERT_EQ (view.definition.labels.size(), m.labels.size()) << m.mode;
        for (std::size_t i = 0; i < m.labels.size(); ++i)
        {
            EXPECT_EQ (view.definition.labels[i].value, m.labels[i].first);
            EXPECT_EQ (view.definition.labels[i].text, m.labels[i].second);
        }
        // The display scale: 10^((v + reference) / 20) to the power; -inf to 0.
        for (std::size_t i = 0; i < m.major.size(); ++i)
            EXPECT_NEAR (view.display.majorMarks[i], std::pow (dbToGain (m.major[i] + m.reference), m.power), 1e-6L);
        const auto& shown = m.ballistics == MRVVUMeter::levelRms ? view.display.levelRange : view.display.gainRange;
        EXPECT_EQ (shown.lo, 0.0f);
        EXPECT_NEAR (shown.hi, std::pow (dbToGain (m.range.hi + m.reference), m.power), 1e-6L);
    }

    // A mode keeps the range it does not set; an unknown mode changes nothing.
    MRVVUMeter view (product(), bigVuId, configuration(), false);
    view.setMode (0);
    view.setMode (2);
    EXPECT_EQ (view.definition.levelRange.hi, 3.0f);
    for (const int wrong : { -1, 4, 7 })
    {
        view.setMode (wrong);
        EXPECT_EQ (view.unitText, "gr");
        EXPECT_EQ (view.ballistics, MRVVUMeter::gainRms);
        EXPECT_EQ (view.needlePower, 0.85f);
    }
}

TEST (MRVVUMeter, GainModesRestAtTheRightEndAndModeThreeFallsAtOnce)
{
    for (const int mode : { 2, 3 })
    {
        Vu vu;
        vu.view.setMode (mode);
        vu.run (180, constant (1.0f));
        // The float recurrence stops short of its target once a step is below
        // half a unit in the last place: with a pole at 0.99968 that leaves
        // about 1e-4 of the square, an invisible 0.003 degrees of arc.
        EXPECT_NEAR (vu.view.needlePositions[0], 1.0f, 1e-4f) << mode;

        // The deepest reduction of the channels drives the needle: at once in
        // mode 3, through the mean-square smoothing in mode 2.
        const long double settled = vu.view.needleStates[0];
        vu.run (1, [] (int c, long) { return c == 0 ? 1.0f : 0.5f; });
        const long double a800 =
            std::pow (static_cast<long double> (std::exp (-4.605171f / (48000.0f * 0.3f))), 800.0L);
        const long double state = mode == 3 ? 0.25L : settled * a800 + 0.25L * (1.0L - a800);
        EXPECT_NEAR (vu.view.needlePositions[0], std::pow (std::sqrt (state), 0.85L), 1e-5L) << mode;

        // Back up with the 300 ms ballistics in both modes.
        const float before = vu.view.needleStates[0];
        vu.run (1, constant (1.0f));
        const float a = std::exp (-4.605171f / (48000.0f * 0.3f));
        EXPECT_NEAR (vu.view.needleStates[0], 1.0L - (1.0L - before) * std::pow (static_cast<long double> (a), 800.0L),
                     1e-5L)
            << mode;
        EXPECT_EQ (vu.view.lampLevel, 0.0f) << "no lamp in gain modes";
    }
}

TEST (MRVVUMeter, LampFollowsPeaksAndInModeOneAlsoTheNeedle)
{
    // Mode 0: a sample peak of 1.0 lights it (99 % in three frames).
    Vu vu;
    vu.view.setMode (0);
    vu.run (1, [] (int, long i) { return i == 100 ? 1.0f : 0.01f; });
    EXPECT_NEAR (vu.view.lampLevel, 1.0f - MRVVUMeter::lampAttack, 1e-6f);
    vu.run (2, constant (-1.0f));
    EXPECT_GE (vu.view.lampLevel, 0.99f);
    const float lit = vu.view.lampLevel;
    vu.run (60, constant (0.01f));
    EXPECT_NEAR (vu.view.lampLevel, lit * std::pow (MRVVUMeter::lampRelease, 60.0f), 1e-6f);
    EXPECT_LE (vu.view.lampLevel, 0.0101f);

    // A needle at the top does not light it in mode 0...
    Vu top;
    top.view.setMode (0);
    top.view.setReferenceLevel (-30.0f);
    top.run (60, constant (0.5f));
    EXPECT_EQ (top.view.needlePositions[0], 1.0f);
    EXPECT_EQ (top.view.lampLevel, 0.0f);

    // ...but it does in mode 1, where 0.1 is the peak threshold.
    Vu percent;
    percent.view.setMode (1);
    percent.run (1, constant (0.1f));
    EXPECT_GT (percent.view.lampLevel, 0.7f);
    Vu percentTop;
    percentTop.view.setMode (1);
    percentTop.view.setReferenceLevel (-10.0f);
    percentTop.run (60, constant (0.05f));
    EXPECT_EQ (percentTop.view.needlePositions[0], 1.0f);
    EXPECT_GT (percentTop.view.lampLevel, 0.99f);
}

TEST (MRVVUMeter, RingKeepsTheNewestSamplesAndAFrameTakesWhatThereIs)
{
    Vu vu;
    vu.view.setMode (0);
    vu.push (3000, [] (int, long i) { return static_cast<float> (i); });
    EXPECT_EQ (vu.view.ring->fill(), 2048u);
    EXPECT_EQ (vu.view.ring->oldest (0)[0], 952.0f) << "the oldest 952 were dropped";

    Vu few;
    few.view.setMode (0);
    few.push (100, constant (0.5f));
    few.view.advance (frame);
    const float a = std::exp (-4.605171f / (48000.0f * 0.3f));
    EXPECT_NEAR (few.view.needleStates[0], 0.25L * (1.0L - std::pow (static_cast<long double> (a), 100.0L)), 1e-7L);
    EXPECT_EQ (few.view.ring->fill(), 0u);
    const float state = few.view.needleStates[0];
    const float position = few.view.needlePositions[0];
    few.view.advance (frame);
    EXPECT_EQ (few.view.needleStates[0], state);
    EXPECT_EQ (few.view.needlePositions[0], position);

    // A NaN state shows the left end.
    few.run (1, constant (std::numeric_limits<float>::quiet_NaN()));
    EXPECT_TRUE (std::isnan (few.view.needleStates[0]));
    EXPECT_EQ (few.view.needlePositions[0], 0.0f);

    // Reset clears the states and the ring.
    few.push (10, constant (0.5f));
    few.view.resetMeter();
    EXPECT_EQ (few.view.needleStates[0], 0.0f);
    EXPECT_EQ (few.view.ring->fill(), 0u);

    SharedMeterTypes::DataPoint<float> wrong;
    EXPECT_THROW (few.view.update (wrong), std::bad_cast);
}

TEST (MRVVUMeter, NeedlesLampScaleAndCaptionInThePicture)
{
    Vu vu (48000.0, 512, 6, true);
    auto& view = vu.view;
    view.setMode (2);
    view.darkModeChanged();
    EXPECT_EQ (view.needleCount, 6u);
    // Needle 0 rests at the right end, the others lower, each its own.
    vu.run (180, [] (int c, long) { return c == 0 ? 1.0f : 0.1f * static_cast<float> (c); });
    ASSERT_NEAR (view.needlePositions[0], 1.0f, 1e-4f);
    // Within the float recurrence's resting error (see the gain modes).
    for (unsigned c = 1; c < 6; ++c)
        EXPECT_NEAR (view.needlePositions[c], std::pow (0.1L * c, 0.85L), 1e-4L);

    Picture p (view, 2.0f);
    p.draw (true);
    const auto on = [&view] (float position, float r) { return view.pointAt (position, r); };
    const float r = view.needleRadius * 0.6f;
    // Needle 0 in the primary colour (white), needle 3 in the secondary (black).
    auto q = on (1.0f, r);
    EXPECT_GT (p.maxAlphaAround (q.x, q.y), 150u);
    EXPECT_LE (colourDistance (p.at (q.x, q.y) | 0xFF000000u, 0xFFFFFFFFu), 100);
    q = on (view.needlePositions[3], r);
    EXPECT_GT (p.maxAlphaAround (q.x, q.y), 150u);
    // Nothing at the left end.
    q = on (0.0f, r);
    EXPECT_EQ (p.maxAlphaAround (q.x, q.y, 2), 0u);
    // The scale: the 0 dB major mark near the arc, in white at 0.4.
    q = on (view.scalePosition (view.display.majorMarks.back()), view.needleRadius - 3.0f);
    EXPECT_GT (p.maxAlphaAround (q.x, q.y), 30u);
    // The caption "gr" just above the lamp strip, centred.
    unsigned caption = 0;
    for (float y = view.height - 24.0f; y < view.height - 14.0f; y += 0.5f)
        for (float x = view.width / 2 - 10; x < view.width / 2 + 10; x += 0.5f)
            caption = std::max (caption, p.alphaAt (x, y));
    EXPECT_GT (caption, 50u);
    // No lamp in a gain mode: only its rim.
    const float lampX = view.width - std::max (view.width / 2 - 19.0f, 0.0f), lampY = view.height - 7.0f;
    EXPECT_EQ (p.alphaAt (lampX, lampY), 0u);

    // Mode 0 with a clipping signal: the lamp at half the primary's alpha.
    Vu clip;
    clip.view.setMode (0);
    clip.run (10, constant (1.0f));
    Picture c (clip.view, 2.0f);
    c.draw (true);
    EXPECT_NEAR (static_cast<int> (c.alphaAt (lampX, lampY)), 128, 3);
}

TEST (MRVVUMeter, CaptionIsInvisibleUntilASchemeIsApplied)
{
    MRVVUMeter view (product(), bigVuId, configuration(), false);
    view.setMode (0);
    Picture p (view, 1.0f);
    p.draw (true);
    unsigned caption = 0;
    for (float y = view.height - 24.0f; y < view.height - 14.0f; y += 1.0f)
        for (float x = view.width / 2 - 10; x < view.width / 2 + 10; x += 1.0f)
            caption = std::max (caption, p.alphaAt (x, y));
    EXPECT_EQ (caption, 0u);
    view.setDarkMode (false);
    EXPECT_EQ (view.captionStyle.colour, 0x99FFFFFFu);
    EXPECT_EQ (view.labelStyle.colour, 0xD9FFFFFFu);
}

} // namespace test_MRVVUMeter
