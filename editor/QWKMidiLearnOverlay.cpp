/*
 * Switches MIDI learn on and off across the editor and paints the frame that marks it. A toggle
 * flips the editor's flag, copies it to the processor, then passes it to the button's blink, the
 * controls and the sketch host before the overlay is added to or taken from the root. The frame's
 * painter takes its size from shared render data, not from the component.
 */
#include "editor/QWKMidiLearnOverlay.h"

#include "gui/controls/QWKPainterAnimation.h"
#include "gui/controls/QWKTextButton.h"
#include "platform/gfx/MaskFilter.h"
#include "platform/gfx/Paint.h"

namespace juce
{

QWKAudioProcessorEditor::MidiLearnOverlay::Painter::Painter (std::weak_ptr<QWKSkiaComponent::Scaffold> data)
    : renderData (std::move (data))
{}

void QWKAudioProcessorEditor::MidiLearnOverlay::Painter::paint (gfx::Canvas* canvas)
{
    // Locking holds the render data for the whole paint; once it has expired, nothing is drawn.
    const auto data = renderData.lock();
    if (canvas == nullptr || data == nullptr) return;
    gfx::Paint paint (gfx::Color4f { 1.0f, 20.0f / 255.0f, 147.0f / 255.0f, 1.0f });
    paint.setAntiAlias (true);
    paint.setStyle (gfx::Paint::Style::stroke);
    paint.setStrokeWidth (strokeWidth);
    paint.setMaskFilter (gfx::MaskFilter::makeBlur (gfx::BlurStyle::normal, gfx::blurRadiusToSigma (blurRadius), true));
    canvas->drawRect (gfx::Rect::fromWH ((float) data->bounds.width, (float) data->bounds.height), paint);
}

QWKAudioProcessorEditor::MidiLearnOverlay::MidiLearnOverlay()
    : painter (std::make_shared<Painter> (std::weak_ptr<QWKSkiaComponent::Scaffold> (scaffold)))
{
    setPainter (painter);
    setInterceptsMouseClicks (false, false);
    setWantsKeyboardFocus (false);
}

QWKAudioProcessorEditor::MidiLearnOverlay::~MidiLearnOverlay()
{
    // The base lets go of the painter before the overlay drops its own reference.
    setPainter (nullptr);
    painter.reset();
}

void QWKAudioProcessorEditor::showMidiLearnOverlay()
{
    // The flag flips first because applyMidiLearnState takes no argument and reads it, as does
    // controlIgnoresFocusClick.
    midiLearnActive = ! midiLearnActive;
    processor.midiLearnActive.store (midiLearnActive);
    applyMidiLearnState();
}

void QWKAudioProcessorEditor::applyMidiLearnState()
{
    // The MIDI Learn button blinks while learning; it is part of both
    // products' banner toolbar, so a table without it is refused.
    auto& channel =
        bannerToolbar->button (QWTaskButtonId::midiLearn).getPainter()->channel (QWKTextButton::Painter::blinkChannel);
    if (midiLearnActive)
    {
        // Cleared before the start, since the last switch-off left it set.
        channel.finishNow.store (false);
        channel.start();
    }
    else
        channel.finishNow.store (true);

    // Every index below parameterCount must already have a control, as the slots are dereferenced
    // directly.
    for (unsigned i = 0; i < parameterCount; ++i)
    {
        auto& control = *controls[i];
        control.midiLearnActive = midiLearnActive;
        // Depends on the flag set above: while learning, the control at hqModeParameter takes no
        // focus from a click, whatever the key entry preference.
        control.setMouseClickGrabsKeyboardFocus (! controlIgnoresFocusClick (i));
        control.updateMouseCursor();
    }
    sketchHost.setMidiLearnActive (midiLearnActive);

    if (midiLearnActive && midiLearnOverlay == nullptr)
    {
        auto overlay = std::make_shared<MidiLearnOverlay>();
        midiLearnOverlay = overlay;
        overlay->setBounds (0, 0, root.getWidth(), root.getHeight());
        // addChildComponent leaves visibility alone, so it is set here.
        overlay->setVisible (true);
        // Last child: above every layer, the modal viewer included.
        root.addChildComponent (*overlay);
    }
    else if (midiLearnOverlay != nullptr)
    {
        if (midiLearnOverlay->getParentComponent() == &root) root.removeChildComponent (midiLearnOverlay.get());
        midiLearnOverlay.reset();
    }
}

} // namespace juce
