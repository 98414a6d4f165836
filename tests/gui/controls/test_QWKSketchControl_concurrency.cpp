// A sketch control's painter on a render thread while the message thread
// moves the handle, hides and shows it, and replaces the sketch's draw
// callback. The painter must only ever see whole rectangles, and a callback
// must stay alive for the whole of a call even when it is replaced during
// it; ThreadSanitizer checks that nothing is shared without
// synchronisation.

#include "gui/controls/QWKSketchControl.h"
#include "platform/gfx/Surface.h"
#include "products/0066/params/MRV0066Parameters.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <thread>

using namespace juce;

// GCC 12's std::atomic<std::shared_ptr> guards its pointer with a lock bit
// that load() releases with a relaxed store, so the sanitizer cannot order a
// load's read of the pointer before the next store's write (harmless on
// x86-64, where every store releases). Races inside that class are left
// out; the callbacks it hands over stay checked.
extern "C" const char* __tsan_default_suppressions() { return "race:std::_Sp_atomic\n"; }

namespace
{

QWKRect16 rectFor (int i) { return { (float) i, 2.0f * (float) i, 3.0f * (float) i + 1.0f, 4.0f * (float) i + 2.0f }; }
bool isWhole (QWKRect16 r)
{
    const float i = r.x;
    return r.y == 2.0f * i && r.width == 3.0f * i + 1.0f && r.height == 4.0f * i + 2.0f;
}

} // namespace

TEST (SketchControlConcurrency, HandleAndDrawCallbackCrossToTheRenderThreadWhole)
{
    const auto& row = MRV0066::parameterTable().descriptor (30);
    auto painter = std::make_shared<QWKSketchControl::ControlPainter> (row, 0.0f);
    auto surface = gfx::Surface::makeRaster (gfx::ImageInfo::makeNative (64, 64));
    ASSERT_NE (surface, nullptr);

    std::atomic<int> calls { 0 };
    int tornDrawRects = 0, tornHitRects = 0; // render thread only
    // Each callback owns a state that dies with it: a callback still called
    // after its replacement freed it would read freed memory (and the
    // sanitizers would say so).
    const auto install = [&] (int generation) {
        auto state = std::make_shared<int> (generation);
        painter->setDrawCallback ([&, state] (gfx::Canvas*, QWKSketchControl::ControlPainter* p) {
            if (*state < 0) std::abort();
            if (! isWhole (p->drawRect.load())) ++tornDrawRects;
            if (! isWhole (p->hitRect.load())) ++tornHitRects;
            calls.fetch_add (1);
        });
    };
    install (0);
    painter->drawRect.store (rectFor (0));
    painter->hitRect.store (rectFor (0));

    std::atomic<bool> done { false };
    std::thread render ([&] {
        while (! done.load())
            painter->paint (surface->canvas());
    });
    while (calls.load() == 0)
        std::this_thread::yield();

    for (int i = 1; i <= 3000; ++i)
    {
        painter->drawRect.store (rectFor (i));
        painter->hitRect.store (rectFor (i));
        painter->angle.store ((float) (i % 7) * 0.1f);
        painter->cornerRadius.store ((float) (i % 5));
        if (i % 10 == 0) install (i);
        if (i % 97 == 0) painter->hidden.store (! painter->hidden.load());
    }
    painter->hidden.store (false);
    const int before = calls.load();
    while (calls.load() == before)
        std::this_thread::yield();
    done.store (true);
    render.join();

    EXPECT_EQ (tornDrawRects, 0);
    EXPECT_EQ (tornHitRects, 0);
    painter->setDrawCallback ({});
    EXPECT_EQ (painter->getDrawCallback(), nullptr);
}
