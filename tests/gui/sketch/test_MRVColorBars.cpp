// The spectrum bars: frame sizes and tables against their formulas in long
// double, the analysis pace, a 1 kHz sine in the column the logarithmic axis
// puts it in, the release and the automatic gain against their recurrences,
// the colour of a full-scale column against the textbook HSL conversion, and
// pixel probes of the band in its clip.

#include "tests/gui/sketch/MeterTestDrawing.h"
#include "tests/gui/sketch/MeterTestProduct.h"

#include "dsp/meters/SharedMeterTypes.h"
#include "gui/sketch/MRVColorBars.h"
#include "platform/gfx/Path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <stdexcept>
#include <typeinfo>

namespace test_MRVColorBars
{

using namespace meter_test;

namespace
{

constexpr MRVRange<float> audible { 20.0f, 20000.0f };
constexpr long double twoPi = 2.0L * std::numbers::pi_v<long double>;

// The bars fed as the editor feeds them: per frame a frame's worth of
// samples in DSP blocks, then the frame.
struct Bars
{
    explicit Bars (double fs = 48000.0, MRVRange<float> range = audible, int block = 512)
        : sampleRate (fs), blockSize (block), view (product(), filterId, configuration (fs, block), range),
          element (2u, static_cast<unsigned> (block))
    {
        view.visible = true;
    }

    void push (long n, const std::function<float (long)>& signal)
    {
        for (long done = 0; done < n;)
        {
            const auto frames = static_cast<unsigned> (std::min<long> (blockSize, n - done));
            for (unsigned c = 0; c < 2; ++c)
                for (unsigned i = 0; i < frames; ++i)
                    element.buffer->getChannel (c)[i] = signal (sample + i);
            element.frames = frames;
            view.update (element);
            sample += frames;
            done += frames;
        }
    }

    void run (int frames, const std::function<float (long)>& signal)
    {
        for (int f = 0; f < frames; ++f)
        {
            push (static_cast<long> (std::floor (sampleRate / 60.0)), signal);
            view.advance (1.0f / 60.0f);
        }
    }

    double sampleRate;
    int blockSize;
    long sample = 0;
    MRVColorBars view;
    SharedMeterTypes::MRVAudioBufferMeter<float> element;
};

std::function<float (long)> sine (long double frequency, long double amplitude, double fs = 48000.0)
{
    return [=] (long i) { return static_cast<float> (amplitude * std::sin (twoPi * frequency * i / fs)); };
}

const std::function<float (long)> silence = [] (long) { return 0.0f; };

unsigned loudestColumn (const MRVColorBars& view)
{
    return static_cast<unsigned> (std::max_element (view.levels.data(), view.levels.data() + view.columnCount)
                                  - view.levels.data());
}

} // namespace

TEST (MRVColorBars, FrameSizeColumnsTablesAndKernel)
{
    const struct
    {
        double fs;
        unsigned frame;
    } rates[] = { { 22050, 4096 }, { 44100, 4096 }, { 48000, 4096 },   { 50000, 8192 },
                  { 88200, 8192 }, { 96000, 8192 }, { 176400, 16384 }, { 192000, 16384 } };
    for (const auto& r : rates)
    {
        // 4096 2^max(0, ceil(log2(fs / 48000))).
        const auto doublings = std::max (0.0L, std::ceil (std::log2 (r.fs / 48000.0L)));
        EXPECT_EQ (r.frame, static_cast<unsigned> (4096.0L * std::pow (2.0L, doublings)));
        EXPECT_EQ (MRVColorBars::frameSizeFor (r.fs), r.frame) << r.fs;
    }

    Bars bars;
    auto& view = bars.view;
    EXPECT_EQ (view.columnCount, 274u);
    EXPECT_EQ (view.ring->capacity(), 2u * 4096u);
    const long double nyquist = 24000.0L, lnLo = std::log (20.0L), lnHi = std::log (20000.0L);
    const auto first = static_cast<int> (std::floor (20.0L / nyquist * 2048.0L)); // bins of 11.72 Hz
    EXPECT_EQ (view.firstBin, first);
    for (unsigned i = 0; i < view.columnCount; ++i)
    {
        const long double f = std::exp (lnLo + i / 273.0L * (lnHi - lnLo));
        EXPECT_NEAR (view.columnFrequencies[i] / f, 1.0L, 2e-6L) << i;
        const auto bin = static_cast<int> (std::floor (f / nyquist * 2048.0L));
        // The float axis may round a frequency on a bin edge the other way.
        EXPECT_NEAR (view.columnBins[i], bin - first, 1) << i;
        EXPECT_NEAR (view.tilt[i], std::max (0.0L, 4.5L * std::log2 (f / 20.0L) - 12.0L), 1e-4L) << i;
    }
    EXPECT_EQ (view.lastBin, static_cast<int> (std::ceil (20000.0L / nyquist * 2048.0L)) - first);

    // The sharpening taps, from both ends inwards, and their formula.
    const long double listed[] = { -0.00047L, -0.030206L, -0.131368L, -0.106513L, 0.372362L, 0.79239L };
    long double formula[11], sum = 0.0L;
    for (unsigned t = 0; t < 11; ++t)
    {
        const long double x = (t + 1.0L) / 12.0L, d = 2.0L * std::fabs (x - std::round (x)), p = std::pow (d, 1.5L);
        formula[t] = (1.0L - std::cos (std::numbers::pi_v<long double> * p))
                     * (std::sin (-1.5L * std::numbers::pi_v<long double> * p) + 0.25L);
        sum += formula[t];
    }
    for (unsigned t = 0; t < 11; ++t)
    {
        EXPECT_NEAR (view.kernel[t], formula[t] / sum, 1e-6L) << t;
        EXPECT_NEAR (view.kernel[t], listed[std::min (t, 10 - t)], 1e-5L) << t;
    }

    EXPECT_THROW (MRVColorBars (product(), 99, configuration(), audible), std::out_of_range);
    SharedMeterTypes::DataPoint<float> wrong;
    EXPECT_THROW (view.update (wrong), std::bad_cast);
}

TEST (MRVColorBars, AnalysesOnceAFullFrameIsBufferedAndConsumesAFramesWorth)
{
    for (const double fs : { 48000.0, 44100.0, 96000.0 })
    {
        Bars bars (fs);
        auto& view = bars.view;
        const unsigned m = MRVColorBars::frameSizeFor (fs);
        const auto perFrame = static_cast<unsigned> (std::floor (fs / 60.0));
        bars.push (m - 1, sine (1000, 0.1L, fs));
        view.advance (1.0f / 60.0f);
        EXPECT_EQ (view.ring->fill(), m - 1) << "nothing until a full frame";
        EXPECT_EQ (*std::max_element (view.smoothedColumns.data(), view.smoothedColumns.data() + view.columnCount),
                   0.0f);
        bars.push (1, sine (1000, 0.1L, fs));
        view.advance (1.0f / 60.0f);
        EXPECT_EQ (view.ring->fill(), m - perFrame) << fs;
        EXPECT_GT (*std::max_element (view.smoothedColumns.data(), view.smoothedColumns.data() + view.columnCount),
                   0.01f);
    }

    // Hidden, the bars take nothing; a reset empties the ring.
    Bars bars;
    bars.view.visible = false;
    bars.push (1000, silence);
    EXPECT_EQ (bars.view.ring->fill(), 0u);
    bars.view.visible = true;
    bars.push (1000, silence);
    bars.view.visibilityChanged();
    EXPECT_EQ (bars.view.ring->fill(), 0u);
}

TEST (MRVColorBars, AOneKilohertzSineLightsItsColumnOnTheLogarithmicAxis)
{
    // A quiet sine, so that only its neighbourhood rises above the scale's floor.
    for (const long double frequency : { 1000.0L, 250.0L, 4000.0L })
    {
        Bars bars;
        auto& view = bars.view;
        bars.run (20, sine (frequency, 0.001L));
        const long double column = 273.0L * std::log (frequency / 20.0L) / std::log (1000.0L);
        // Columns take whole bins (11.7 Hz), several columns a bin at low
        // frequencies; the spreading and the sharpening keep the peak within
        // a column of the sine's bin.
        const long double columnsPerBin = 48000.0L / 4096.0L / (frequency * std::log (1000.0L) / 273.0L);
        const auto peak = loudestColumn (view);
        EXPECT_NEAR (peak, column, 3.0L + columnsPerBin) << frequency;
        // -60 dB plus the tilt on the 120 dB scale, give or take the sharpening.
        const long double tilt = std::max (0.0L, 4.5L * std::log2 (frequency / 20.0L) - 12.0L);
        EXPECT_NEAR (view.levels[peak], (-60.0L + tilt + 120.0L) / 120.0L, 0.03L) << frequency;
        EXPECT_GT (view.columnColours[peak].a, 0.0f);
        for (unsigned i = 0; i < view.columnCount; ++i)
            if (std::fabs (i - column) > 12.0L)
            {
                EXPECT_LT (view.levels[i], 0.2f) << frequency << " column " << i;
                EXPECT_EQ (view.columnColours[i].a, 0.0f) << frequency << " column " << i;
            }
    }
}

TEST (MRVColorBars, ColumnsRiseAtOnceAndFallByTheReleasePerFrame)
{
    Bars bars;
    auto& view = bars.view;
    bars.run (20, sine (1000, 0.1L));
    const unsigned peak = loudestColumn (view);
    const float lit = view.smoothedColumns[peak];
    ASSERT_GT (lit, 0.01f);

    // Once the analysis frame holds only silence (4096 samples, six frames),
    // every column falls by the release each frame.
    bars.run (6, silence);
    for (int f = 0; f < 10; ++f)
    {
        const float before = view.smoothedColumns[peak], neighbour = view.smoothedColumns[peak + 2];
        bars.run (1, silence);
        EXPECT_NEAR (view.smoothedColumns[peak] / before, 0.8189637L, 1e-6L) << f;
        EXPECT_NEAR (view.smoothedColumns[peak + 2] / neighbour, 0.8189637L, 1e-6L) << f;
    }
    EXPECT_NEAR (std::pow (0.006786045L, 1.0L / 25.0L), 0.8189637L, 1e-7L);

    // A rise is taken almost at once: (1 - 0.006786045) of the way in one
    // analysis, and the peak spreads two columns either side.
    Bars fresh;
    fresh.push (4096 - 800, silence);
    fresh.run (1, sine (1000, 0.1L));
    const auto& raw = fresh.view.rawColumns;
    const auto q =
        static_cast<unsigned> (std::max_element (raw.data(), raw.data() + fresh.view.columnCount) - raw.data());
    const long double risen = raw[q] * (1.0L - 0.006786045L);
    for (unsigned j = q - 2; j <= q + 2; ++j)
        EXPECT_NEAR (fresh.view.smoothedColumns[j], risen, 1e-6L * risen) << j;
    EXPECT_LT (fresh.view.smoothedColumns[q + 3], risen);
}

TEST (MRVColorBars, ColumnsAboveTheAnalysedBandFadeFromTheirLeftNeighbour)
{
    // Up to 30 kHz at 44.1 kHz: the columns above 22.05 kHz have no bins.
    Bars bars (44100.0, { 20.0f, 30000.0f });
    auto& view = bars.view;
    bars.run (12, [] (long i) { return 0.05f * static_cast<float> ((i * 7919) % 13 - 6) / 6.0f; });
    const long double fade = std::exp (-4.6051702L / (274 * 0.1L));
    unsigned above = 0;
    for (unsigned i = 1; i < view.columnCount; ++i)
        if (view.columnBins[i] > view.lastBin)
        {
            ++above;
            EXPECT_NEAR (view.rawColumns[i], view.rawColumns[i - 1] * fade, 1e-6L * view.rawColumns[i - 1]) << i;
        }
    EXPECT_GT (above, 10u);
}

TEST (MRVColorBars, AutoGainRaisesAQuietSignalBy30DecibelsAtMostAndLowersALoudOneAtOnce)
{
    Bars bars;
    auto& view = bars.view;
    view.autoGain = true;
    bars.push (4096 - 800, silence);
    // Silence: the target is the 30 dB ceiling, approached by 0.9809947 per frame.
    const long double ceiling = 1.0L / 0.03162278L;
    long double expected = 1.0L;
    for (int f = 1; f <= 240; ++f)
    {
        bars.run (1, silence);
        expected = ceiling + (expected - ceiling) * 0.9809947L;
        ASSERT_NEAR (view.autoGainFactor, expected, 1e-4L * expected) << f;
    }
    EXPECT_NEAR ((view.autoGainFactor - 1.0L) / (ceiling - 1.0L), 0.99L, 0.002L) << "99 % in four seconds";
    bars.run (600, silence);
    EXPECT_LE (20.0L * std::log10 (view.autoGainFactor), 30.0L + 1e-5L);

    // A loud sine: the factor drops in the frame it is analysed, and the
    // loudest column then reads full scale in the palette's last colour,
    // HSL (180, 1, 0.47) with alpha 1.
    const auto sixKilo = sine (6000, 0.5L);
    int frames = 0;
    for (float before = view.autoGainFactor; frames < 10 && ! (view.autoGainFactor < before); ++frames)
    {
        before = view.autoGainFactor;
        bars.run (1, sixKilo);
    }
    ASSERT_LT (frames, 6) << "the sine enters the analysis frame from its end";
    // The gain that brings the loudest column to full scale, in the same frame.
    unsigned peak = loudestColumn (view);
    EXPECT_EQ (view.levels[peak], 1.0f);
    bars.run (8, sixKilo);
    EXPECT_LT (view.autoGainFactor, 2.5f) << "a 0.5 sine on a bin";
    peak = loudestColumn (view);
    EXPECT_EQ (view.levels[peak], 1.0f);
    const long double l = 0.5L * 0.94L, s = 1.0L, chroma = (1.0L - std::fabs (2.0L * l - 1.0L)) * s;
    const long double m = l - chroma / 2.0L; // hue 180: (0, chroma, chroma) + m
    const auto& c = view.columnColours[peak];
    EXPECT_NEAR (c.r, m, 1e-5L);
    EXPECT_NEAR (c.g, chroma + m, 1e-5L);
    EXPECT_NEAR (c.b, chroma + m, 1e-5L);
    EXPECT_EQ (c.a, 1.0f);

    // A reset sets the factor back to 1 and darkens every column at once:
    // without audio no analysis would let the old spectrum fall.
    view.resetMeter();
    EXPECT_EQ (view.autoGainFactor, 1.0f);
    for (unsigned j = 0; j < view.columnCount; ++j)
        ASSERT_EQ (view.columnColours[j].a, 0.0f) << j;
}

TEST (MRVColorBars, TheBandInItsClip)
{
    Bars bars;
    auto& view = bars.view;
    bars.run (20, sine (1000, 0.01L));
    const unsigned peak = loudestColumn (view);
    const auto& lit = view.columnColours[peak];
    ASSERT_GT (lit.a, 0.4f);

    // No clip: nothing at all.
    Picture p (view, 2.0f);
    p.draw (true);
    for (float x = 0.5f; x < 273.0f; x += 1.0f)
        ASSERT_EQ (p.alphaAt (x, 120.0f), 0u) << x;

    // The lower half as the clip: the peak column's colour there (one
    // column per unit of width), nothing above the clip or far from the tone.
    view.clipPath.addRect ({ 0.0f, 120.0f, 273.0f, 240.0f });
    p.draw (true);
    const float x = static_cast<float> (peak) + 0.25f;
    EXPECT_LE (colourDistance (p.at (x, 200.0f), lit.toColor()), 12);
    EXPECT_EQ (p.alphaAt (x, 100.0f), 0u);
    EXPECT_EQ (p.alphaAt (60.0f, 200.0f), 0u);
    EXPECT_EQ (p.alphaAt (250.0f, 200.0f), 0u);
}

} // namespace test_MRVColorBars
