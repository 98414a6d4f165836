#pragma once

// The editor's side of the sketch views' frame: what its frame renderer's
// sketch hooks do with the sketch component. An editor (or a test window)
// owns one next to its QWKSketchPublic and calls it from the hooks of
// juce::QWKFrameRenderer:
//
//   frameStarting()         -> link.frameStarting()   (after the processor's
//                                                       queued calls ran)
//   sketchReleaseGraphics() -> link.releaseGraphics()
//   sketchFullRedraw()      -> link.fullRedraw()
//   sketchSlideOffset (o)   -> link.slideOffset (o)
//   sketchRenderFrame()     -> link.renderFrame (context)
//   sketchComposite()       -> link.composite (context, msaaTarget)
//   sketchFinishFrame()     -> link.finishFrame (context)
//
// and hands it every configuration the processor publishes
// (publishAudioConfiguration).

#include "core/utils/MRVDataMover.h"
#include "dsp/meters/MeterMessaging.h"
#include "gui/sketch/QWSketchAudioParams.h"

#include <atomic>
#include <cstdint>
#include <memory>

class QWKSketchPublic;

namespace juce
{
class QWKOpenGLContext;
struct QWKMultisampleTarget;
} // namespace juce

class QWKSketchFrameLink
{
public:
    // The fallback configuration is passed from this many sketch-less frames
    // on (the seventh).
    static constexpr int framesBeforeFallback = 6;

    explicit QWKSketchFrameLink (QWKSketchPublic& sketch) : sketchView (sketch) {}

    // One publishing thread (the processor at prepareToPlay): the newest
    // configuration and the meter hub it belongs to.
    void publishAudioConfiguration (std::weak_ptr<MeterMessaging> hub, const QWSketchAudioParams& configuration);

    // ------------------------------------------------- render thread
    // A configuration published since the last frame (or the last one again
    // after the GL objects were released) goes to the sketch component;
    // without a product sketch the fallback configuration goes from the
    // seventh frame on; then the meter data is delivered.
    void frameStarting();
    void releaseGraphics();
    void fullRedraw();
    void slideOffset (float offset);
    void renderFrame (juce::QWKOpenGLContext& context);
    // The main-area sketches into the bound multisample buffer.
    void composite (juce::QWKOpenGLContext& context, const juce::QWKMultisampleTarget& target);
    void finishFrame (juce::QWKOpenGLContext& context);
    // At the end of a frame: whether the views would change in the next one,
    // or, without a product sketch, frames are still needed to pass the
    // fallback configuration.
    bool wantsFrame();
    // At the end of a frame that wants no next one: whether a view waits for
    // the next full frame, due within a second.
    bool waitsForFullFrame();

    int framesWithoutSketch = 0;
    bool paramsReceived = false;

private:
    struct Published
    {
        std::weak_ptr<MeterMessaging> hub;
        QWSketchAudioParams configuration;
    };

    QWKSketchPublic& sketchView;
    MRVDataMover<Published> published;
    std::atomic<std::uint32_t> publications { 0 };
    std::uint32_t publicationsSeen = 0;
};
