// The sketch views with every thread busy at once: JUCE's render thread
// draws frames, the message thread sends mouse events, parameter values and
// editor settings and publishes new audio configurations (the product
// sketch is then replaced on the render thread), and an audio thread pushes
// meter data. Run under ThreadSanitizer, any unsynchronised access fails the
// test; the checks at the end catch lost gestures.

#include "tests/gui/support/QWKSketchTestWindow.h"
#include "tests/gui/sketch/SketchTestSupport.h"
#include "tests/gui/support/GLSanitizerSettings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace sketch_test;
using K = SketchMouseEventKind;

namespace
{

// A sketch with drag state that its mouse handler writes on the message
// thread and its layer reads on the render thread, fed by a meter.
class DragSketch : public ScriptedSketch
{
public:
    explicit DragSketch (int id) : ScriptedSketch (id)
    {
        const float w = spec->bounds.width, h = spec->bounds.height;
        defineSkiaDrawLayer (0, [this, w, h] (gfx::Canvas* canvas) {
            if (canvas == nullptr) return;
            const float x = std::clamp (dragX, 0.0f, w);
            canvas->drawRect (gfx::Rect::fromWH (x, h * std::clamp (level, 0.0f, 1.0f)), gfx::Paint (0xFFFF0000));
        });
        defineSkiaDrawLayerAnimatesContinuously (0);
    }

    bool handleMouseEvent (SketchMouseEventKind kind, const juce::MouseEvent& event,
                           std::vector<ParameterAction>& actions) override
    {
        if (kind == K::down || kind == K::drag)
        {
            dragX = event.position.x;
            actions.push_back ({ 4, std::clamp (dragX / 40.0f, 0.0f, 1.0f) });
            return true;
        }
        return kind == K::up || MRVSketch::handleMouseEvent (kind, event, actions);
    }

    float dragX = 0.0f;
    float level = 0.0f;
};

} // namespace

TEST (SketchConcurrency, FramesRunWhileTheMessageThreadSendsMouseEventsAndParameterUpdates)
{
    auto hub = std::make_shared<MeterMessaging> (2);
    RecordingParameters parameters;
    std::atomic<int> sketchesMade { 0 };
    auto factory = [&sketchesMade] (const QWKSketchAbstract::Config& config, const QWSketchAudioParams&,
                                    MeterMessaging* meters) -> std::unique_ptr<QWKSketchAbstract> {
        auto host = std::make_unique<TestHost> (std::vector<int> {}, config.gpu);
        auto drag = std::make_shared<DragSketch> (mainPlain);
        host->sketches.push_back (drag);
        auto reset =
            std::make_shared<ScriptedSketch> (mainMetering, MRVSketch::Options { .resetsMetersOnClick = true });
        reset->fillLayer (0, 0xFF00FF00);
        host->sketches.push_back (reset);
        if (meters != nullptr)
            meters->subscribe<SharedMeterTypes::DataPoint<float>> (1, [raw = drag.get()] (const MeterData& d) {
                raw->level = static_cast<const SharedMeterTypes::DataPoint<float>&> (d).value;
            });
        sketchesMade.fetch_add (1);
        return host;
    };

    QWKSketchTestWindow window (testProduct(), factory, parameters, true);
    window.link.publishAudioConfiguration (hub, { 512, 512, 48000.0, 48000.0, 2, 2, 0, 1, 1 });
    ASSERT_TRUE (window.open());
    ASSERT_TRUE (window.renderFrames (1));
    gl_sanitizer::keepGLLibrariesLoaded();

    std::atomic<bool> running { true };
    std::thread audio ([&hub, &running] {
        float v = 0.0f;
        while (running.load())
        {
            hub->push (1, 0, v);
            v = v > 1.0f ? 0.0f : v + 0.01f;
            std::this_thread::yield();
        }
    });

    auto& view = window.sketchView;
    std::mt19937 random (2024);
    const int framesBefore = window.framesRendered.load();
    bool pressed = false;
    // Runs until both enough frames and enough configuration changes have
    // happened: on a loaded machine 60 frames may pass within a few hundred
    // rounds, before the random draw has replaced any sketch.
    int configurationsPublished = 0;
    for (int round = 0;
         round < 20000000 && (window.framesRendered.load() - framesBefore < 60 || configurationsPublished < 3); ++round)
    {
        const float x = 60.0f + static_cast<float> (random() % 40), y = 20.0f + static_cast<float> (random() % 30);
        switch (random() % 12)
        {
            case 0:
                view.mouseDown (mouseAt (view, { x, y }));
                pressed = true;
                break;
            case 1:
            case 2:
                if (pressed) view.mouseDrag (mouseAt (view, { x + 5, y }, { x, y }));
                break;
            case 3:
                view.mouseUp (mouseAt (view, { x, y }));
                pressed = false;
                break;
            case 4: view.mouseMove (mouseAt (view, { x - 50, y })); break;
            case 5: view.storeParameterPair (random() % parameterCount, (random() % 100) / 100.0f, 0.5f); break;
            case 6: view.setDarkState (static_cast<int> (random() % 2)); break;
            case 7: view.setSketchDisabledReason (mainPlain, 3, random() % 2 == 0); break;
            case 8: view.setLanguage (static_cast<int> (random() % 4)); break;
            case 9: view.setMidiLearnActive (random() % 8 == 0); break;
            case 10:
                if (random() % 20 == 0)
                {
                    // Block sizes 257..260: each differs from the one before,
                    // so every publication replaces the sketch.
                    window.link.publishAudioConfiguration (
                        hub, { 257 + configurationsPublished % 4, 256, 48000.0, 48000.0, 2, 2, 0, 1, 1 });
                    ++configurationsPublished;
                }
                break;
            default:
                if (random() % 2 == 0)
                    view.focusGained (juce::Component::focusChangedByMouseClick);
                else
                    view.focusLost (juce::Component::focusChangedDirectly);
                break;
        }
        window.askForFrame(); // no waiting: events and frames overlap
        std::this_thread::yield();
    }
    view.setMidiLearnActive (false);
    view.mouseUp (mouseAt (view, { 70, 30 }));
    running.store (false);
    audio.join();

    EXPECT_GE (window.framesRendered.load() - framesBefore, 60) << "frames ran while the events went on";
    ASSERT_TRUE (window.renderFrames (2));
    EXPECT_GE (sketchesMade.load(), 2) << "sketches were replaced while events came in";
    // Every gesture the sketches opened on a host parameter was closed.
    for (unsigned i = 0; i < parameterCount; ++i)
        EXPECT_EQ (parameters.openCount[i], 0) << i;
    int begins = 0, ends = 0;
    for (const auto& call : parameters.calls)
    {
        begins += call.what == "begin";
        ends += call.what == "end";
    }
    EXPECT_GT (begins, 0);
    EXPECT_EQ (begins, ends);
}
