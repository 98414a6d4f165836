#pragma once

// The layer shown above the whole editor while MIDI learn is on: a glowing
// pink frame along the window's edges. It takes no click and no keyboard
// focus, so the controls below stay usable while the user picks the
// parameter to learn.

#include "editor/QWKAudioProcessorEditor.h"
#include "gui/framework/QWKSkiaComponent.h"

#include <memory>

namespace juce
{

class QWKAudioProcessorEditor::MidiLearnOverlay : public QWKSkiaComponent
{
public:
    // Draws the frame at the overlay's current size (the render data the
    // render thread copied into the scaffold).
    class Painter : public QWKSkiaComponent::PainterBase
    {
    public:
        // The frame: a 4-unit stroke centred on the edges (half of it falls
        // outside the layer), #FF1493, blurred with the sigma of a blur
        // radius of 10 in the canvas's own units.
        static constexpr float strokeWidth = 4.0f;
        static constexpr float blurRadius = 10.0f;

        // Weak: the render data holds the painter, and a strong pointer
        // back would keep both alive after the overlay is gone.
        explicit Painter (std::weak_ptr<QWKSkiaComponent::Scaffold> renderData);
        void paint (gfx::Canvas* canvas) override;

    private:
        const std::weak_ptr<QWKSkiaComponent::Scaffold> renderData;
    };

    // Made with its painter installed.
    MidiLearnOverlay();
    ~MidiLearnOverlay() override;

    std::shared_ptr<Painter> getPainter() const { return painter; }

private:
    std::shared_ptr<Painter> painter;
};

} // namespace juce
