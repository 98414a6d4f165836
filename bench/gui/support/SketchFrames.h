#pragma once

// What a sketch view costs per frame on the raster path (no GL): the view is
// drawn once in full, then every iteration `feed` hands it a frame's data,
// the view advances by a 60 Hz frame and is drawn into its texture's pixels
// as the sketch host does. The benchmark's argument is the display scale.

#include "gui/sketch/MRVSketch.h"
#include "platform/gfx/Surface.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace bench_support
{

constexpr float sketchFrameSeconds = 1.0f / 60.0f;

template <typename Feed>
void runSketchFrames (benchmark::State& state, MRVSketch& view, Feed&& feed)
{
    const float scale = static_cast<float> (state.range (0));
    const auto& b = view.spec->bounds;
    auto target = gfx::Surface::makeRaster (gfx::ImageInfo::makeNative (
        static_cast<int> (std::ceil (b.width * scale)), static_cast<int> (std::ceil (b.height * scale))));
    target->canvas()->scale (scale, scale);
    view.visible = true;
    view.draw (target->canvas(), true);
    for (auto _ : state)
    {
        feed();
        view.advance (sketchFrameSeconds);
        target->canvas()->drawColor (gfx::colors::transparent, gfx::BlendMode::src);
        view.draw (target->canvas(), false);
        target->flush();
        benchmark::DoNotOptimize (target->pixel (1, 1));
    }
}

} // namespace bench_support
