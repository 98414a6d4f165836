// The scroll bar: thumb geometry from the ranges, hiding, page clicks, thumb
// drags, the wheel, and what its painter draws. Expected numbers are worked
// out by hand from the bar's definition (track = the bar's length once it
// is at least 2 x thickness + 32; thumb = track x view / total, at least
// 2 x thickness; position = free track x start / (total - view)).

#include "gui/framework/QWKScrollBar.h"
#include "tests/gui/framework/ScrollTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using namespace juce;
using namespace scroll_test;

namespace
{
struct Recorder : QWKSignals::Trackable
{
    void onScrolled (QWKScrollBar* bar, double start) { moves.push_back ({ bar, start }); }
    std::vector<std::pair<QWKScrollBar*, double>> moves;
};

// A bar in a shown parent, wanted visible, recording its announcements.
struct BarRig
{
    explicit BarRig (int orientation, int length = 200, int thickness = 8) : bar (orientation)
    {
        parent.setBounds (0, 0, 400, 400);
        parent.setVisible (true);
        parent.addAndMakeVisible (bar);
        if (orientation == QWKScrollBar::vertical)
            bar.setBounds (0, 0, thickness, length);
        else
            bar.setBounds (0, 0, length, thickness);
        bar.scrolled.connect (&recorder, &Recorder::onScrolled);
    }
    void setRanges (double total, double start, double end)
    {
        bar.setTotalLength (total);
        bar.setVisibleRange (start, end);
        recorder.moves.clear();
    }
    void press (int p) { bar.mouseDown (at (p)); }
    void drag (int p) { bar.mouseDrag (at (p)); }
    MouseEvent at (int p)
    {
        return bar.orientation == QWKScrollBar::vertical ? mouseAt (bar, 3, p) : mouseAt (bar, p, 3);
    }

    Component parent;
    QWKScrollBar bar;
    Recorder recorder;
};
} // namespace

TEST (ScrollBar, TooShortForATrackHasNoThumbAndDrawsNothing)
{
    // 40 < 2 x 8 + 32: no track, no thumb, nothing drawn, even hovered.
    BarRig rig (QWKScrollBar::vertical, 40);
    rig.setRanges (1000, 0, 100);
    EXPECT_EQ (rig.bar.trackLength, 0);
    EXPECT_EQ (rig.bar.trackOffset, 20);
    EXPECT_EQ (rig.bar.thumbLength, 0);
    rig.bar.barPainter->hover = true;
    rig.bar.scaffold->setColour (ScrollBar::thumbColourId, 0xff000000u);
    rig.bar.scaffold->setColour (ScrollBar::trackColourId, 0xff000000u);
    const auto image = render (rig.bar);
    for (int y = 0; y < image->height(); ++y)
        for (int x = 0; x < image->width(); ++x)
            ASSERT_EQ (image->pixel (x, y), 0u) << x << ", " << y;

    // At exactly 2 x thickness + 32 the whole length is the track.
    BarRig edge (QWKScrollBar::vertical, 48);
    EXPECT_EQ (edge.bar.trackLength, 48);
    EXPECT_EQ (edge.bar.trackOffset, 0);
}

TEST (ScrollBar, ThumbLengthAndPositionFollowTheRanges)
{
    struct Row
    {
        double total, start, end;
        int pos, length;
        const char* what;
    };
    const Row rows[] = {
        { 1000, 0, 250, 0, 50, "a quarter shown, at the start" },
        { 1000, 375, 625, 75, 50, "a quarter shown, half way" },
        { 1000, 750, 1000, 150, 50, "a quarter shown, at the end" },
        { 10000, 0, 100, 0, 16, "a tiny view keeps the minimum thumb, twice the thickness" },
        { 10000, 9900, 10000, 184, 16, "the minimum thumb at the end" },
        { 800, 0, 66, 0, 17, "16.5 rounds away from zero" },
        { 1000, 0, 1000, 0, 200, "everything shown: the thumb fills the track" },
    };
    for (const auto& r : rows)
    {
        BarRig rig (QWKScrollBar::vertical);
        rig.setRanges (r.total, r.start, r.end);
        EXPECT_EQ (rig.bar.thumbPos, r.pos) << r.what;
        EXPECT_EQ (rig.bar.thumbLength, r.length) << r.what;
        // The painter gets the same numbers, whole.
        const auto g = rig.bar.barPainter->loadGeometry();
        EXPECT_EQ (g, (QWKScrollBar::Painter::Geometry { 200, r.pos, r.length, 16 })) << r.what;
    }
}

TEST (ScrollBar, ShownOnlyWhileWantedAndTheContentIsLongerThanTheView)
{
    BarRig rig (QWKScrollBar::vertical);
    rig.bar.setVisible (false);
    rig.setRanges (1000, 0, 100);
    EXPECT_FALSE (rig.bar.isVisible()) << "not wanted";
    rig.bar.setVisible (true);
    EXPECT_TRUE (rig.bar.isVisible());

    // A total shorter than the view: the view becomes the whole total, the
    // thumb fills the track and the bar hides although it is wanted.
    rig.bar.setTotalLength (50);
    EXPECT_DOUBLE_EQ (rig.bar.visibleStart, 0.0);
    EXPECT_DOUBLE_EQ (rig.bar.visibleEnd, 50.0);
    EXPECT_EQ (rig.bar.thumbLength, rig.bar.trackLength);
    EXPECT_FALSE (rig.bar.isVisible());
    EXPECT_TRUE (rig.bar.wantVisible);
    ASSERT_EQ (rig.recorder.moves.size(), 1u) << "the view's end moved";

    rig.bar.setTotalLength (1000);
    EXPECT_TRUE (rig.bar.isVisible()) << "longer again";
}

TEST (ScrollBar, VisibleRangeIsConstrainedAndAnnouncedOnlyWhenItMoves)
{
    struct Row
    {
        double start, end, wantStart, wantEnd;
    };
    const Row rows[] = {
        { 100, 200, 100, 200 }, { -50, 50, 0, 100 }, { 950, 1050, 900, 1000 }, { 0, 2000, 0, 1000 }, { 30, 10, 30, 30 },
    };
    for (const auto& r : rows)
    {
        const auto [s, e] = QWKScrollBar::constrain (r.start, r.end, 0.0, 1000.0);
        EXPECT_DOUBLE_EQ (s, r.wantStart) << r.start << " .. " << r.end;
        EXPECT_DOUBLE_EQ (e, r.wantEnd) << r.start << " .. " << r.end;
    }

    BarRig rig (QWKScrollBar::vertical);
    rig.setRanges (1000, 100, 200);
    rig.bar.setVisibleRange (100, 200);
    EXPECT_TRUE (rig.recorder.moves.empty());
    rig.bar.setVisibleRange (-20, 80);
    ASSERT_EQ (rig.recorder.moves.size(), 1u);
    EXPECT_EQ (rig.recorder.moves[0].first, &rig.bar);
    EXPECT_DOUBLE_EQ (rig.recorder.moves[0].second, 0.0);
}

TEST (ScrollBar, PageClicksMoveOneViewAndStopAtTheEnds)
{
    BarRig rig (QWKScrollBar::vertical);
    rig.setRanges (1000, 300, 400); // thumb 20 long at 60
    ASSERT_EQ (rig.bar.thumbPos, 60);
    rig.press (10);
    EXPECT_DOUBLE_EQ (rig.bar.visibleStart, 200.0);
    EXPECT_DOUBLE_EQ (rig.bar.visibleEnd, 300.0);
    EXPECT_FALSE (rig.bar.dragging);

    rig.setRanges (1000, 50, 150); // thumb at 10; one view back would pass the start
    rig.press (0);
    EXPECT_DOUBLE_EQ (rig.bar.visibleStart, 0.0);
    EXPECT_DOUBLE_EQ (rig.bar.visibleEnd, 100.0);

    rig.setRanges (1000, 850, 950);
    rig.press (199);
    EXPECT_DOUBLE_EQ (rig.bar.visibleStart, 900.0);
    EXPECT_DOUBLE_EQ (rig.bar.visibleEnd, 1000.0);
    ASSERT_EQ (rig.recorder.moves.size(), 1u);
    EXPECT_DOUBLE_EQ (rig.recorder.moves[0].second, 900.0);

    rig.press (199); // already at the end: nothing moves, nothing announced
    EXPECT_EQ (rig.recorder.moves.size(), 1u);
}

TEST (ScrollBar, DraggingTheThumbAcrossTheFreeTrackMovesFromStartToEnd)
{
    for (const int orientation : { QWKScrollBar::vertical, QWKScrollBar::horizontal })
    {
        BarRig rig (orientation);
        rig.setRanges (1000, 0, 100); // thumb 20 at 0: 180 pixels of free track
        rig.press (5);
        ASSERT_TRUE (rig.bar.dragging);
        rig.drag (5 + 90);
        EXPECT_DOUBLE_EQ (rig.bar.visibleStart, 450.0);
        rig.drag (5 + 180);
        EXPECT_DOUBLE_EQ (rig.bar.visibleStart, 900.0);
        EXPECT_DOUBLE_EQ (rig.bar.visibleEnd, 1000.0);
        rig.drag (5 + 400); // past the end: held there
        EXPECT_DOUBLE_EQ (rig.bar.visibleStart, 900.0);
        rig.bar.mouseUp (rig.at (5 + 400));
        EXPECT_FALSE (rig.bar.dragging);
        rig.drag (5);
        EXPECT_DOUBLE_EQ (rig.bar.visibleStart, 900.0) << "no drag after the release";
    }

    // A thumb that fills the track cannot be dragged.
    BarRig full (QWKScrollBar::vertical);
    full.setRanges (100, 0, 100);
    full.press (5);
    EXPECT_FALSE (full.bar.dragging);
}

TEST (ScrollBar, WheelMovesWholeStepsOnTheBarsOwnAxis)
{
    BarRig rig (QWKScrollBar::vertical);
    rig.setRanges (1000, 100, 200);
    rig.bar.singleStep = 16.0;
    // 0.05 x 10 = 0.5: raised to one step, upwards.
    rig.bar.mouseWheelMove (rig.at (5), wheel (0.0f, 0.05f));
    EXPECT_DOUBLE_EQ (rig.bar.visibleStart, 84.0);
    // -0.25 x 10 = -2.5 steps (not rounded): downwards by 40.
    rig.bar.mouseWheelMove (rig.at (5), wheel (0.0f, -0.25f));
    EXPECT_DOUBLE_EQ (rig.bar.visibleStart, 124.0);
    // A horizontal delta means nothing to a vertical bar.
    rig.recorder.moves.clear();
    rig.bar.mouseWheelMove (rig.at (5), wheel (0.5f, 0.0f));
    EXPECT_DOUBLE_EQ (rig.bar.visibleStart, 124.0);
    EXPECT_TRUE (rig.recorder.moves.empty());

    BarRig h (QWKScrollBar::horizontal);
    h.setRanges (1000, 100, 200);
    h.bar.singleStep = 16.0;
    h.bar.mouseWheelMove (h.at (5), wheel (-0.05f, 0.7f));
    EXPECT_DOUBLE_EQ (h.bar.visibleStart, 116.0);
}

TEST (ScrollBar, PainterDrawsTheTrackLineAndTheThumbLighterWhileHovered)
{
    BarRig rig (QWKScrollBar::vertical);
    rig.bar.scaffold->setColour (ScrollBar::trackColourId, 0xff00ff00u);
    rig.bar.scaffold->setColour (ScrollBar::thumbColourId, 0xff404040u);
    rig.setRanges (1000, 375, 625); // thumb 50 long at 75: drawn over x 2..7, y 76..124

    auto image = render (rig.bar);
    EXPECT_EQ (image->pixel (0, 10), 0xff00ff00u) << "the one-unit track line";
    EXPECT_EQ (image->pixel (4, 100), 0xff404040u);
    EXPECT_EQ (alphaOf (image->pixel (4, 70)), 0u) << "above the thumb";
    EXPECT_EQ (alphaOf (image->pixel (4, 130)), 0u) << "below the thumb";

    // Hover: each channel a fifth of the way to white, 255 - 191 x 0.8 = 102.
    rig.bar.mouseEnter (rig.at (100));
    EXPECT_TRUE (rig.bar.barPainter->hover.load());
    image = render (rig.bar);
    EXPECT_EQ (image->pixel (4, 100), 0xff666666u);
    rig.bar.mouseExit (mouseAt (rig.bar, 50, 100));
    EXPECT_FALSE (rig.bar.barPainter->hover.load());

    BarRig h (QWKScrollBar::horizontal);
    h.bar.scaffold->setColour (ScrollBar::thumbColourId, 0xff404040u);
    h.setRanges (1000, 375, 625); // drawn over x 76..124, y 1..7
    image = render (h.bar);
    EXPECT_EQ (image->pixel (100, 4), 0xff404040u);
    EXPECT_EQ (alphaOf (image->pixel (60, 4)), 0u);
}
