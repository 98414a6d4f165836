// The scroll bar's painter on a render thread while the message thread
// republishes the geometry and the hover flag: every record read must be
// whole (track, thumb position and length of one layout), and
// ThreadSanitizer checks that nothing else is shared unsynchronised.

#include "gui/framework/QWKScrollBar.h"
#include "platform/gfx/Surface.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace juce;

namespace
{
using Geometry = QWKScrollBar::Painter::Geometry;

// Every record written has this shape, so a torn read breaks it.
Geometry geometryFor (int i) { return { 100 + i, i, 2 * i + 1, 16 }; }
bool isWhole (const Geometry& g)
{
    const int i = g.thumbPos;
    return g.trackLength == 100 + i && g.thumbLength == 2 * i + 1 && g.doubleThickness == 16;
}
} // namespace

TEST (ScrollBarConcurrency, PainterReadsWholeGeometryRecords)
{
    // No Scaffold: it would bring the look-and-feel, and with it a
    // display connection this test does not need. The painter then reads
    // its record and draws nothing.
    QWKScrollBar::Painter painter (QWKScrollBar::vertical);
    auto surface = gfx::Surface::makeRaster (gfx::ImageInfo::makeNative (8, 400));
    ASSERT_NE (surface, nullptr);

    // Whole before the render thread starts: the record begins as zeros.
    painter.storeGeometry (geometryFor (0));
    std::atomic<bool> done { false };
    std::atomic<int> reads { 0 };
    int torn = 0; // render thread only until joined
    std::thread render ([&] {
        while (! done.load())
        {
            if (! isWhole (painter.loadGeometry())) ++torn;
            (void) painter.hover.load();
            painter.paint (surface->canvas());
            reads.fetch_add (1);
        }
    });
    while (reads.load() == 0)
        std::this_thread::yield();

    for (int i = 1; i <= 5000; ++i)
    {
        painter.storeGeometry (geometryFor (i % 250));
        painter.hover.store ((i % 2) != 0);
    }
    done.store (true);
    render.join();

    EXPECT_EQ (torn, 0);
    EXPECT_EQ (painter.loadGeometry(), geometryFor (5000 % 250));
}
