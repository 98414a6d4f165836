#pragma once

// The editor's modal layer: a full-editor overlay that dims everything
// below it, shows one content component (a preset form), offers a close
// button (the U+E906 glyph, tooltip "Dismiss") and closes on Escape when the
// content allows it.
//
// The viewer never closes itself: Escape and the close button emit
// closeSignal, and the editor, which keeps the stack of modal states, hides
// the viewer or shows the next content. A content that is replaced or
// cleared is kept in `retired` and released by the next asynchronous
// update, never inside the event that closed it: a form may close the modal
// from its own button's handler and is still alive when that handler
// returns.
//
// Message thread only, except `showing` and the painter's `fade`, which the
// render thread reads; both are atomics written on the message thread (a
// fade change is followed by a dirty mark).

#include "core/utils/QWKSignals.h"
#include "gui/controls/QWKTextButton.h"
#include "gui/framework/QWKComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace juce
{

class QWKModalViewer : public QWKMetaComponentWithBackground, public AsyncUpdater, public QWKSignals::Trackable
{
public:
    // Options of one modal: whether the user may dismiss it, and what the
    // content reads (the preset forms: form kind and preset id).
    struct ModalSettings
    {
        bool closable = false;
        std::map<int, var> settings;

        // Entry by entry: key, then value.
        bool operator== (const ModalSettings& other) const;
        bool operator!= (const ModalSettings& other) const { return ! (*this == other); }
    };

    // Fills the whole viewer with the scheme's dim colour (accentDarkColourId)
    // at alpha fade, replacing what lies below inside the viewer's texture.
    class Painter : public QWKSkiaComponent::PainterBase
    {
    public:
        void paint (gfx::Canvas* canvas) override;
        // 0 at or below 0, 255 at or above 1, else fade x 255 rounded to
        // nearest, ties to even.
        static std::uint8_t alphaByte (float fade);

        std::atomic<float> fade { 0.5f };
    };

    // The dim while a modal is shown.
    static constexpr float shownFade = 0.925f;

    QWKModalViewer();
    ~QWKModalViewer() override;

    // The user asks to close (Escape or the close button, when closable).
    QWKSignals::Signal<void()> closeSignal;

    // ---- The editor's side -------------------------------------------------------------
    // Clears the old content, shows the new one over the whole editor area
    // (the editor's base area in its coordinates), with the close button at
    // the top right when the settings allow closing, and gives the content
    // the keyboard focus.
    void showContent (std::shared_ptr<QWKComponent> newContent, const ModalSettings& modalSettings,
                      Rectangle<int> editorArea);
    // Hides the viewer and clears the content.
    void hideModal();
    // Removes the content and the close button; the content is released
    // on a later message.
    void clearContent();

    // ---- Component -----------------------------------------------------------------------
    // Escape closes when closable; every other key goes to the content.
    bool keyPressed (const KeyPress& key) override;
    // The content takes the whole viewer.
    void resized() override;
    // Releases the retired contents.
    void handleAsyncUpdate() override;
    // The close glyph follows the scheme.
    void lookAndFeelChanged() override;

    bool closable = false;
    std::map<int, var> settings;
    std::shared_ptr<QWKTextButton> dismissButton;
    std::shared_ptr<QWKComponent> content;
    std::vector<std::shared_ptr<QWKComponent>> retired;
    std::atomic<bool> showing { false };
    std::shared_ptr<Painter> backgroundPainter;

private:
    void dismissClicked();
    void setDismissGlyph();
};

} // namespace juce
