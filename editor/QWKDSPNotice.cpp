/*
 * Shows a notice over the editor while the processor's DSP state is anything but running, and
 * takes it away once the DSP runs again. applyDSPState reads the state and rate, turns them into a
 * sentence with textFor, and creates, places or drops the notice. setText lays that sentence out
 * as a paragraph and hands it to the Painter, which draws it on a rounded box. Bounds must be set
 * before the text, because the line width comes from the component's width.
 */
#include "editor/QWKDSPNotice.h"

#include "gui/framework/QWKTextStyle.h"
#include "gui/framework/QWKTypefaces.h"

#include <algorithm>
#include <sstream>

namespace juce
{

namespace
{

// Used both for the wrap width in setText and for the inset in paint; the two must agree or lines
// would not fit the box.
constexpr float marginX = 12.0f, marginY = 8.0f;

// 1234.5678, 7999, 768001: as many digits as the rate has, up to ten.
std::string rateText (double rate)
{
    std::ostringstream out;
    // The stream's default of six significant digits would turn 1234.5678 into 1234.57.
    out.precision (10);
    out << rate;
    return out.str();
}

} // namespace

QWKAudioProcessorEditor::DSPNotice::Painter::Painter (std::weak_ptr<QWKSkiaComponent::Scaffold> data)
    : renderData (std::move (data))
{}

void QWKAudioProcessorEditor::DSPNotice::Painter::setParagraph (std::shared_ptr<QWKParagraph>&& p)
{
    paragraph.store (std::move (p));
    p.reset();
}

void QWKAudioProcessorEditor::DSPNotice::Painter::paint (gfx::Canvas* canvas)
{
    // The painter holds the scaffold only weakly, so once the component's data is gone it draws
    // nothing.
    const auto data = renderData.lock();
    if (canvas == nullptr || data == nullptr) return;
    const auto box = gfx::Rect::fromWH ((float) data->bounds.width, (float) data->bounds.height);
    gfx::Paint fill (boxColour);
    fill.setAntiAlias (true);
    canvas->drawRRect (gfx::RRect::makeRectXY (box, 6.0f, 6.0f), fill);
    // The local shared pointer keeps this paragraph alive through the draw even if setParagraph
    // replaces it meanwhile.
    if (const auto p = paragraph.load(); p != nullptr && ! p->isEmpty && p->isLaidOut)
        p->drawInRect (canvas, 1, 1, box.inset (marginX, marginY));
}

QWKAudioProcessorEditor::DSPNotice::DSPNotice()
    : painter (std::make_shared<Painter> (std::weak_ptr<QWKSkiaComponent::Scaffold> (scaffold)))
{
    setPainter (painter);
    setInterceptsMouseClicks (false, false);
    setWantsKeyboardFocus (false);
}

QWKAudioProcessorEditor::DSPNotice::~DSPNotice()
{
    setPainter (nullptr);
    painter.reset();
}

std::string QWKAudioProcessorEditor::DSPNotice::textFor (QWKAudioProcessor::DSPState state, double sampleRate)
{
    switch (state)
    {
        case QWKAudioProcessor::DSPState::unsupportedRate:
            return "Bypassed: the sample rate of " + rateText (sampleRate) + " Hz is outside the "
                   + rateText (MRVPublicDSP::kMinSampleRate) + " to " + rateText (MRVPublicDSP::kMaxSampleRate)
                   + " Hz this plug-in runs at.";
        case QWKAudioProcessor::DSPState::buildFailed:
            return "Bypassed: the processing could not be started (not enough memory).";
        case QWKAudioProcessor::DSPState::running: break;
    }
    // Running has no message: the result is empty.
    return {};
}

void QWKAudioProcessorEditor::DSPNotice::setText (const std::string& newText)
{
    text = newText;
    auto p = std::make_shared<QWKParagraph>();
    p->reset (false);
    p->alignment = 1;
    p->addText (text, QWKTextStyle (QWKTextRegular, textColour, 1, textColour, 0, textSize));
    // A 400 wide notice wraps at 376; the floor of 1 keeps the width positive before bounds are
    // set.
    p->layout (std::max (1.0f, (float) getWidth() - 2.0f * marginX));
    painter->setParagraph (std::move (p));
    scaffold->markDirty();
}

void QWKAudioProcessorEditor::applyDSPState()
{
    const auto state = processor.dspState.load();
    const double rate = processor.dspStateRate.load();
    if (state == QWKAudioProcessor::DSPState::running)
    {
        if (dspNotice != nullptr)
        {
            if (dspNotice->getParentComponent() == &root) root.removeChildComponent (dspNotice.get());
            dspNotice.reset();
        }
        return;
    }

    const std::string text = DSPNotice::textFor (state, rate);
    if (dspNotice == nullptr)
    {
        dspNotice = std::make_shared<DSPNotice>();
        dspNotice->setVisible (true);
        // Above every layer; the MIDI-learn frame, when it comes later,
        // goes above it.
        root.addChildComponent (*dspNotice);
    }
    // Centred over the window, also once the advanced pane opens or closes.
    const int width = std::min (DSPNotice::maxWidth, root.getWidth() - 16);
    // A root 300 wide gives at most 284, which leaves 8 on each side.
    const Rectangle<int> bounds ((root.getWidth() - width) / 2, (root.getHeight() - DSPNotice::height) / 2, width,
                                 DSPNotice::height);
    // An unchanged notice ends here, so a paragraph isn't rebuilt on every tick.
    if (bounds == dspNotice->getBounds() && text == dspNotice->getText()) return;
    dspNotice->setBounds (bounds);
    dspNotice->setText (text);
}

} // namespace juce
