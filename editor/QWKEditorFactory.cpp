#include "editor/QWKEditorFactory.h"

#include "editor/QWKAudioProcessorEditor.h"

namespace juce
{

AudioProcessorEditor* makeEditorOrNull (QWKAudioProcessor& processor,
                                        const QWKEditorProduct& (*editorProduct)()) noexcept
{
    // The host asks on its message thread: a window that cannot be built
    // leaves the host without one instead of ending it.
    try
    {
        return new QWKAudioProcessorEditor (processor, editorProduct());
    }
    catch (...)
    {
        return nullptr;
    }
}

} // namespace juce
