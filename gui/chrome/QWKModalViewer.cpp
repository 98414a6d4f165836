/*
 * Shows one content component at a time over the editor area and leaves the decision to close to
 * the listeners of closeSignal. showContent() clears an earlier content, adds the new one and then
 * the close button above it, and takes the keyboard focus last. hideModal() undoes this through
 * clearContent(), which detaches the content at once but hands its release to handleAsyncUpdate().
 */
#include "gui/chrome/QWKModalViewer.h"

#include "gui/chrome/QWKToolbars.h"
#include "gui/framework/QWKColorPalette.h"
#include "gui/framework/QWKTextStyle.h"

#include <cmath>

namespace juce
{

namespace
{
constexpr int closeButtonSize = 28;
constexpr int closeButtonTop = 4;
constexpr int closeButtonFromRight = 32;
} // namespace

bool QWKModalViewer::ModalSettings::operator== (const ModalSettings& other) const
{
    // Equal sizes are needed before the loop, which tests only a against its end while b moves in
    // step.
    if (closable != other.closable || settings.size() != other.settings.size()) return false;
    for (auto a = settings.begin(), b = other.settings.begin(); a != settings.end(); ++a, ++b)
        if (a->first != b->first || a->second != b->second) return false;
    return true;
}

std::uint8_t QWKModalViewer::Painter::alphaByte (float fade)
{
    // The negated comparison also sends NaN to 0, because every ordered comparison with NaN is
    // false.
    if (! (fade > 0.0f)) return 0;
    if (fade >= 1.0f) return 255;
    // The shown fade of 0.925 gives 235.875 and so 236; 0.5 gives 127.5, a tie that goes to the
    // even 128.
    return (std::uint8_t) std::nearbyint (fade * 255.0f);
}

void QWKModalViewer::Painter::paint (gfx::Canvas* canvas)
{
    const std::uint32_t c = scaffold != nullptr ? scaffold->getColour (accentDarkColourId) : 0u;
    // Keeps the colour's RGB and replaces its alpha: 0xFF203040 at fade 0.5 becomes 0x80203040.
    const std::uint32_t dim = (c & 0x00FFFFFFu) | (std::uint32_t (alphaByte (fade.load())) << 24);
    gfx::Paint paint (dim);
    paint.setBlendMode (gfx::BlendMode::src);
    canvas->drawPaint (paint);
}

QWKModalViewer::QWKModalViewer()
{
    // The viewer blocks the editor below it: it takes the clicks on itself
    // and its children, and the keys.
    setInterceptsMouseClicks (true, true);
    setWantsKeyboardFocus (true);

    dismissButton = std::make_shared<QWKTextButton> (0, 1);
    setDismissGlyph();
    dismissButton->hoverTooltip = "Dismiss";
    dismissButton->clicked.connect (this, &QWKModalViewer::dismissClicked);

    backgroundPainter = std::make_shared<Painter>();
    backgroundPainter->scaffold = scaffold.get();
    setPainter (backgroundPainter);
}

QWKModalViewer::~QWKModalViewer()
{
    cancelPendingUpdate();
    removeAllChildren();
}

void QWKModalViewer::setDismissGlyph()
{
    dismissButton->setText (glyphText (0xE906),
                            QWKTextStyle (3, scaffold->getColour (overlayTextColourId), 1, 0xFF111111u, 0, 21.0f),
                            false);
}

void QWKModalViewer::lookAndFeelChanged() { setDismissGlyph(); }

void QWKModalViewer::dismissClicked() { closeSignal.emit(); }

void QWKModalViewer::clearContent()
{
    // Detaches the children while their shared pointers still hold them, before the lists below
    // let go.
    removeAllChildren();
    components.clear();
    closable = false;
    settings.clear();
    if (content != nullptr) retired.push_back (std::move (content));
    content.reset();
    triggerAsyncUpdate();
}

void QWKModalViewer::showContent (std::shared_ptr<QWKComponent> newContent, const ModalSettings& modalSettings,
                                  Rectangle<int> editorArea)
{
    if (content != nullptr) clearContent();
    backgroundPainter->fade.store (shownFade);
    scaffold->markDirty();
    closable = modalSettings.closable;
    settings = modalSettings.settings;
    dismissButton->setVisible (closable);

    content = std::move (newContent);
    if (content != nullptr)
    {
        content->setVisible (true);
        components.push_back (content);
        addChildComponent (*content);
    }
    if (closable)
    {
        // Above the content.
        dismissButton->setState (0, false);
        dismissButton->setVisible (true);
        components.push_back (dismissButton);
        addChildComponent (*dismissButton);
    }
    setBounds (editorArea);
    // JUCE calls resized() only when the size changes, so a second content shown in the same area
    // needs its bounds set here.
    if (content != nullptr) content->setBounds (getLocalBounds());
    // In an editor 800 wide the button spans x 768 to 796, which leaves 4 at the right, the same
    // as at the top.
    dismissButton->setBounds (editorArea.getWidth() - closeButtonFromRight, closeButtonTop, closeButtonSize,
                              closeButtonSize);
    // Must come before the focus calls below, since JUCE gives the keyboard focus only to a
    // component that is showing.
    setVisible (true);
    showing.store (true);
    if (content != nullptr && content->getWantsKeyboardFocus())
        content->grabKeyboardFocus();
    else
        grabKeyboardFocus();
}

void QWKModalViewer::hideModal()
{
    setVisible (false);
    showing.store (false);
    clearContent();
}

bool QWKModalViewer::keyPressed (const KeyPress& key)
{
    if (closable && key.getKeyCode() == KeyPress::escapeKey)
    {
        closeSignal.emit();
        return true;
    }
    // Escape also arrives here when the modal is not closable, so the content may use it.
    return content != nullptr && content->keyPressed (key);
}

// Without content the close button is child 0; the identity check keeps it from being stretched
// over the whole viewer.
void QWKModalViewer::resized()
{
    // The first child is the content; the close button keeps its place.
    if (getNumChildComponents() > 0 && getChildComponent (0) != dismissButton.get())
        getChildComponent (0)->setBounds (getLocalBounds());
}

void QWKModalViewer::handleAsyncUpdate()
{
    // A retired content's destructor may clear or show again: release a
    // local list.
    auto released = std::move (retired);
    retired.clear();
    released.clear();
}

} // namespace juce
