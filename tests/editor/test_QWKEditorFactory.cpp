// The factory the plug-ins install as the processor's createEditor: a window
// that cannot be built leaves the host without one, never with an exception,
// and does not keep the processor from opening the next one.

#include "tests/editor/EditorRig.h"

#include "editor/QWKEditorFactory.h"
#include "products/0066/editor/MRV0066Editor.h"
#include "products/0066/plugin/MRV0066Product.h"
#include "products/0067/editor/MRV0067Editor.h"
#include "products/0067/plugin/MRV0067Product.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

using namespace juce;

namespace
{

const QWKEditorProduct& recordThatFails() { throw std::runtime_error ("the record cannot be built"); }

// The compressor's table with a control kind no widget takes: the editor's
// constructor refuses it after it has begun building the window.
const QWKProduct& compressorWithUnknownControl()
{
    static const editor_test::ChangedProduct changed (MRV0066::product(),
                                                      [] (auto& rows) { rows[5].widgetKind = WidgetKind (99); });
    return changed.product();
}

struct FactoryCase
{
    const char* what;
    const QWKProduct& (*product)();
    AudioProcessorEditor* (*installed) (QWKAudioProcessor&);
    const QWKEditorProduct& (*editorProduct)();
};

} // namespace

TEST (EditorFactory, ABuiltEditorShowsItsProcessorAndAFailedOneIsNullAndLeavesTheProcessorFree)
{
    const FactoryCase cases[] = {
        { "compressor", &MRV0066::product, &editorFactoryFor<&MRV0066::editorProduct>, &MRV0066::editorProduct },
        { "soft clipper", &MRV0067::product, &editorFactoryFor<&MRV0067::editorProduct>, &MRV0067::editorProduct },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        editor_test::Folders folders;
        QWKAudioProcessor processor (c.product());

        // The record fails before any window exists.
        EXPECT_EQ (makeEditorOrNull (processor, &recordThatFails), nullptr);

        std::unique_ptr<AudioProcessorEditor> editor (c.installed (processor));
        ASSERT_NE (editor, nullptr);
        auto* ours = dynamic_cast<QWKAudioProcessorEditor*> (editor.get());
        ASSERT_NE (ours, nullptr);
        EXPECT_EQ (&ours->getProcessor(), &processor);
        EXPECT_EQ (&ours->getProduct(), &c.editorProduct());
        editor.reset();
        EXPECT_FALSE (processor.editorQueue.isConsumerSeen());
    }
}

TEST (EditorFactory, AConstructorThatThrowsHalfwayGivesNullAndLeavesTheProcessorFree)
{
    editor_test::Folders folders;
    QWKAudioProcessor refused (compressorWithUnknownControl());
    EXPECT_EQ (makeEditorOrNull (refused, &MRV0066::editorProduct), nullptr);
    EXPECT_FALSE (refused.editorQueue.isConsumerSeen());
}
