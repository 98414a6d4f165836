#pragma once

// The live views of an editor on screen, timed by the frames it draws
// instead of the wall clock: the sketch host's full-frame pass (the readouts
// redraw only in it, once a second) and the gain-reduction history's
// scrolling then follow the frames a test draws, however slowly a loaded
// machine draws them, and no view is skipped for drawing too slowly (the
// draw-time budget reads the same clock, which stands still within a
// frame).

#include "editor/QWKAudioProcessorEditor.h"
#include "gui/sketch/MRVGRHistory.h"
#include "gui/sketch/QWKSketchPublic.h"

#include <chrono>
#include <mutex>

namespace editor_test
{

// The product sketch on the editor's sketch host, its clocks switched to the
// frames the editor has drawn (one second per 60 frames); nullptr while the
// host has no product sketch yet (it comes with the first frames).
inline QWKSketchAbstract* timeByFrames (juce::QWKAudioProcessorEditor& editor)
{
    auto& host = editor.getSketchHost();
    const std::lock_guard lock (host.sketchMutex);
    if (! host.hasProductSketch()) return nullptr;
    auto* sketch = host.productSketch.get();
    auto* e = &editor;
    const auto seconds = [e] { return 1.0 + (double) e->framesDrawn.load() / 60.0; };
    sketch->clock = [seconds] {
        return std::chrono::steady_clock::time_point {}
               + std::chrono::duration_cast<std::chrono::steady_clock::duration> (
                   std::chrono::duration<double> (seconds()));
    };
    // The last full frame on the new clock, or none would come again.
    sketch->lastFullFrame = sketch->clock();
    sketch->fullFrameDue = true;
    for (auto& sketchPointer : sketch->sketches)
        if (auto* history = dynamic_cast<MRVGRHistory*> (sketchPointer.get())) history->clock = seconds;
    return sketch;
}

// The readouts (which redraw only in a full frame) redrawn in the next frame
// the editor draws.
inline void redrawReadingsNextFrame (juce::QWKAudioProcessorEditor& editor)
{
    auto& host = editor.getSketchHost();
    const std::lock_guard lock (host.sketchMutex);
    if (host.hasProductSketch()) host.productSketch->fullFrameDue = true;
}

} // namespace editor_test
