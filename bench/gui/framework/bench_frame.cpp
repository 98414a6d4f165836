// Frame time of an editor-sized window (946 x 436 logical units) with 60
// widgets, at interface scale 1 and 2, under Mesa's software OpenGL: idle
// (nothing to repaint) and with 10 widgets repainted per frame.
//
// The time is the render thread's frame procedure (what the GUI load meter
// measures), not the buffer swap. Run: build/bench/gui/framework/bench_frame

#include "tests/gui/support/GuiDisplay.h"
#include "tests/gui/support/QWKGLTestWindow.h"

#include "platform/gfx/Canvas.h"
#include "platform/gfx/Paint.h"
#include "platform/gfx/RRect.h"

#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace
{

// Roughly what a control draws: a rounded body, an outline, a value arc and
// a pointer.
struct ControlPainter : public juce::QWKSkiaComponent::PainterBase
{
    ControlPainter (float w, float h, float v) : width (w), height (h), value (v) {}
    void paint (gfx::Canvas* canvas) override
    {
        // The body is inset by one unit on each side, so the 1.5-wide outline, reaching 0.75
        // beyond the body's edge, still falls inside the widget's bounds.
        const auto body = gfx::Rect::fromXYWH (1, 1, width - 2, height - 2);
        canvas->drawRRect (gfx::RRect::makeRectXY (body, 6, 6), gfx::Paint (0xFF2A2F38));
        gfx::Paint outline (0xFF5A6270);
        outline.setAntiAlias (true);
        outline.setStyle (gfx::Paint::Style::stroke);
        outline.setStrokeWidth (1.5f);
        canvas->drawRRect (gfx::RRect::makeRectXY (body, 6, 6), outline);

        // The shorter side sets the radius, which keeps the circle inside the body: 86 x 64 gives
        // 64 * 0.32 = 20.48.
        const float r = std::min (width, height) * 0.32f;
        const auto knob = gfx::Rect::fromXYWH (width / 2 - r, height / 2 - r, 2 * r, 2 * r);
        gfx::Paint arc (0xFF3FA9F5);
        arc.setAntiAlias (true);
        arc.setStyle (gfx::Paint::Style::stroke);
        arc.setStrokeWidth (3.0f);
        // The value scales the sweep: 0.5 gives 135 of the full 270 degrees, and 0 gives an empty
        // arc.
        canvas->drawArc (knob, 135.0f, 270.0f * value, false, arc);
        gfx::Paint pointer (0xFFE8EAED);
        pointer.setAntiAlias (true);
        pointer.setStrokeWidth (2.0f);
        canvas->drawLine (width / 2, height / 2, width / 2 + r * 0.8f, height / 2 - r * 0.4f, pointer);
    }
    float width, height, value;
};

struct Widget : public juce::QWKComponent
{
    Widget (int w, int h, float v)
    {
        setPainter (std::make_shared<ControlPainter> (static_cast<float> (w), static_cast<float> (h), v));
    }
};

// Times one rendered frame per iteration; the first argument is the interface scale, the second
// how many widgets are marked dirty before each frame.
void frame (benchmark::State& state)
{
    const float scale = static_cast<float> (state.range (0));
    const int dirtyPerFrame = static_cast<int> (state.range (1));

    QWKGLTestWindow window (946, 436, scale);
    // Declared after the window, so the widgets are destroyed before the content component that
    // shows them; the vector owns them.
    std::vector<std::unique_ptr<Widget>> widgets;
    for (int row = 0; row < 6; ++row)
        for (int column = 0; column < 10; ++column)
        {
            widgets.push_back (std::make_unique<Widget> (86, 64, static_cast<float> (row * 10 + column) / 60.0f));
            window.content.addAndMakeVisible (*widgets.back());
            // A pitch of 94 x 72 leaves 8 units between widgets. The last one ends at 9 * 94 + 4 +
            // 86 = 936 and 5 * 72 + 4 + 64 = 428, inside 946 x 436.
            widgets.back()->setBounds (column * 94 + 4, row * 72 + 4, 86, 64);
        }
    // Three frames are rendered before the timing loop, so the first drawing of all 60 widgets
    // stays out of the result.
    if (! window.open() || ! window.renderFrames (3))
    {
        state.SkipWithError ("no OpenGL frame");
        return;
    }

    // Runs on across frames, so the repaints go round all widgets: with 10 per frame, each is
    // marked once in six frames.
    std::size_t next = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < dirtyPerFrame; ++i)
            widgets[next++ % widgets.size()]->scaffold->markDirty();
        if (! window.renderFrames (1))
        {
            state.SkipWithError ("the context went away");
            return;
        }
        // The duration is converted from nanoseconds to the seconds that SetIterationTime takes:
        // 2,000,000 becomes 0.002, reported as 2 ms.
        state.SetIterationTime (static_cast<double> (window.lastFrameDuration.load()) * 1e-9);
    }
    state.SetLabel ("scale " + std::to_string (static_cast<int> (scale)) + ", " + std::to_string (dirtyPerFrame)
                    + " dirty");
}

} // namespace

BENCHMARK (frame)->ArgsProduct ({ { 1, 2 }, { 0, 10 } })->UseManualTime()->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv)) return 1;

    // The display has to exist before JUCE starts. Destruction runs in reverse order, so JUCE
    // shuts down while the display is still there.
    VirtualDisplay display;
    prepareXlibForJuce();
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
