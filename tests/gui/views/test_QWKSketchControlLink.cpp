// The production link acts on real sketch controls: the anchor becomes the
// handle record the painter reads, the presentation hides the handle and
// its hits, the handle drawing sees the anchor, and arrow keys step the
// parameter inside one balanced keyboard gesture.

#include "tests/gui/views/RecordingControlLink.h"

#include "gui/views/QWKSketchControlLink.h"
#include "platform/gfx/Surface.h"

#include <gtest/gtest.h>

using namespace juce;

TEST (SketchControlLink, ActsOnTheRealSketchControl)
{
    Component sketch;
    auto control = std::make_shared<QWKSketchControl> (view_test::hostParameter (30), 30u, &sketch);
    QWKSketchControlLink link;

    const SketchControlLink::Anchor a { 10.0f, 20.0f, 40.0f, 18.0f, 0.25f };
    EXPECT_TRUE (link.setAnchor (*control, a));
    EXPECT_FALSE (link.setAnchor (*control, a)); // unchanged
    EXPECT_EQ (link.anchor (*control), a);

    link.setHandle (*control, 10.0f, 20.0f, 40.0f, 18.0f, 4.0f);
    EXPECT_TRUE (control->hitTest (30, 29));
    link.setPresentation (*control, { true, true, false });
    EXPECT_FALSE (control->hitTest (30, 29));
    link.setPresentation (*control, { true, false, true });
    EXPECT_TRUE (control->hitTest (30, 29));
    EXPECT_TRUE (control->tooltipShowsValue);
    link.setPresentation (*control, { false, true, true });

    link.setFocusRingWidth (*control, 1.0f);
    EXPECT_EQ (control->focusRingData()->strokeWidth, 1.0f);

    SketchControlLink::Anchor seen;
    int calls = 0;
    link.setHandleDrawing (*control, [&] (gfx::Canvas*, const SketchControlLink::Anchor& drawn) {
        seen = drawn;
        ++calls;
    });
    auto surface = gfx::Surface::makeRaster (gfx::ImageInfo::makeNative (80, 60));
    ASSERT_NE (surface, nullptr);
    control->getSketchPainter()->paint (surface->canvas());
    EXPECT_EQ (calls, 1);
    EXPECT_EQ (seen, a);

    auto& p = view_test::hostParameter (30);
    const float before = p.getValue();
    const auto up = control->inputMap.keyPress (QWKInputMap::Key::up);
    link.arrowKeyPressed (*control, up);
    EXPECT_EQ (p.openGestures(), 1);
    link.arrowKeyReleased (*control, up);
    EXPECT_EQ (p.openGestures(), 0);
    EXPECT_GT (p.getValue(), before);
    p.setValue (before);
}
