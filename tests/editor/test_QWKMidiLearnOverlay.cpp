// MIDI learn in the editor: the toggle, the frame above every layer, the
// controls' focus rule while learning, and the frame's pixels against the
// Gaussian-blurred stroke worked out independently.

#include "tests/editor/EditorProducts.h"
#include "tests/editor/EditorRig.h"

#include "editor/QWKMidiLearnOverlay.h"
#include "gui/controls/QWKPainterAnimation.h"
#include "gui/controls/QWKTextButton.h"
#include "platform/gfx/Surface.h"
#include "products/0066/dsp/MRV0066ParameterIndex.h"
#include "products/0066/editor/MRV0066Editor.h"
#include "products/0066/plugin/MRV0066Product.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace juce;
using editor_test::EditorRig;

namespace
{

using editor_test::ProductCase;

class LearnBothProducts : public ::testing::TestWithParam<const ProductCase*>
{};

QWKPainterAnimation& learnBlink (QWKAudioProcessorEditor& e)
{
    return e.getBannerToolbar (2)
        .button (QWTaskButtonId::midiLearn)
        .getPainter()
        ->channel (QWKTextButton::Painter::blinkChannel);
}

Component* lastChild (Component& c) { return c.getChildComponent (c.getNumChildComponents() - 1); }

} // namespace

INSTANTIATE_TEST_SUITE_P (MidiLearn, LearnBothProducts,
                          ::testing::Values (&editor_test::compressorCase(), &editor_test::softClipperCase()),
                          editor_test::productCaseName<ProductCase>);

TEST_P (LearnBothProducts, TheToggleShowsTheFrameAboveEverythingAndTogglingAgainRemovesIt)
{
    const auto& c = *GetParam();
    EditorRig rig (c.product(), c.editorProduct());
    auto& e = rig.e();
    auto& root = e.getRootContainer();
    const auto& controls = e.getControls();
    // A shown modal view stays below the frame.
    e.getModalViewer().setVisible (true);

    e.showMidiLearnOverlay();
    auto* overlay = e.getMidiLearnOverlay();
    ASSERT_NE (overlay, nullptr);
    EXPECT_TRUE (rig.p().midiLearnActive.load());
    EXPECT_TRUE (e.isMidiLearnActive());
    EXPECT_TRUE (e.getSketchHost().midiLearnActive.load());
    EXPECT_EQ (lastChild (root), overlay);
    EXPECT_EQ (overlay->getBounds(), root.getLocalBounds());
    EXPECT_TRUE (overlay->isVisible());
    EXPECT_FALSE (overlay->getWantsKeyboardFocus());
    bool selfClicks = true, childClicks = true;
    overlay->getInterceptsMouseClicks (selfClicks, childClicks);
    EXPECT_FALSE (selfClicks);
    EXPECT_FALSE (childClicks);
    EXPECT_TRUE (learnBlink (e).isRunning());
    EXPECT_FALSE (learnBlink (e).finishNow.load());
    for (unsigned i = 0; i < controls.size(); ++i)
    {
        EXPECT_TRUE (controls[i]->midiLearnActive) << i;
        // Single-click focus is the default: only the HQ control refuses it
        // while learning.
        EXPECT_EQ (controls[i]->getMouseClickGrabsKeyboardFocus(), i != c.hqMode) << i;
    }

    // The frame follows the window when the pane opens.
    e.setAdvancedPaneOpen (true, false);
    EXPECT_EQ (overlay->getBounds(), root.getLocalBounds());
    EXPECT_EQ (overlay->getWidth(), (int) c.editorProduct().openWidth());

    e.showMidiLearnOverlay();
    EXPECT_EQ (e.getMidiLearnOverlay(), nullptr);
    EXPECT_FALSE (rig.p().midiLearnActive.load());
    EXPECT_FALSE (e.getSketchHost().midiLearnActive.load());
    EXPECT_EQ (lastChild (root), &e.getModalViewer());
    EXPECT_TRUE (learnBlink (e).finishNow.load()); // the blink is told to stop
    for (unsigned i = 0; i < controls.size(); ++i)
    {
        EXPECT_FALSE (controls[i]->midiLearnActive) << i;
        EXPECT_TRUE (controls[i]->getMouseClickGrabsKeyboardFocus()) << i;
    }
}

TEST (MidiLearn, WithDoubleClickEntryNoControlTakesFocusOnAClickEitherWay)
{
    EditorRig rig (MRV0066::product(), MRV0066::editorProduct(), [] (QWKAudioProcessor&, QWKUserPrefs& prefs) {
        prefs.doubleClickKeyEntry.set (QWKUserPrefs::DoubleClickKeyEntry::doubleClick);
    });
    auto& e = rig.e();
    for (int round = 0; round < 2; ++round)
    {
        e.showMidiLearnOverlay();
        for (auto& control : e.getControls())
            EXPECT_FALSE (control->getMouseClickGrabsKeyboardFocus()) << control->getParameterIndex();
    }
}

TEST (MidiLearn, ClicksPassThroughTheFrameToTheControls)
{
    EditorRig rig (MRV0066::product(), MRV0066::editorProduct());
    auto& e = rig.e();
    auto& root = e.getRootContainer();
    e.showMidiLearnOverlay();
    ASSERT_NE (e.getMidiLearnOverlay(), nullptr);
    for (const unsigned i : { 3u, 7u, 10u })
    {
        auto& control = *e.getControls()[i];
        const auto centre = root.getLocalPoint (&control, control.getLocalBounds().getCentre());
        auto* hit = root.getComponentAt (centre);
        EXPECT_TRUE (hit == &control || control.isParentOf (hit)) << i;
    }
    // Along the window's edge, where the frame is drawn, the click reaches
    // whatever lies below, never the frame.
    EXPECT_NE (root.getComponentAt (Point<int> (1, 200)), e.getMidiLearnOverlay());
}

TEST (MidiLearn, ANewWindowOfALearningProcessorShowsTheFrameAndItsToggleEndsLearning)
{
    EditorRig rig (MRV0066::product(), MRV0066::editorProduct());
    rig.e().showMidiLearnOverlay();
    rig.editor.reset(); // the processor goes on learning
    EXPECT_TRUE (rig.p().midiLearnActive.load());
    rig.openEditor();
    auto& e = rig.e();
    ASSERT_NE (e.getMidiLearnOverlay(), nullptr);
    EXPECT_EQ (lastChild (e.getRootContainer()), e.getMidiLearnOverlay());
    EXPECT_EQ (e.getMidiLearnOverlay()->getBounds(), e.getRootContainer().getLocalBounds());
    EXPECT_FALSE (e.getControls()[MRV0066Param::kHQMode]->getMouseClickGrabsKeyboardFocus());
    e.showMidiLearnOverlay();
    EXPECT_EQ (e.getMidiLearnOverlay(), nullptr);
    EXPECT_FALSE (rig.p().midiLearnActive.load());
}

// ---- The frame's pixels ---------------------------------------------------------------

namespace
{

// The standard normal distribution function.
long double normalCdf (long double z) { return 0.5L * std::erfc (-z / std::sqrt (2.0L)); }

// The coverage at distance d inside an edge of a stroke of width w centred
// on that edge, blurred with a Gaussian of standard deviation sigma: the
// stroke's band [-w/2, w/2] convolved with the kernel.
long double bandCoverage (long double d, long double w, long double sigma)
{
    return normalCdf ((d + w / 2.0L) / sigma) - normalCdf ((d - w / 2.0L) / sigma);
}

} // namespace

TEST (MidiLearnFrame, APinkBandAlongTheEdgesBlurredWithTheSigmaOfRadiusTen)
{
    // Skia's conversion of a blur radius to a sigma: r / sqrt(3) + 0.5.
    const long double sigma = 10.0L / std::sqrt (3.0L) + 0.5L;
    ASSERT_NEAR ((double) sigma, 6.2735, 1e-4);

    for (const float scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (testing::Message() << "scale " << scale);
        QWKAudioProcessorEditor::MidiLearnOverlay overlay;
        const int w = 160, h = 120;
        overlay.scaffold->bounds = { 0, 0, w, h };
        const int pw = (int) (w * scale), ph = (int) (h * scale);
        auto surface = gfx::Surface::makeRaster (gfx::ImageInfo::makeNative (pw, ph));
        surface->canvas()->scale (scale, scale);
        overlay.getPainter()->paint (surface->canvas());

        // Along the middle of the left edge: the left band dominates, the
        // others lie far beyond three sigmas; stroke and sigma scale with
        // the canvas.
        const int y = ph / 2;
        for (const int x : { 0, 1, 2, 3, 5, 8, 12, 16, 24 })
        {
            const long double d = (x + 0.5L) / scale;
            const long double coverage =
                bandCoverage (d, 4.0L, sigma) + bandCoverage ((long double) w - d, 4.0L, sigma);
            const std::uint32_t px = surface->pixel (x, y);
            const long double a = coverage * 255.0L;
            // Premultiplied #FF1493 at that coverage.
            EXPECT_NEAR ((double) (px >> 24), (double) a, 4.0) << x;
            EXPECT_NEAR ((double) ((px >> 16) & 0xFF), (double) a, 4.0) << x;
            EXPECT_NEAR ((double) ((px >> 8) & 0xFF), (double) (coverage * 20.0L), 2.0) << x;
            EXPECT_NEAR ((double) (px & 0xFF), (double) (coverage * 147.0L), 3.0) << x;
        }
        // The middle stays clear.
        EXPECT_EQ (surface->pixel (pw / 2, ph / 2) >> 24, 0u);
        // The same along the top edge, in the middle of the width.
        const long double top = bandCoverage (0.5L / scale, 4.0L, sigma);
        EXPECT_NEAR ((double) (surface->pixel (pw / 2, 0) >> 24), (double) (top * 255.0L), 4.0);
    }
}
