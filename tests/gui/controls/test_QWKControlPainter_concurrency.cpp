// A control painter on a render thread while the message thread changes
// what it draws: the published record (value, hover, inactive amount), the
// animation channels, and geometry shared as one 16-byte unit (a selection
// box, as a toggle's painter reads it). The painter must always see a whole
// rectangle and a whole record; ThreadSanitizer checks that nothing is
// shared without synchronisation.

#include "gui/controls/QWKControl.h"
#include "gui/controls/QWKSharedRect.h"
#include "platform/gfx/Surface.h"
#include "products/0066/params/MRV0066Parameters.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace juce;

namespace
{

// Every rectangle the writer stores has this shape, so a torn read (fields
// of two different rectangles) breaks it.
QWKRect16 rectFor (int i) { return { (float) i, 2.0f * (float) i, 3.0f * (float) i + 1.0f, 4.0f * (float) i + 2.0f }; }
bool isWhole (QWKRect16 r)
{
    const float i = r.x;
    return r.y == 2.0f * i && r.width == 3.0f * i + 1.0f && r.height == 4.0f * i + 2.0f;
}

struct BoxPainter : QWKControl::Painter
{
    BoxPainter (const ParameterDescriptor& rowIn, const QWKSharedRect& boxIn) : Painter (7, rowIn, 0.0f), box (boxIn) {}

    void paintControl (gfx::Canvas* canvas, const Data& data) override
    {
        const auto r = box.load();
        if (! isWhole (r)) ++tornReads;
        if (data.hover != (data.value > 0.5f)) ++mixedRecords; // written together
        gfx::Paint paint (0xff3388ffu);
        canvas->drawRect ({ r.x, r.y, r.x + r.width, r.y + r.height }, paint);
        ++paints;
    }

    const QWKSharedRect& box;
    std::atomic<int> paints { 0 };
    int tornReads = 0, mixedRecords = 0; // render thread only
};

} // namespace

TEST (ControlPainterConcurrency, RenderThreadSeesWholeRecordsAndRectangles)
{
    const auto& row = MRV0066::parameterTable().descriptor (3);
    QWKSharedRect box (rectFor (0));
    auto painter = std::make_shared<BoxPainter> (row, box);
    auto surface = gfx::Surface::makeRaster (gfx::ImageInfo::makeNative (40, 40));
    ASSERT_NE (surface, nullptr);

    std::atomic<bool> done { false };
    std::thread render ([&] {
        while (! done.load())
            painter->paint (surface->canvas());
        painter->paint (surface->canvas()); // the last record
    });

    // Let the render thread paint at least once before the writes begin.
    while (painter->paints.load() == 0)
        std::this_thread::yield();

    for (int i = 1; i <= 3000; ++i)
    {
        box.store (rectFor (i));
        auto& d = painter->editPending();
        d.value = (i % 2) ? 1.0f : 0.0f;
        d.hover = (i % 2) != 0;
        d.inactiveAmount = (float) (i % 3) * 0.5f;
        painter->publish();
        painter->channel ((std::size_t) (i % 7)).start();
        painter->channel (5).takeNotify();
    }
    const int paintsBefore = painter->paints.load();
    done.store (true);
    render.join();

    EXPECT_GT (painter->paints.load(), paintsBefore);
    EXPECT_EQ (painter->tornReads, 0);
    EXPECT_EQ (painter->mixedRecords, 0);
    EXPECT_EQ (box.load(), rectFor (3000));
    EXPECT_FALSE (box.store (rectFor (3000))); // unchanged: nothing written
}
