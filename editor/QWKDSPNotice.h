#pragma once

// The notice shown above the editor while the processor runs without its
// DSP (at a host sample rate the DSP cannot run, or after building it
// failed): the plug-in then passes audio through untouched, and the notice
// says so and why. In the style of the frame renderer's notice (a dark grey
// rounded box, light centred text), but small and centred over the window,
// so that the controls around it stay visible. It takes no click and no
// keyboard focus.

#include "editor/QWKAudioProcessorEditor.h"
#include "gui/framework/QWKParagraph.h"
#include "gui/framework/QWKSkiaComponent.h"

#include <atomic>
#include <memory>
#include <string>

namespace juce
{

class QWKAudioProcessorEditor::DSPNotice : public QWKSkiaComponent
{
public:
    static constexpr int maxWidth = 420;
    static constexpr int height = 72;
    static constexpr std::uint32_t boxColour = 0xff3c3f44;
    static constexpr std::uint32_t textColour = 0xffe8eaed;
    static constexpr float textSize = 15.0f;

    class Painter : public QWKSkiaComponent::PainterBase
    {
    public:
        // Weak: the render data holds the painter.
        explicit Painter (std::weak_ptr<QWKSkiaComponent::Scaffold> renderData);
        // Stores the laid-out text (atomically) and empties the argument.
        void setParagraph (std::shared_ptr<QWKParagraph>&& p);
        // The box at the notice's size, the text centred in it.
        void paint (gfx::Canvas* canvas) override;

    private:
        const std::weak_ptr<QWKSkiaComponent::Scaffold> renderData;
        std::atomic<std::shared_ptr<QWKParagraph>> paragraph;
    };

    DSPNotice();
    ~DSPNotice() override;

    // What the notice says for the processor's state and host rate (empty
    // while the DSP runs).
    static std::string textFor (QWKAudioProcessor::DSPState state, double sampleRate);

    // Lays the text out at the notice's width (less its margins) and hands
    // it to the painter. Message thread.
    void setText (const std::string& text);
    const std::string& getText() const noexcept { return text; }

    std::shared_ptr<Painter> getPainter() const { return painter; }

private:
    std::shared_ptr<Painter> painter;
    std::string text;
};

} // namespace juce
