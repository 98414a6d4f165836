#include "gui/framework/QWKFocusRing.h"

#include "platform/gfx/PathMeasure.h"
#include "platform/gfx/Surface.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <numbers>
#include <thread>

using namespace juce;
using Data = QWKFocusRing::Data;
using Painter = QWKFocusRingParent::Painter;

namespace
{

struct RingWidget : public Component, public QWKFocusRing
{
    explicit RingWidget (int index = 7) : QWKFocusRing (index) {}
};

Data ring (int kind, float w, float h, float r = 0.0f)
{
    Data d;
    d.kind = kind;
    d.width = w, d.height = h, d.radius = r;
    d.enabled = true;
    d.colour = { 1, 0, 0, 1 };
    return d;
}

// With the default dash 4 + 3 a kind-0 ring of perimeter 70 takes exactly
// 10 periods and one of 74 takes 11, each stretched to 74 / 11. The
// perimeter of the ring (the shape grown by the offset 3) in long double.
TEST (FocusRingDashes, WholePeriodsFitTheFirstContour)
{
    const long double pi = std::numbers::pi_v<long double>;
    auto perimeter = [pi] (long double w, long double h, long double r) {
        const long double rr = r > 0 ? r + 3 : 0; // a rounded corner grows with the ring
        return 2 * ((w + 6) + (h + 6)) - (8 - 2 * pi) * rr;
    };
    struct Case
    {
        float w, h, r;
        long periods;
    };
    const Case cases[] = {
        { 10, 13, 0, 10 },      // 70
        { 10, 15, 0, 11 },      // 74
        { 10, 17.646f, 2, 10 }, // ~70 with rounded corners
        { 0.25f, 0.25f, 0, 4 }, // 25: 3.57 periods round to 4
        { 10, 14.25f, 0, 10 },  // 72.5: 10.357 -> 10
    };
    for (const auto& c : cases)
    {
        const Data d = ring (0, c.w, c.h, c.r);
        const auto path = Painter::ringPath (d);
        const long double length = perimeter (c.w, c.h, c.r);
        EXPECT_NEAR (gfx::PathMeasure (path).length(), static_cast<double> (length), 0.01) << c.w << " x " << c.h;

        const auto dashes = Painter::fitDashes (path, d.dashOn, d.dashOff, 0.0f);
        EXPECT_EQ (dashes.periods, c.periods) << c.w << " x " << c.h;
        const long double period = length / c.periods;
        EXPECT_NEAR (dashes.on + dashes.off, static_cast<double> (period), 1e-3);
        EXPECT_NEAR (dashes.on / dashes.off, 4.0 / 3.0, 1e-5);
    }

    // No room for a period: drawn solid.
    EXPECT_EQ (Painter::fitDashes (Painter::ringPath (ring (1, 1, 1)), 4, 3, 0).periods, 0);
}

// Distance from q to the exact conic with weight w (dense samples).
long double toConic (gfx::Point q, gfx::Point p0, gfx::Point p1, gfx::Point p2, long double w)
{
    long double best = 1e30L;
    constexpr int n = 20000;
    for (int i = 0; i <= n; ++i)
    {
        const long double t = static_cast<long double> (i) / n, u = 1 - t;
        const long double b0 = u * u, b1 = 2 * u * t * w, b2 = t * t, d = b0 + b1 + b2;
        const long double x = (b0 * p0.x + b1 * p1.x + b2 * p2.x) / d, y = (b0 * p0.y + b1 * p1.y + b2 * p2.y) / d;
        best = std::min (best, std::hypot (q.x - x, q.y - y));
    }
    return best;
}

// The bracket's rounded corners are conics of weight 0.5; the polyline the
// renderer and the dash fitting work from stays within 0.25 px of them.
TEST (FocusRingBracket, ConicCornersFlattenWithinAQuarterPixel)
{
    Data d = ring (2, 40, 30, 12);
    d.x = 5, d.y = 4;
    const float o = d.offset, right = d.x + d.width + o;
    const gfx::Point top[3] = { { right - d.radius, d.y - o }, { right, d.y - o }, { right, d.y - o + d.radius } };

    // Each tolerance the layer uses: measuring, and drawing at pixel scales 1 and 2.
    for (const float tolerance : { 0.01f, 0.1f, 0.05f })
    {
        const auto lines = gfx::curves::flatten (Painter::ringPath (d), tolerance);
        ASSERT_EQ (lines.size(), 1u);
        long double worst = 0;
        for (const gfx::Point p : lines[0].points)
            if (p.x > right - d.radius && p.y < d.y - o + d.radius) // on the upper corner
                worst = std::max (worst, toConic (p, top[0], top[1], top[2], 0.5L));
        EXPECT_LE (worst, 0.25L) << "tolerance " << tolerance;
    }
}

TEST (FocusRingKinds, TwoLinesAndStraightLine)
{
    Data d = ring (3, 20, 10);
    const auto twoLines = Painter::ringPath (d);
    ASSERT_EQ (twoLines.countPoints(), 4);
    EXPECT_EQ (twoLines.points()[0].y, -3.0f);      // o above
    EXPECT_EQ (twoLines.points()[2].y, 10 + 3 + 2); // o + 2 below: 2 units further
    EXPECT_EQ (gfx::curves::flatten (twoLines, 0.1f).size(), 2u);

    d.kind = 9; // any other value: a straight line
    const auto line = Painter::ringPath (d);
    EXPECT_EQ (line.points()[1], (gfx::Point { 20, 10 }));
}

TEST (FocusRingData, EqualityFieldByField)
{
    const Data a = ring (0, 10, 10);
    Data b = a;
    EXPECT_TRUE (a == b);
    b.colour.b = 0.5f; // only the blue component
    EXPECT_FALSE (a == b);
    b = a;
    b.transform[2] = 1.0f;
    EXPECT_FALSE (a == b);
    b = a;
    b.parameterIndex = 3;
    EXPECT_FALSE (a == b);
}

TEST (FocusRingParent, UpdateRepaintsWhileARecordIsSet)
{
    QWKFocusRingParent parent;
    bool self = true, children = true;
    parent.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self || children);
    EXPECT_FALSE (parent.getWantsKeyboardFocus());

    parent.scaffold->takeDirty();
    EXPECT_FALSE (parent.update (false));
    EXPECT_TRUE (parent.update (true));
    EXPECT_TRUE (parent.scaffold->takeDirty());

    RingWidget w;
    parent.placeOver (w.focusRingData(), &w);
    EXPECT_TRUE (parent.changed);
    EXPECT_TRUE (parent.update (false));
    EXPECT_FALSE (parent.changed);
    EXPECT_TRUE (parent.update (false)); // every tick while focused

    parent.placeOver (nullptr, nullptr);
    EXPECT_TRUE (parent.update (false)); // once for the change
    EXPECT_FALSE (parent.update (false));
}

TEST (FocusRingParent, PlacedOverTheWidgetEightUnitsLarger)
{
    Component editor;
    editor.setBounds (0, 0, 300, 200);
    QWKFocusRingParent overlay;
    editor.addAndMakeVisible (overlay);
    Component panel;
    panel.setBounds (50, 40, 200, 100);
    editor.addAndMakeVisible (panel);
    RingWidget w;
    w.setBounds (10, 20, 30, 12);
    panel.addAndMakeVisible (w);

    overlay.placeOver (w.focusRingData(), &w);
    EXPECT_EQ (overlay.getBounds(), (Rectangle<int> (52, 52, 46, 28)));

    // The same record again: nothing moves.
    overlay.changed = false;
    overlay.setBounds (0, 0, 1, 1);
    overlay.placeOver (w.focusRingData(), &w);
    EXPECT_FALSE (overlay.changed);
    EXPECT_EQ (overlay.getBounds(), (Rectangle<int> (0, 0, 1, 1)));
}

// What the frame does with the record, and a focus change between two
// widgets whose records are equal field by field.
TEST (FocusRingParent, FrameCopiesNewRecordsAndClearsAGoneRing)
{
    QWKFocusRingParent overlay;
    RingWidget a (5), b (5);
    a.setFocusRingData (ring (0, 20, 10));
    b.setFocusRingData (ring (0, 20, 10));
    ASSERT_NE (a.focusRingData(), b.focusRingData());

    overlay.placeOver (a.focusRingData(), &a);
    overlay.scaffold->takeDirty();
    overlay.syncFromFrame (a.focusRingData());
    EXPECT_TRUE (overlay.ringPainter->ring == *a.focusRingData());
    EXPECT_TRUE (overlay.scaffold->takeDirty());

    overlay.changed = false;
    overlay.placeOver (b.focusRingData(), &b);
    EXPECT_TRUE (overlay.changed); // the pointer differs: the overlay moves
    overlay.syncFromFrame (b.focusRingData());
    EXPECT_FALSE (overlay.scaffold->takeDirty()); // but the painter's record stays

    // A record that was published with a tree other than the current one,
    // or focus on a widget without a ring: the default record.
    overlay.placeOver (nullptr, nullptr);
    overlay.syncFromFrame (b.focusRingData());
    EXPECT_FALSE (overlay.ringPainter->ring.enabled);
    EXPECT_EQ (overlay.ringPainter->ring.parameterIndex, -1);
    EXPECT_TRUE (overlay.scaffold->takeDirty());
}

TEST (FocusRingPainter, DrawsTheDashedRingOnlyWhenEnabled)
{
    Painter p;
    auto surface = gfx::Surface::makeRaster (gfx::ImageInfo::makeNative (60, 40));
    p.ring = ring (0, 20, 10);
    p.ring.enabled = false;
    p.paint (surface->canvas());
    EXPECT_EQ (p.dashPhase, 0.0f); // the phase only moves when a ring is drawn
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x)
            ASSERT_EQ (surface->pixel (x, y), 0u);

    p.ring.enabled = true;
    p.paint (surface->canvas());
    EXPECT_FLOAT_EQ (p.dashPhase, -1.0f / 90.0f);
    // The top edge lies at y = 8 - 3 = 5 with a 2-unit stroke (rows 4 and 5);
    // the first dash starts at the top-left corner (x = 5): red at 0.65 alpha.
    const std::uint32_t px = surface->pixel (6, 5);
    EXPECT_NEAR (static_cast<int> (px >> 24), 166, 1);
    EXPECT_EQ ((px >> 16) & 0xFF, px >> 24); // premultiplied pure red
    EXPECT_EQ (px & 0xFFFF, 0u);
    EXPECT_EQ (surface->pixel (6, 8), 0u); // inside the ring

    // Ninety frames bring the phase round (single precision, fmod keeps the sign).
    for (int i = 1; i < 90; ++i)
        p.paint (surface->canvas());
    EXPECT_GT (p.dashPhase, -1.0f);
    EXPECT_LE (p.dashPhase, 0.0f);
}

// The fault the immutable records mend: a widget rewrites its ring while the
// render thread reads it. Every record the reader sees must be one the
// writer published whole (here x, y, width and height are always equal).
TEST (FocusRingRecord, ReaderNeverSeesAHalfWrittenRecord)
{
    RingWidget w;
    constexpr int writes = 20000;
    std::atomic<bool> done { false };
    std::thread writer ([&] {
        for (int i = 1; i <= writes; ++i)
            w.editFocusRing ([i] (Data& d) {
                const float v = static_cast<float> (i);
                d.x = v, d.y = v, d.width = v, d.height = v;
            });
        done = true;
    });

    long torn = 0, reads = 0;
    while (! done.load() || reads == 0)
    {
        const Data copy = *w.focusRingData();
        torn += (copy.x != copy.y || copy.y != copy.width || copy.width != copy.height) ? 1 : 0;
        ++reads;
    }
    writer.join();
    EXPECT_EQ (torn, 0);
    EXPECT_EQ (w.focusRingData()->x, static_cast<float> (writes));
}

TEST (FocusRingRecord, UnchangedEditPublishesNothing)
{
    RingWidget w (12);
    EXPECT_EQ (w.focusRingData()->parameterIndex, 12);
    const auto before = w.focusRingData();
    w.editFocusRing ([] (Data& d) { d.dashOn = 4.0f; }); // already 4
    EXPECT_EQ (w.focusRingData(), before);
    w.editFocusRing ([] (Data& d) { d.enabled = true; });
    EXPECT_NE (w.focusRingData(), before);
    EXPECT_FALSE (before->enabled); // the old record is untouched
}

} // namespace
