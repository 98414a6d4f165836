// One whole frame of each product's sketch on the raster path (no GL), as
// the sketch host runs it: a frame's meter data (48 kHz stereo, 800
// samples) pushed into the registry and delivered, the product's frame
// update, every widget advanced and drawn into its own texture's pixels.
// Scale 1 and 2.
//
//   BM_Sketch0066 / BM_Sketch0067          meters moving, parameters still
//   BM_Sketch0066Curve / BM_Sketch0067Curve  the same with a filter value
//                                          moving every frame (the curve is
//                                          recomputed and redrawn)
//
// The host gives each sketch 4.17 ms of a frame; a whole product sketch
// should stay well within one. Each run also reports, as counters, the mean
// microseconds per frame of the meter delivery ("deliver"), the product's
// frame update ("update") and every widget's advance and draw (named by its
// sketch id and class), so a slow frame points at the widget that costs it.

#include "dsp/buffers/MRVAudioBuffer.h"
#include "dsp/meters/MeterMessaging.h"
#include "platform/gfx/Surface.h"
#include "products/0066/view/MRV0066QWKSketch.h"
#include "products/0066/view/MRV0066SketchView.h"
#include "products/0067/view/MRV0067QWKSketch.h"
#include "products/0067/view/MRV0067SketchView.h"
#include "tests/gui/views/ProductSketchDriver.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cxxabi.h>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <typeinfo>
#include <vector>

namespace
{

using BenchClock = std::chrono::steady_clock;

double microsecondsSince (BenchClock::time_point start)
{
    return std::chrono::duration<double, std::micro> (BenchClock::now() - start).count();
}

std::string className (const std::type_info& type)
{
    int status = 0;
    char* demangled = abi::__cxa_demangle (type.name(), nullptr, nullptr, &status);
    std::string name = status == 0 && demangled != nullptr ? demangled : type.name();
    std::free (demangled);
    return name;
}

const QWSketchAudioParams audio { 512, 512, 48000.0, 48000.0, 2, 2, 0, 1, 1 };

struct Frame
{
    Frame (QWKSketchAbstract& hostIn, MeterMessaging& hubIn, float scale) : host (hostIn), driver (hostIn), hub (hubIn)
    {
        // The host's first parameter update at the defaults, with the pane
        // just opened, and its frame.
        host.advancedPaneChanged();
        driver.start();
        for (auto& s : host.sketches)
        {
            const auto& b = s->spec->bounds;
            auto surface = gfx::Surface::makeRaster (gfx::ImageInfo::makeNative (
                static_cast<int> (std::ceil (b.width * scale)), static_cast<int> (std::ceil (b.height * scale))));
            surface->canvas()->scale (scale, scale);
            targets.push_back (surface);
            s->visible = true;
            s->draw (surface->canvas(), true);
        }
        hub.resume();
    }

    // 800 samples of a 997 Hz sine, as blocks of 400.
    void fillAudio (MRVAudioBuffer<float>& b)
    {
        for (unsigned i = 0; i < 400; ++i, ++n)
        {
            const auto v = static_cast<float> (0.3 * std::sin (2.0 * std::numbers::pi * 997.0 * n / 48000.0));
            b.getChannel (0)[i] = v;
            b.getChannel (1)[i] = v * 0.5f;
        }
    }

    void run (const std::function<void()>& pushMeters, int movingParameter)
    {
        pushMeters();
        auto start = BenchClock::now();
        hub.deliverToSubscribers();
        deliverMicros += microsecondsSince (start);
        start = BenchClock::now();
        if (movingParameter >= 0)
            driver.set (static_cast<unsigned> (movingParameter), (frames % 2 == 0) ? 3.0f : -3.0f);
        driver.frame();
        updateMicros += microsecondsSince (start);
        for (std::size_t k = 0; k < host.sketches.size(); ++k)
        {
            start = BenchClock::now();
            auto& s = *host.sketches[k];
            s.advance (QWKSketchAbstract::frameStep);
            s.forceAnimatingLayers();
            auto* canvas = targets[k]->canvas();
            canvas->drawColor (gfx::colors::transparent, gfx::BlendMode::src);
            s.draw (canvas, false);
            targets[k]->flush();
            widgetMicros[k] += microsecondsSince (start);
        }
        ++frames;
    }

    void report (benchmark::State& state) const
    {
        if (frames == 0) return;
        const auto perFrame = [this] (double micros) { return micros / static_cast<double> (frames); };
        state.counters["deliver"] = perFrame (deliverMicros);
        state.counters["update"] = perFrame (updateMicros);
        for (std::size_t k = 0; k < host.sketches.size(); ++k)
        {
            const auto& s = *host.sketches[k];
            state.counters[std::to_string (s.sketchId) + "_" + className (typeid (s))] = perFrame (widgetMicros[k]);
        }
    }

    QWKSketchAbstract& host;
    view_test::ProductSketchDriver driver;
    MeterMessaging& hub;
    std::vector<std::shared_ptr<gfx::Surface>> targets;
    std::vector<double> widgetMicros = std::vector<double> (host.sketches.size(), 0.0);
    double deliverMicros = 0.0, updateMicros = 0.0;
    long n = 0;
    long frames = 0;
};

// The soft-clip plot's meter data: 40 points of input level (channel 0)
// against a tanh curve's output (channel 1).
void fillSoftClipTrace (MRVAudioBuffer<float>& points)
{
    for (unsigned i = 0; i < 40; ++i)
    {
        points.getChannel (0)[i] = 0.02f * static_cast<float> (i + 1);
        points.getChannel (1)[i] = std::tanh (0.02f * static_cast<float> (i + 1));
    }
}

void sketch0066 (benchmark::State& state, int movingParameter)
{
    MeterMessaging hub (10);
    MRV0066QWKSketch sketch (MRV0066::sketchProduct(), { 946, 436, false }, audio, &hub);
    Frame frame (sketch, hub, static_cast<float> (state.range (0)));
    MRVAudioBuffer<float> block (2, 512);
    MRVAudioBuffer<double> detector (2, 512);
    MRVAudioBuffer<float> points (2, 40);
    fillSoftClipTrace (points);
    const float peaks[2] = { 0.8f, 0.66f };
    const float readouts[12] = { -1.2f, -14.0f, 5.5f };
    const float loss[2] = { 2.5f, 400.0f };
    const auto push = [&] {
        for (int b = 0; b < 2; ++b)
        {
            frame.fillAudio (block);
            for (unsigned c = 0; c < 2; ++c)
                for (unsigned i = 0; i < 400; ++i)
                    detector.getChannel (c)[i] = block.getChannel (c)[i];
            hub.push (MRV0066QWKSketch::sidechainMeter, 0, detector, 400);
            hub.push (MRV0066QWKSketch::sidechainFloatMeter, 0, block, 400);
            hub.push (MRV0066QWKSketch::vuMeter, 0, block, 400);
            hub.push (MRV0066QWKSketch::grMeter, 0, -4.0f - static_cast<float> (frame.frames % 20) * 0.2f);
            hub.push (MRV0066QWKSketch::makeupLossMeter, 0, loss, 2);
            hub.push (MRV0066QWKSketch::softClipMeter, 0, points, 40);
            hub.push (MRV0066QWKSketch::softClipMeter, 1, peaks, 2);
        }
        hub.push (MRV0066QWKSketch::heldGrMeter, 0, -6.0f);
        hub.push (MRV0066QWKSketch::makeupGapMeter, 0, 1.5f);
        hub.push (MRV0066QWKSketch::readoutMeter, 0, readouts, 12);
    };
    for (auto _ : state)
        frame.run (push, movingParameter);
    frame.report (state);
}

void sketch0067 (benchmark::State& state, int movingParameter)
{
    MeterMessaging hub (4);
    MRV0067QWKSketch sketch (MRV0067::sketchProduct(), { 870, 436, false }, audio, &hub);
    Frame frame (sketch, hub, static_cast<float> (state.range (0)));
    MRVAudioBuffer<float> block (2, 512);
    MRVAudioBuffer<float> points (2, 40);
    fillSoftClipTrace (points);
    const float peaks[2] = { 0.8f, 0.66f };
    const float readouts[12] = { -1.2f, -14.0f, 5.5f };
    const auto push = [&] {
        for (int b = 0; b < 2; ++b)
        {
            frame.fillAudio (block);
            hub.push (MRV0067QWKSketch::emphasisMeter, 0, block, 400);
            hub.push (MRV0067QWKSketch::vuMeter, 0, block, 400);
            hub.push (MRV0067QWKSketch::softClipMeter, 0, points, 40);
            hub.push (MRV0067QWKSketch::softClipMeter, 1, peaks, 2);
        }
        hub.push (MRV0067QWKSketch::readoutMeter, 0, readouts, 12);
    };
    for (auto _ : state)
        frame.run (push, movingParameter);
    frame.report (state);
}

void BM_Sketch0066 (benchmark::State& state) { sketch0066 (state, -1); }
void BM_Sketch0066Curve (benchmark::State& state) { sketch0066 (state, 29); }
void BM_Sketch0067 (benchmark::State& state) { sketch0067 (state, -1); }
void BM_Sketch0067Curve (benchmark::State& state) { sketch0067 (state, 17); }
BENCHMARK (BM_Sketch0066)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_Sketch0066Curve)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_Sketch0067)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_Sketch0067Curve)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
