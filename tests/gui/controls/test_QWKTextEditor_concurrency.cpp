// The text field's painter on a render thread while the message thread
// edits: every edit publishes a new caret record and stores a new
// paragraph, and the painter must only ever see whole ones (a paragraph is
// never changed once handed over). ThreadSanitizer checks that nothing
// else is shared.

#include "gui/controls/QWKTextEditor.h"
#include "platform/gfx/Surface.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace juce;

TEST (TextEditorConcurrency, PainterDrawsWhileTheFieldIsEdited)
{
    QWKTextEditor field;
    field.inputMap = QWKInputMap (QWKInputMap::Platform::macOS);
    field.setBounds (0, 0, 160, 26);
    field.scaffold->bounds = { 0, 0, 160, 26 };
    field.scaffold->focusState = 1; // as the render thread's node copy says
    auto painter = field.getPainter();
    auto surface = gfx::Surface::makeRaster (gfx::ImageInfo::makeNative (160, 26));
    ASSERT_NE (surface, nullptr);

    std::atomic<bool> done { false };
    std::atomic<int> frames { 0 };
    std::thread render ([&] {
        while (! done.load())
        {
            painter->paint (surface->canvas());
            frames.fetch_add (1);
        }
    });
    while (frames.load() == 0)
        std::this_thread::yield();

    const String word = String::fromUTF8 ("w\xC3\xB6rd ");
    for (int i = 0; i < 300; ++i)
    {
        field.insertTextAtCaret (word);
        field.setTemporaryUnderlining ({ Range<int> (0, 2) });
        field.setHighlightedRegion ({ 1, 3 });
        field.moveCaretTo (field.getTotalNumChars(), false);
        if (i % 3 == 0) field.keyPressed (field.inputMap.keyPress (QWKInputMap::Key::backspace));
        field.update (false);
    }
    const int framesBefore = frames.load();
    done.store (true);
    render.join();

    EXPECT_GT (frames.load(), framesBefore - 1);
    EXPECT_EQ (field.getTotalNumChars(), 300 * 5 - 100);
}
