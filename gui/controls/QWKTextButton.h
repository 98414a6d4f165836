#pragma once

// The clickable button of the editor's chrome (toolbar and task buttons,
// state buttons of heads-up controls, form buttons, check boxes). A button
// has a fixed number of states, each with its own content (a shaped text, a
// vector drawing or a laid-out paragraph). A click advances to the next
// state (or re-selects the current one) and announces itself with the
// button's id.
//
// Like the controls, the button never draws on the message thread: it
// publishes a 32-byte record through the painter's MRVDataMover and stores
// the current state's content into the painter atomically; the painter
// draws on the render thread and animates a press flash (a pulse of the
// content's scale) and a blink (the content dims to 35 % and returns).

#include "core/utils/MRVDataMover.h"
#include "core/utils/QWKSignals.h"
#include "gui/controls/QWKControl.h"
#include "gui/controls/QWKInputMap.h"
#include "gui/controls/QWKPainterAnimation.h"
#include "gui/framework/QWDrawingItem.h"
#include "gui/framework/QWKComponent.h"
#include "gui/framework/QWKParagraph.h"
#include "gui/framework/QWKTextRun.h"
#include "gui/framework/QWKTextStyle.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace juce
{

class QWKTextButton : public QWKComponent, public QWKTooltipClient, public QWKSignals::Trackable
{
public:
    // The content of one state; the painter tries text, then drawing, then
    // paragraph. States that look alike share one record.
    struct ButtonData
    {
        std::unique_ptr<QWKTextData> text;
        std::unique_ptr<QWDrawingItemList> drawing;
        std::unique_ptr<QWKParagraph> paragraph;
    };

    enum Style : std::int32_t
    {
        filledCircle = 0,
        roundedRectangle = 1,
        checkBox = 2,
        plainRectangle = 3
    };

    class Painter : public QWKSkiaComponent::PainterBase
    {
    public:
        static constexpr std::size_t flashChannel = 0, blinkChannel = 1;

        struct Data
        {
            float stateOpacity = 1.0f;
            float blinkOpacity = 1.0f;
            bool outline = false;
            bool shadow = false;
            bool on = false;
            std::int32_t style = filledCircle;
            bool hover = false;
            float pulseDepth = 0.0f;
            std::int32_t contentOffsetX = 0, contentOffsetY = 0;
        };

        Painter();

        void paint (gfx::Canvas* canvas) override;

        Data& editPending() { return pendingData; }
        void publish() { *mover.write() = pendingData; }

        void storeContent (std::shared_ptr<ButtonData> d) { content.store (std::move (d)); }
        std::shared_ptr<ButtonData> loadContent() const { return content.load(); }

        QWKPainterAnimation& channel (std::size_t i) { return *animations.at (i); }

        // The content's scale pulse of a flash at progress p: rises to 1 at a
        // third of the flash and falls back to 0 at its end.
        static float pulse (float p);
        // The blink's opacity factor at progress p: cos^2 (p pi) x 0.65 + 0.35.
        static float blinkOpacity (float p);

        // Render thread, for inspection: the last on/off blend drawn.
        float smoothedOn = 0.0f;

    private:
        MRVDataMover<Data> mover;
        Data pendingData;
        std::atomic<std::shared_ptr<ButtonData>> content;
    };

    // numStates is at least 1.
    QWKTextButton (int id, unsigned numStates);
    ~QWKTextButton() override;

    // ---- Signals (each carries the id) ----------------------------------------
    QWKSignals::Signal<void (unsigned, unsigned)> clicked; // (new state, id)
    QWKSignals::Signal<void (unsigned)> altClicked;
    QWKSignals::Signal<void (unsigned)> commandClicked;
    QWKSignals::Signal<void (unsigned)> blinkFinished;

    // ---- Content and state -----------------------------------------------------
    void setText (std::string text, const QWKTextStyle& style, bool flash);
    void setTextAt (unsigned index, std::string text, const QWKTextStyle& style, bool flash);
    void setStateData (unsigned index, std::shared_ptr<ButtonData> data, bool flash);
    void setState (unsigned index, bool flash);
    void setStateOpacity (unsigned index, float opacity);
    void makeFirstStateInert();
    void blink();

    unsigned getCurrentState() const { return currentState; }
    unsigned getNumStates() const { return numStates; }
    int getId() const { return id; }
    std::shared_ptr<Painter> getPainter() const { return painter; }
    // The record owners edit (style, outline, shadow, content offset); call
    // publishRecord after.
    Painter::Data& editRecord() { return painter->editPending(); }
    void publishRecord();

    // ---- Owner settings ---------------------------------------------------------
    String hoverTooltip;
    bool tooltipsEnabled = true;
    bool cycleOnClick = true;
    bool pointingHandCursor = false;
    QWKInputMap inputMap;

    // ---- Per tick, mouse, keys ----------------------------------------------------
    bool update (bool force) override;
    void mouseEnter (const MouseEvent&) override;
    void mouseExit (const MouseEvent&) override;
    void mouseDown (const MouseEvent&) override;
    bool keyPressed (const KeyPress&) override;
    void focusGained (FocusChangeType) override { dirty = true; }
    void focusLost (FocusChangeType) override { dirty = true; }
    void resized() override;
    void popupMenuFinished() override { endHover(); }

private:
    void plainClick();
    void applyInterception();
    void endHover();
    void emitBlinkFinished();

    const int id;
    const unsigned numStates;
    std::shared_ptr<Painter> painter;
    bool dirty = false;
    std::vector<unsigned> inertStates;
    unsigned currentState = 0;
    std::vector<std::shared_ptr<ButtonData>> stateData;
    std::vector<float> stateOpacity;
};

} // namespace juce
