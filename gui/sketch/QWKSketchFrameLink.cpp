/*
 * Forwards an editor's frame hooks to the sketch component and hands it the audio configuration.
 * The publishing thread writes a record and raises a count; on the render thread frameStarting
 * compares that count, passes the newest record on, then delivers the meter data. releaseGraphics
 * clears paramsReceived, so the next frame passes the same record again.
 */
#include "gui/sketch/QWKSketchFrameLink.h"

#include "gui/framework/QWKGPUResources.h"
#include "gui/framework/QWKOpenGLContext.h"
#include "gui/sketch/QWKSketchPublic.h"

void QWKSketchFrameLink::publishAudioConfiguration (std::weak_ptr<MeterMessaging> hub,
                                                    const QWSketchAudioParams& configuration)
{
    {
        auto record = published.write();
        record->hub = std::move (hub);
        record->configuration = configuration;
    }
    // Raised after the record's scope has closed; the release pairs with the acquire in
    // frameStarting, so a frame that sees the new count also sees the write.
    publications.fetch_add (1, std::memory_order_release);
}

void QWKSketchFrameLink::frameStarting()
{
    const auto count = publications.load (std::memory_order_acquire);
    if (count != publicationsSeen || (count != 0 && ! paramsReceived))
    {
        publicationsSeen = count;
        paramsReceived = true;
        const auto& record = published.read();
        sketchView.updateAudioConfiguration (record.hub, record.configuration);
    }

    // The counter is compared before it is raised: six sketch-less frames bring it to 6, and the
    // seventh passes the fallback.
    if (sketchView.hasProductSketch())
        framesWithoutSketch = 0;
    else if (framesWithoutSketch++ >= framesBeforeFallback)
        sketchView.updateAudioConfiguration ({}, QWSketchAudioParams::fallback());

    sketchView.deliverMeterData();
}

void QWKSketchFrameLink::releaseGraphics()
{
    sketchView.releaseGraphicsAndDetach();
    // The sketch subscribes again with the next context.
    paramsReceived = false;
}

void QWKSketchFrameLink::fullRedraw() { sketchView.requestFullRedraw(); }

void QWKSketchFrameLink::slideOffset (float offset) { sketchView.setPaneOffset (offset); }

void QWKSketchFrameLink::renderFrame (juce::QWKOpenGLContext& context) { sketchView.renderFrame (context); }

void QWKSketchFrameLink::composite (juce::QWKOpenGLContext& context, const juce::QWKMultisampleTarget& target)
{
    if (! target.exists()) return;
    QWKRenderTarget bound (0.0f, 0.0f, static_cast<float> (target.width), static_cast<float> (target.height));
    bound.framebufferId = target.framebufferId;
    sketchView.compositeMain (context, &bound);
}

void QWKSketchFrameLink::finishFrame (juce::QWKOpenGLContext& context) { sketchView.finishFrame (context); }

bool QWKSketchFrameLink::waitsForFullFrame() { return sketchView.hasProductSketch() && sketchView.waitsForFullFrame(); }

bool QWKSketchFrameLink::wantsFrame()
{
    // Still true at a count of 6, which brings about the seventh frame; at 7 it turns false.
    if (! sketchView.hasProductSketch()) return framesWithoutSketch <= framesBeforeFallback;
    return sketchView.wantsFrame();
}
