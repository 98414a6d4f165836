// What the pointer leaves on an editor on screen, through the window's own
// mouse handling, read back from the frames the editor composites: the
// window-size buttons at the smallest size and above (shown, and acting on a
// click that comes as soon as the pointer arrives), and the marks a slider
// shows while hovered and while it holds the keyboard focus.

#include "tests/editor/EditorProducts.h"
#include "tests/editor/EditorRig.h"
#include "tests/editor/FrameClock.h"
#include "tests/editor/UserInput.h"

#include "gui/chrome/QWKToolbars.h"
#include "gui/controls/QWKSlider.h"
#include "tools/screenshots/FrameCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace test_QWKEditorPointerMarks
{

using namespace juce;
using editor_test::EditorRig;
using editor_test::UserInput;
using frame_capture::FrameCapture;
using frame_capture::Screen;

namespace
{

double channel (std::uint8_t v)
{
    const double c = v / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow ((c + 0.055) / 1.055, 2.4);
}

double luminance (const std::uint8_t* rgb)
{
    return 0.2126 * channel (rgb[0]) + 0.7152 * channel (rgb[1]) + 0.0722 * channel (rgb[2]);
}

// The strongest contrast (WCAG 2) of a pixel of the rectangle against the
// colour most of its pixels show: what a glyph drawn there reads at.
double strongestInk (const Screen& s, Rectangle<int> r)
{
    r = r.getIntersection ({ 0, 0, s.width, s.height });
    std::map<std::uint32_t, int> counts;
    for (int y = r.getY(); y < r.getBottom(); ++y)
        for (int x = r.getX(); x < r.getRight(); ++x)
        {
            const auto* p = s.at (x, y);
            ++counts[((std::uint32_t) p[0] << 16) | ((std::uint32_t) p[1] << 8) | p[2]];
        }
    if (counts.empty()) return 1.0;
    const auto ground = std::max_element (counts.begin(), counts.end(), [] (const auto& a, const auto& b) {
                            return a.second < b.second;
                        })->first;
    const std::uint8_t g[3] { (std::uint8_t) (ground >> 16), (std::uint8_t) (ground >> 8), (std::uint8_t) ground };
    const double lg = luminance (g);
    double most = 1.0;
    for (int y = r.getY(); y < r.getBottom(); ++y)
        for (int x = r.getX(); x < r.getRight(); ++x)
        {
            const double l = luminance (s.at (x, y));
            most = std::max (most, (std::max (l, lg) + 0.05) / (std::min (l, lg) + 0.05));
        }
    return most;
}

// Pixels of the rectangle that differ between two frames by more than
// `levels` in a channel (by default a few: what an eye tells apart).
int differing (const Screen& a, const Screen& b, Rectangle<int> r, int levels = 4)
{
    if (a.width != b.width || a.height != b.height) return r.getWidth() * r.getHeight();
    r = r.getIntersection ({ 0, 0, a.width, a.height });
    int n = 0;
    for (int y = r.getY(); y < r.getBottom(); ++y)
        for (int x = r.getX(); x < r.getRight(); ++x)
            for (int k = 0; k < 3; ++k)
                if (std::abs ((int) a.at (x, y)[k] - (int) b.at (x, y)[k]) > levels)
                {
                    ++n;
                    break;
                }
    return n;
}

// One product's editor on screen at a window size, the pane closed, the
// tooltips off (a tooltip is a window of its own over the pointer).
struct Window
{
    explicit Window (int uiScale)
        : rig (editor_test::compressorCase().product(), editor_test::compressorCase().editorProduct(),
               [uiScale] (QWKAudioProcessor& p, QWKUserPrefs& prefs) {
                   prefs.uiScale.set (uiScale);
                   prefs.tooltips.set (QWKUserPrefs::Tooltips::disabled);
                   prefs.alwaysOpenAdvPane.set (QWKUserPrefs::AlwaysOpenAdvPane::disabled);
                   p.pluginState.setAdvancedPaneOpen (false);
               }),
          capture (std::make_shared<FrameCapture>())
    {
        // The render thread's hook shares the capture, so it stays safe to
        // call after this window.
        rig.e().afterFrame = [shared = capture] { shared->afterFrame(); };
        shown = std::make_unique<editor_test::OnScreen> (rig.e());
        user = std::make_unique<UserInput> (rig.e());
        // The live views come with the first frames; timed by the frames
        // drawn, they come to rest as the frames go.
        for (int i = 0; i < 1200 && editor_test::timeByFrames (rig.e()) == nullptr; ++i)
            EXPECT_TRUE (frame_capture::drawFrame (rig.e(), *capture, false)) << "no frame";
    }

    ~Window()
    {
        user.reset();
        shown.reset();
    }

    QWKAudioProcessorEditor& e() { return rig.e(); }

    // The frame once nothing moves any more in the rectangle (editor
    // pixels; the whole window when empty): two frames in a row the same
    // there (a fade runs over a number of frames; the live views elsewhere
    // may go on moving). Empty when no frame comes.
    std::optional<Screen> settled (Rectangle<int> where = {})
    {
        std::optional<Screen> last;
        for (int i = 0; i < 1200; ++i)
        {
            if (! frame_capture::drawFrame (e(), *capture, true)) return std::nullopt;
            const auto r = where.isEmpty() ? Rectangle<int> (0, 0, capture->width, capture->height) : where;
            // Exactly the same: the tail of a fade moves a pixel by less
            // than an eye sees per frame.
            if (last && differing (*last, *capture, r, 0) == 0) return last;
            last = *capture;
        }
        return last;
    }

    // A component's area in the frame's pixels.
    Rectangle<int> inFrame (Component& c, const Screen& frame)
    {
        const float scale = (float) frame.width / (float) e().getWidth();
        return (e().getLocalArea (&c, c.getLocalBounds()).toFloat() * scale).getSmallestIntegerContainer();
    }

    EditorRig rig;
    std::shared_ptr<FrameCapture> capture;
    std::unique_ptr<editor_test::OnScreen> shown;
    std::unique_ptr<UserInput> user;
};

} // namespace

// At the smallest window size and above, both size buttons show their
// glyphs (the one at its end of the range dimmed, as it does nothing), and a
// click on the larger button acts as soon as the pointer has arrived: the
// press comes in the same instant as the move onto the button.
TEST (EditorSizeButtons, VisibleAtEverySizeAndAClickActsAsSoonAsItLands)
{
    struct Row
    {
        int uiScale, afterLarger;
    };
    for (const Row row : { Row { 80, 100 }, Row { 100, 120 }, Row { 120, 140 } })
    {
        SCOPED_TRACE (std::to_string (row.uiScale) + " %");
        Window w (row.uiScale);
        auto& toolbar = w.e().getBannerToolbar (3);
        auto& larger = toolbar.button (QWTaskButtonId::largerWindow);
        auto& smaller = toolbar.button (QWTaskButtonId::smallerWindow);
        const auto frame = w.settled (w.e().getLocalArea (&toolbar, toolbar.getLocalBounds()));
        ASSERT_TRUE (frame.has_value()) << "no frame";

        EXPECT_GE (strongestInk (*frame, w.inFrame (larger, *frame)), 3.0) << "the larger button's glyph";
        const bool smallest = row.uiScale == 80;
        EXPECT_GE (strongestInk (*frame, w.inFrame (smaller, *frame)), smallest ? 1.2 : 3.0)
            << "the smaller button's glyph";

        // The pointer comes from outside the window straight onto the
        // button and presses at once.
        w.user->move ({ -10.0f, -10.0f });
        w.user->click (w.user->centreOf (larger));
        EXPECT_TRUE (editor_test::pumpUntil ([&] { return w.e().getPreferences().uiScale.get() == row.afterLarger; }))
            << "the click on the larger button did nothing: UIScale " << w.e().getPreferences().uiScale.get();
    }
}

// A slider's hover marks (its four corner marks) show while the pointer is
// over it and go when the pointer leaves the window. The dashed outline a
// click leaves is the keyboard focus ring: the slider holds the focus after
// the click (Keyboard Focus: single click), and the ring shows while it does,
// wherever the pointer is; a click on the editor's background takes the
// focus, and the ring goes.
TEST (EditorHoverMarks, HoverMarksGoWithThePointerAndTheFocusRingWithTheFocus)
{
    Window w (100);
    auto& e = w.e();
    // Threshold: a slider ten units from the window's left edge, pointed
    // at on its value's plate (a click there moves nothing).
    auto* thresholdSlider = dynamic_cast<QWKSlider*> (e.getControls().at (3).get());
    ASSERT_NE (thresholdSlider, nullptr);
    auto& slider = *thresholdSlider;
    const auto onPlate = [&] { return w.user->inWindow (slider, slider.valuePlate().getCentre()); };
    const auto area = e.getLocalArea (&slider, slider.getLocalBounds()).expanded (8);
    const auto idle = w.settled (area);
    ASSERT_TRUE (idle.has_value());
    const auto around = w.inFrame (slider, *idle).expanded (8);
    const Point<float> outside { -5.0f, w.user->centreOf (slider).y };

    w.user->move (onPlate());
    const auto hovered = w.settled (area);
    ASSERT_TRUE (hovered.has_value());
    EXPECT_GT (differing (*idle, *hovered, around), 20) << "no hover marks";

    w.user->move (outside);
    const auto left = w.settled (area);
    ASSERT_TRUE (left.has_value());
    EXPECT_EQ (differing (*idle, *left, around), 0) << "marks stayed after the pointer left the window";

    // A click on the value's plate: it takes the focus and changes nothing.
    w.user->move (onPlate());
    w.user->click (onPlate());
    ASSERT_TRUE (editor_test::pumpUntil ([&] { return slider.hasKeyboardFocus (false); })) << "no focus";
    w.user->move (outside);
    // The ring's dashes move every frame: frames differ while it shows.
    ASSERT_TRUE (frame_capture::drawFrame (e, *w.capture, true));
    const Screen one = *w.capture;
    ASSERT_TRUE (frame_capture::drawFrame (e, *w.capture, true));
    EXPECT_GT (differing (one, *w.capture, around), 0) << "no focus ring while the slider holds the focus";

    // A click on the background (the title of the first panel) takes the
    // focus; the ring goes and the slider looks as it did.
    w.user->click ({ 40.0f, 10.0f });
    ASSERT_TRUE (editor_test::pumpUntil ([&] { return ! slider.hasKeyboardFocus (false); })) << "focus stayed";
    w.user->move (outside);
    const auto after = w.settled (area);
    ASSERT_TRUE (after.has_value());
    EXPECT_EQ (differing (*idle, *after, around), 0) << "a mark stayed after the focus left";
}

} // namespace test_QWKEditorPointerMarks
