// The drawing description's costs: gunzipping and parsing the embedded
// document (once per process while held), parsing a layer's items (once per
// change of language, scheme or hidden controls) and painting a background
// layer (each time the layer image is rebuilt: size, scale or contents).

#include "platform/gfx/Surface.h"
#include "gui/framework/QWDrawingJSON.h"
#include "gui/framework/QWKEmbeddedResources.h"
#include "gui/framework/QWKLayoutComponent.h"

#include <benchmark/benchmark.h>

namespace
{

nlohmann::json document()
{
    int size = 0;
    const char* data = BinaryData::getNamedResource ("QWDrawing_json_gz", size);
    return juce::parseGzippedJSON (data, static_cast<std::size_t> (size));
}

void GunzipAndParseDocument (benchmark::State& state)
{
    int size = 0;
    const char* data = BinaryData::getNamedResource ("QWDrawing_json_gz", size);
    for (auto _ : state)
        benchmark::DoNotOptimize (juce::parseGzippedJSON (data, static_cast<std::size_t> (size)));
    state.counters["gz bytes"] = size;
}
BENCHMARK (GunzipAndParseDocument)->Unit (benchmark::kMillisecond);

void ParseLayerItems (benchmark::State& state)
{
    const auto doc = document();
    const char* section = state.range (0) == 0 ? "bg" : "bg-adv";
    for (auto _ : state)
        benchmark::DoNotOptimize (juce::parseDrawingItems (doc.at (section), "dark", { 14 }));
    state.SetLabel (section);
}
BENCHMARK (ParseLayerItems)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);

void PaintLayer (benchmark::State& state)
{
    auto data = std::make_shared<juce::QWDrawingData>();
    data->drawing = std::make_shared<juce::QWDrawingJSON> (document(), juce::File());
    const bool advanced = state.range (0) == 1;
    const float scale = float (state.range (1));
    juce::QWKLayoutComponent layer (0, 1, advanced, data);
    const int w = advanced ? 1722 : 946;
    auto surface = gfx::Surface::makeRaster (gfx::ImageInfo::makeNative (int (w * scale), int (436 * scale)));
    surface->canvas()->scale (scale, scale);
    layer.paintSkia (surface->canvas()); // parses once
    for (auto _ : state)
    {
        surface->canvas()->clear (gfx::colors::transparent);
        layer.paintSkia (surface->canvas());
        surface->flush();
    }
    state.SetLabel (std::string (advanced ? "advanced" : "normal") + " layer, scale " + std::to_string (int (scale)));
}
BENCHMARK (PaintLayer)
    ->Args ({ 0, 1 })
    ->Args ({ 0, 2 })
    ->Args ({ 1, 1 })
    ->Args ({ 1, 2 })
    ->Unit (benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
