// One frame of each meter view at the compressor's sizes on the raster path
// (no GL): the frame's meter data handed over, the view advanced, then drawn
// into its texture's pixels as the sketch host does. Scale 1 and 2.
//
//   BM_LevelMeter      over a 76 x 120 control, a new block peak each frame
//   BM_LevelIndicator  the same control, a new reading each frame
//   BM_VUMeter         62 x 62, 800 stereo samples (48 kHz) each frame
//   BM_GRHistory       253 x 384 at 4 s per width, a new reading each frame
//                      (about 240 live points)
//   BM_ColorBars       273 x 240, 800 stereo samples, one 4096-point analysis
//   BM_FreqResp        273 x 240, a new curve each frame (the worst case: the
//                      products hand one only when the filter changes)
//
// The whole sketch has 4.17 ms per frame (240 frames per second).

#include "dsp/meters/SharedMeterTypes.h"
#include "gui/sketch/MRVColorBars.h"
#include "gui/sketch/MRVFreqResp.h"
#include "gui/sketch/MRVGRHistory.h"
#include "gui/sketch/MRVLevelMeter.h"
#include "gui/sketch/MRVVUMeter.h"
#include "gui/sketch/SketchProduct.h"
#include "bench/gui/support/SketchFrames.h"
#include "tests/gui/sketch/MeterTestProduct.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace
{

using bench_support::runSketchFrames;
using namespace meter_test; // the compressor's record with one layout entry per view

const QWSketchAudioParams audio = configuration();
constexpr float frame = bench_support::sketchFrameSeconds;
constexpr unsigned samplesPerFrame = 800;

// A 997 Hz sine over both channels, continued from frame to frame.
struct Audio
{
    void fill (SharedMeterTypes::MRVAudioBufferMeter<float>& element, unsigned frames)
    {
        for (unsigned i = 0; i < frames; ++i, ++n)
        {
            const auto v = static_cast<float> (0.3 * std::sin (2.0 * std::numbers::pi * 997.0 * n / 48000.0));
            element.buffer->getChannel (0)[i] = v;
            element.buffer->getChannel (1)[i] = v * 0.5f;
        }
        element.frames = frames;
    }
    long n = 0;
};

void BM_LevelMeter (benchmark::State& state)
{
    MRVLevelMeter view (product(), thresholdId, MRVLevelMeter::ColorPreset::parameter);
    SharedMeterTypes::MRVAudioBufferMeter<double> element (2u, 512u);
    int f = 0;
    runSketchFrames (state, view, [&] {
        const double peak = (f++ % 30) < 15 ? 0.5 : 0.05;
        for (unsigned c = 0; c < 2; ++c)
            for (unsigned i = 0; i < 512; ++i)
                element.buffer->getChannel (c)[i] = i == 100 ? peak : 0.0;
        element.frames = 512;
        view.update (element);
    });
}
BENCHMARK (BM_LevelMeter)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);

void BM_LevelIndicator (benchmark::State& state)
{
    MRVLevelIndicator view (product(), thresholdId, audio, -20.0f);
    int f = 0;
    runSketchFrames (state, view, [&] { view.setValue ((f++ % 40) < 20 ? -12.0f : -30.0f, frame); });
}
BENCHMARK (BM_LevelIndicator)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);

void BM_VUMeter (benchmark::State& state)
{
    MRVVUMeter view (product(), vuId, audio, false);
    view.setMode (0);
    view.darkModeChanged();
    SharedMeterTypes::MRVAudioBufferMeter<float> element (2u, 512u);
    Audio sine;
    runSketchFrames (state, view, [&] {
        for (unsigned done = 0; done < samplesPerFrame; done += 400)
        {
            sine.fill (element, 400);
            view.update (element);
        }
    });
}
BENCHMARK (BM_VUMeter)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);

void BM_GRHistory (benchmark::State& state)
{
    MRVGRHistory view (product(), historyId, false, { -32.0f, 0.0f });
    double now = 100.0;
    view.clock = [&now] { return now; };
    view.prepare ({ { MRVGRHistory::lineWidth, 2.0f }, { MRVGRHistory::secondsPerWidth, 4.0f } });
    SharedMeterTypes::DataPoint<float> reading;
    int f = 0;
    runSketchFrames (state, view, [&] {
        now += frame;
        reading.value = -6.0f - 6.0f * std::sin (static_cast<float> (f++) * 0.05f);
        view.update (reading);
    });
}
BENCHMARK (BM_GRHistory)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);

void BM_ColorBars (benchmark::State& state)
{
    MRVColorBars view (product(), filterId, audio, { 20.0f, 20000.0f });
    view.autoGain = true;
    view.clipPath.addRect (gfx::Rect::fromXYWH (0.0f, 40.0f, 273.0f, 200.0f));
    SharedMeterTypes::MRVAudioBufferMeter<float> element (2u, 512u);
    Audio sine;
    view.visible = true;
    for (int i = 0; i < 12; ++i)
    {
        sine.fill (element, 400);
        view.update (element);
    }
    runSketchFrames (state, view, [&] {
        for (unsigned done = 0; done < samplesPerFrame; done += 400)
        {
            sine.fill (element, 400);
            view.update (element);
        }
    });
}
BENCHMARK (BM_ColorBars)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);

void BM_FreqResp (benchmark::State& state)
{
    MRVFreqResp view (product(), filterId, { 20.0f, 20000.0f }, 1.0f);
    view.mShowGrid = false;
    view.mShowReferenceLine = false;
    view.mLineWidth = 2.5f;
    std::vector<float> db (view.mPointCount);
    int f = 0;
    runSketchFrames (state, view, [&] {
        const float gain = 6.0f * std::sin (static_cast<float> (f++) * 0.1f);
        for (unsigned i = 0; i < db.size(); ++i)
            db[i] = gain / (1.0f + std::pow ((view.mFrequencies[i] - 1000.0f) / 300.0f, 2.0f));
        view.setMagnitudes (db.data());
    });
}
BENCHMARK (BM_FreqResp)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
