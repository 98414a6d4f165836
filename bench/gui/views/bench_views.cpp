// The compressor view's widgets on the raster path (no GL), scale 1 and 2:
//
//   BM_SoftClipCurve   168 x 168, a 512-sample block's points (206 kept at
//                      48 kHz) delivered, advanced and drawn each frame:
//                      trail, blurred trace, peak marker
//   BM_FilterHandles   273 x 240, the low handle moved each frame
//   BM_NumericDisplay  60 x 24, a new readout each frame (shaped text)
//   BM_LadderResponse  both sections' response over the 274 points of the
//                      filter view (what a filter change costs)
//
// A sketch has 4.17 ms per frame; the views share it.

#include "dsp/meters/SharedMeterTypes.h"
#include "gui/views/MRV0066FilterControls.h"
#include "gui/views/MRV0066SoftClipCurve.h"
#include "gui/views/MRVReadouts.h"
#include "gui/views/SketchAnalyser.h"
#include "bench/gui/support/SketchFrames.h"
#include "products/0066/params/MRV0066Layout.h"
#include "tests/gui/views/ViewTestProduct.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{

using bench_support::runSketchFrames;
using view_test::product; // the compressor's record and layout

const MRVRange<float> axis { 20.0f * std::pow (1000.0f, -0.2f), 20.0f * std::pow (1000.0f, 1.2f) };

void BM_SoftClipCurve (benchmark::State& state)
{
    MRV0066SoftClipCurve view (product(), 7, view_test::configuration());
    SharedMeterTypes::MRVAudioBufferMeter<float> points (2, 103);
    SharedMeterTypes::DataArray<float> peaks (2);
    int frame = 0;
    runSketchFrames (state, view, [&] {
        for (unsigned i = 0; i < 103; ++i)
        {
            const float in = std::pow (10.0f, (-50.0f + 0.5f * static_cast<float> ((i + frame) % 110)) / 20.0f);
            points.buffer->getChannel (0)[i] = in;
            points.buffer->getChannel (1)[i] = std::tanh (in);
        }
        points.frames = 103;
        const float p[2] = { 1.2f, 0.8f };
        peaks.assign (p, 2);
        view.updatePoints (points);
        view.updatePeaks (peaks);
        ++frame;
    });
}
BENCHMARK (BM_SoftClipCurve)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);

void BM_FilterHandles (benchmark::State& state)
{
    MRV0066FilterControls view (product(), 9, {}, axis, MRV0066::productLayout().filterControlGroups);
    std::vector<float> heights (274, 120.0f);
    int frame = 0;
    runSketchFrames (state, view, [&] {
        view.setCurrentValue (30, 100.0f + static_cast<float> (frame++ % 100));
        view.setResponseCurve (heights.data());
        view.layers[0].state = SketchLayerState::forced;
    });
}
BENCHMARK (BM_FilterHandles)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);

void BM_NumericDisplay (benchmark::State& state)
{
    MRV0066NumericDisplay view (product(), 8);
    view.setSelectedReadout (1);
    SharedMeterTypes::DataArray<float> readouts (12);
    float values[12] = {};
    int frame = 0;
    runSketchFrames (state, view, [&] {
        values[1] = -14.0f - 0.1f * static_cast<float> (frame++ % 50);
        readouts.assign (values, 12);
        view.update (readouts);
        view.layers[0].state = SketchLayerState::forced;
    });
}
BENCHMARK (BM_NumericDisplay)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);

void BM_LadderResponse (benchmark::State& state)
{
    std::vector<float> f (274);
    for (unsigned i = 0; i < f.size(); ++i)
        f[i] =
            std::exp (std::log (axis.lo) + static_cast<float> (i) / 273.0f * (std::log (axis.hi) - std::log (axis.lo)));
    const float rate = std::ceil (2.0f * axis.hi / 1000.0f) * 1000.0f;
    SketchAnalyser low, high;
    initSketchAnalyser (low, f.data(), 274, rate);
    initSketchAnalyser (high, f.data(), 274, rate);
    low.lowSection = true;
    int n = 0;
    for (auto _ : state)
    {
        low.frequency = 100.0f + static_cast<float> (n % 50);
        low.slope = -0.5f;
        low.resonance = 6.0f;
        high.frequency = 4000.0f;
        high.slope = 0.25f;
        high.resonance = -3.0f + 0.01f * static_cast<float> (n++ % 100);
        computeLadderResponse (low);
        computeLadderResponse (high);
        benchmark::DoNotOptimize (low.magnitudes[10] * high.magnitudes[200]);
    }
}
BENCHMARK (BM_LadderResponse)->Unit (benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
