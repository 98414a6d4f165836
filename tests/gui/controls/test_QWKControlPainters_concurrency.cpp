// The painters of the choice, toggle, text-button and range controls on a
// render thread (as the GL compositor runs them) while the message thread
// changes everything they read: published records, hovered arrows, boxes,
// button contents and animation channels. Nothing may throw or tear, and
// ThreadSanitizer checks that all of it crosses threads through the
// painters' hand-overs.

#include "gui/controls/QWKIndexedControl.h"
#include "gui/controls/QWKRangeControl.h"
#include "gui/controls/QWKSlider.h"
#include "gui/controls/QWKTextButton.h"
#include "gui/controls/QWKToggle.h"
#include "platform/gfx/Surface.h"
#include "products/0066/params/MRV0066Parameters.h"

#include <gtest/gtest.h>

#include <atomic>
#include <exception>
#include <memory>
#include <thread>
#include <vector>

using namespace juce;

// GCC 12's std::atomic<std::shared_ptr> (the button's content) guards its
// pointer with a lock bit that load() releases with a relaxed store, which
// the sanitizer cannot order (harmless on x86-64): races inside that class
// are left out, as in the sketch control's test.
extern "C" const char* __tsan_default_suppressions() { return "race:std::_Sp_atomic\n"; }

namespace
{

// Row numbers in the parameter table. The toggle's row has to carry choiceRects, since its
// geometry is built from them, and the range control's row supplies handleSize and contentRect.
constexpr unsigned softClipMode = 16, readout = 18, applyButton = 6, mix = 10;

std::shared_ptr<QWKTextButton::ButtonData> textContent (const std::string& text)
{
    auto data = std::make_shared<QWKTextButton::ButtonData>();
    data->text = std::make_unique<QWKTextData>();
    data->text->appendRun (0, text, QWKTextStyle (0, 0xff202020u, 1, 0xff111111u, 0, 14.0f));
    return data;
}

std::shared_ptr<QWKTextButton::ButtonData> drawingContent()
{
    auto data = std::make_shared<QWKTextButton::ButtonData>();
    data->drawing = std::make_unique<QWDrawingItemList>();
    QWDrawingItem square;
    square.path.addRect (gfx::Rect::fromXYWH (0.0f, 0.0f, 8.0f, 8.0f));
    square.fillColour = 0xff336699u;
    square.bounds = { 0.0f, 0.0f, 8.0f, 8.0f };
    data->drawing->items.push_back (square);
    return data;
}

// The layout runs here, before the content is handed to the button's painter, so the render thread
// receives a paragraph already broken at 60, the width of the button's scaffold.
std::shared_ptr<QWKTextButton::ButtonData> paragraphContent()
{
    auto data = std::make_shared<QWKTextButton::ButtonData>();
    data->paragraph = std::make_unique<QWKParagraph>();
    data->paragraph->reset (true);
    data->paragraph->addText ("Paragraph", QWKTextStyle (0, 0xff202020u, 1, 0xff111111u, 0, 12.0f));
    data->paragraph->layout (60.0f);
    return data;
}

} // namespace

TEST (ControlPaintersConcurrency, RenderThreadPaintsWhileTheMessageThreadChangesWhatTheyRead)
{
    const auto& table = MRV0066::parameterTable();

    auto menuPainter = std::make_shared<QWKIndexedControl::ControlPainter> (table.descriptor (readout), 0.0f);
    auto pushPainter = std::make_shared<QWKIndexedControl::ControlPainter> (table.descriptor (applyButton), 0.0f);

    const auto& modeRow = table.descriptor (softClipMode);
    QWKToggle::Geometry toggleGeometry;
    toggleGeometry.descriptor = &modeRow;
    toggleGeometry.drawings = true;
    // Choice rectangles share the coordinates of the row's bounds, while the painter draws from
    // its own origin, so the bounds' corner is subtracted. A choice at x 110 in a row at x 100
    // ends up at 10.
    for (const auto& r : modeRow.choiceRects)
        toggleGeometry.rects.push_back ({ r.x - modeRow.bounds.x, r.y - modeRow.bounds.y, r.width, r.height });
    auto togglePainter = std::make_shared<QWKToggle::ControlPainter> (modeRow, 0.0f, toggleGeometry);

    // The painter keeps a plain pointer to this local, so it must outlive the render thread. It
    // does because the thread is joined before the test returns.
    QWKSkiaComponent::Scaffold buttonScaffold;
    buttonScaffold.bounds = { 0, 0, 60, 24 };
    auto buttonPainter = std::make_shared<QWKTextButton::Painter>();
    buttonPainter->scaffold = &buttonScaffold;
    // The loop picks entry i % 4, so i = 1 stores the drawing, 2 the paragraph, 3 the null pointer
    // and 4 the text. This vector keeps a reference to each content, so replacing one never
    // destroys it under a running paint.
    const std::vector<std::shared_ptr<QWKTextButton::ButtonData>> contents { textContent ("On"), drawingContent(),
                                                                             paragraphContent(), nullptr };

    const auto& mixRow = table.descriptor (mix);
    QWKSlider::Geometry handleGeometry;
    handleGeometry.descriptor = &mixRow;
    handleGeometry.handleMode = 1;
    handleGeometry.boxLength = (float) mixRow.handleSize;
    handleGeometry.valueRect = gfx::Rect::fromXYWH (mixRow.contentRect.x, mixRow.contentRect.y,
                                                    mixRow.contentRect.width, mixRow.contentRect.height);
    handleGeometry.handleGap = 11.0f;
    auto handlePainter = std::make_shared<QWKSlider::ControlPainter> (mixRow, 0.0f, handleGeometry);
    // The handle painter is painted by itself and also given to the range painter, so both entries
    // in the list below depend on the same published handle record and box.
    auto rangePainter = std::make_shared<QWKRangeControl::Painter> (handlePainter);

    std::vector<QWKSkiaComponent::PainterBase*> painters { menuPainter.get(),   pushPainter.get(),
                                                           togglePainter.get(), buttonPainter.get(),
                                                           handlePainter.get(), rangePainter.get() };
    auto surface = gfx::Surface::makeRaster (gfx::ImageInfo::makeNative (400, 130));
    ASSERT_NE (surface, nullptr);

    std::atomic<bool> done { false };
    std::atomic<int> frames { 0 };
    // Written by the render thread and read only after join(), which orders the two, so it needs
    // no lock. An exception leaving the thread function would end the whole process, hence the
    // catch.
    std::exception_ptr failure;
    std::thread render ([&] {
        try
        {
            const auto frame = [&] {
                for (auto* p : painters)
                {
                    surface->canvas()->clear (0);
                    p->paint (surface->canvas());
                }
                // Counted once all six painters are through, so a count above zero means that each
                // of them has painted.
                ++frames;
            };
            while (! done.load())
                frame();
            frame(); // the last records
        }
        catch (...)
        {
            failure = std::current_exception();
        }
    });

    while (frames.load() == 0)
        std::this_thread::yield();

    for (int i = 1; i <= 2000; ++i)
    {
        // The scheme changes every hundred rounds: 0 up to i = 99, then 1 from 100 to 199. The
        // value runs through thirteen steps from 0 to 1, both ends included.
        const int scheme = (i / 100) % 2;
        const float value = (float) (i % 13) / 12.0f;

        for (auto* p : { menuPainter.get(), pushPainter.get() })
        {
            auto& d = p->editPending();
            d.value = value;
            d.colourScheme = scheme;
            d.hover = (i % 2) != 0;
            p->publish();
            // The hovered arrow is stored apart from the record, after publish(), so a frame may
            // pair a new record with the previous arrow. The painter has to cope with each such
            // pairing.
            p->hoveredArrow.store (i % 3);
            p->channel (QWKIndexedControl::arrowChannel).start();
            if (i % 7 == 0) p->channel (QWKIndexedControl::flashChannel).start();
        }

        auto& t = togglePainter->editPending();
        // Four evenly spaced values, 0, 1/3, 2/3 and 1. The box below moves in step with them but
        // is a separate hand-over, so the two need not match within a frame.
        t.value = (float) (i % 4) / 3.0f;
        t.colourScheme = scheme;
        t.coveredByModal = (i % 50) == 0;
        togglePainter->publish();
        togglePainter->box.store ({ (float) (i % 4), 4.0f * (float) (i % 4), 40.0f, 18.0f });
        togglePainter->channel (0).start();

        buttonPainter->storeContent (contents[(std::size_t) i % contents.size()]);
        auto& b = buttonPainter->editPending();
        b.on = (i % 2) == 0;
        b.style = i % 4;
        b.shadow = (i % 3) == 0;
        b.pulseDepth = 0.1f;
        buttonPainter->publish();
        if (i % 5 == 0) buttonPainter->channel (QWKTextButton::Painter::flashChannel).start();
        if (i % 11 == 0) buttonPainter->channel (QWKTextButton::Painter::blinkChannel).start();

        auto& h = handlePainter->editPending();
        h.colourScheme = scheme;
        h.value = value;
        handlePainter->publish();
        handlePainter->box.store ({ 20.0f + (float) (i % 200), -10.0f, 42.0f, 20.0f });
        // This painter takes a complete record by value instead of an edited pending one. The two
        // ends move at different rates and sometimes cross: at i = 299 upperX is 139 and lowerX is
        // 91, so the band's left edge lies right of its right edge.
        QWKRangeControl::Painter::Data range;
        range.upperX = 40.0f + (float) (i % 100);
        range.upperY = 8.0f;
        range.lowerX = 240.0f - (float) (i % 150);
        range.lowerY = 40.0f;
        range.bandLeft = range.upperX;
        range.bandRight = range.lowerX;
        range.bandTop = 18.5f;
        range.bandBottom = 29.5f;
        range.colour = 0xff3388ccu;
        rangePainter->publish (range);
    }
    // Read before done is set. The render thread always paints one more frame after seeing done,
    // so the count must grow even if it was never scheduled during the loop.
    const int framesBefore = frames.load();
    done.store (true);
    render.join();

    // Rethrown on the test's own thread, where the test framework can report it, and ahead of the
    // count check, which would only hide the cause.
    if (failure != nullptr) std::rethrow_exception (failure);
    EXPECT_GT (frames.load(), framesBefore);
}
