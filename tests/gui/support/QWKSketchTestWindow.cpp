/*
 * Lays the sketch view over the base window's content in unscaled units, and ends rendering before
 * that view is destroyed.
 */
#include "tests/gui/support/QWKSketchTestWindow.h"

QWKSketchTestWindow::QWKSketchTestWindow (const SketchProduct& product, QWKSketchPublic::ProductSketchFactory factory,
                                          QWKSketchHostParameters& parameters, bool gpuAcceleration, float windowScale)
    : QWKGLTestWindow (product.canvasWidth, product.canvasHeight, windowScale),
      sketchView (product, std::move (factory), parameters, gpuAcceleration)
{
    content.addAndMakeVisible (sketchView);
    sketchView.setBounds (0, 0, product.canvasWidth, product.canvasHeight);
    // The base constructor added the ring first, so the new view would cover it.
    focusRing.toFront (false);
}

QWKSketchTestWindow::~QWKSketchTestWindow()
{
    // The base destructor detaches too late: link and sketchView, which the render hooks use, are
    // gone by then.
    detachContext();
    content.removeChildComponent (&sketchView);
}
