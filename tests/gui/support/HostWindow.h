#pragma once

// A plug-in's editor shown as hosts show one: the content of a window of
// the host's (the hosting tests, the hosted editor benchmarks). Closing
// hides the window, takes the editor out of it and deletes the editor, in
// that order.

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace gui_test
{

class HostWindow
{
public:
    explicit HostWindow (juce::AudioPluginInstance& instance) : editor (instance.createEditorIfNeeded())
    {
        if (editor == nullptr) return;
        window.setUsingNativeTitleBar (true);
        window.setContentNonOwned (editor.get(), true);
        window.setVisible (true);
    }

    ~HostWindow() { close(); }

    HostWindow (const HostWindow&) = delete;
    HostWindow& operator= (const HostWindow&) = delete;

    void close()
    {
        window.setVisible (false);
        window.clearContentComponent();
        editor.reset();
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor;
    juce::DocumentWindow window { "host", juce::Colours::black, 0, true };
};

} // namespace gui_test
