#pragma once

// The test window with the sketch views wired in as the editor wires them:
// a sketch component over the content and the frame renderer's sketch
// hooks going through a QWKSketchFrameLink.

#include "tests/gui/support/QWKGLTestWindow.h"

#include "gui/sketch/QWKSketchFrameLink.h"
#include "gui/sketch/QWKSketchPublic.h"

class QWKSketchTestWindow : public QWKGLTestWindow
{
public:
    // The component covers the product's canvas at the window's origin.
    QWKSketchTestWindow (const SketchProduct& product, QWKSketchPublic::ProductSketchFactory factory,
                         QWKSketchHostParameters& parameters, bool gpuAcceleration, float windowScale = 1.0f);
    // Detaches the context before the sketch view goes.
    ~QWKSketchTestWindow() override;

    QWKSketchPublic sketchView;
    QWKSketchFrameLink link { sketchView };

protected:
    void frameStarting() override { link.frameStarting(); }
    void sketchReleaseGraphics() override { link.releaseGraphics(); }
    void sketchFullRedraw() override { link.fullRedraw(); }
    void sketchSlideOffset (float offset) override { link.slideOffset (offset); }
    void sketchRenderFrame() override { link.renderFrame (context); }
    void sketchComposite() override { link.composite (context, msaaTarget); }
    void sketchFinishFrame() override { link.finishFrame (context); }
};
