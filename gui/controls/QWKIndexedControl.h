#pragma once

// The control of choices and switches (widget kinds 1, 2, 3 and 13): shows
// the current choice as a label or a localised drawing on an optional pill,
// steps through the choices by click, arrows, Return and digits, opens a
// menu of every choice (kinds 3 and 13), and carries the momentary
// behaviour of push-buttons that spring back to their first value.
//
// The value menu is shown asynchronously and may be re-shown while open (a
// host change replaces it by one ticking the new value). Showing a menu
// dismisses the open one, whose callback then arrives with result 0; such a
// dismissal is ours, not the user's, so it must not count as the "click
// outside the menu" that resets the parameter. Every menu carries a serial
// number, and a result 0 of a menu older than the newest shown is ignored.

#include "gui/controls/QWKControl.h"
#include "gui/framework/QWDrawingItem.h"
#include "gui/framework/QWDrawingJSON.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <map>

namespace juce
{

// The drawing of one choice of parameter p in the language and scheme
// ("en" when the language has none); empty when there is none or the entry
// is malformed. Never throws (the painter calls it on the render thread).
void loadValueDrawing (QWDrawingItemList& out, QWDrawingJSON& document, int p, int v, int language, int scheme);

// Every colour of the drawing (fills, strokes, shadows) made the one colour,
// a gradient fill a solid one: a value menu shows drawings in its text
// colour.
void recolourDrawing (QWDrawingItemList& list, std::uint32_t argb);

class QWKIndexedControl : public QWKControl
{
public:
    static constexpr std::size_t flashChannel = 2, arrowChannel = 4;

    class ControlPainter : public QWKControl::Painter
    {
    public:
        ControlPainter (const ParameterDescriptor& row, float initialValue);
        void paintControl (gfx::Canvas* canvas, const Data& data) override;

        std::atomic<int> hoveredArrow { 0 };
        DescriptorRect valueRect;
        std::map<int, float> highlight { { 1, 0.0f }, { 2, 0.0f } };
        QWDrawingItemList valueDrawing;
        // Render thread, for inspection: the fill level of the last frame.
        float lastFill = 0.0f;

        // Render thread, for inspection: the highlight level each arrow was
        // last drawn with.
        float lastArrowLevel[3] {};

    private:
        void paintArrows (gfx::Canvas* canvas, std::uint32_t accent);

        std::shared_ptr<QWDrawingJSON> drawing;
        int drawnChoice = -1, drawnLanguage = -1, drawnScheme = -1;
        // The two arrow glyphs' outlines (left, right), shaped once.
        gfx::Path arrowOutlines[2];
        bool arrowOutlinesBuilt = false;
    };

    // index must be a row of the parameter's table (else std::out_of_range).
    QWKIndexedControl (QWKAudioParameter& parameter, unsigned index);
    ~QWKIndexedControl() override;

    void showValueMenu();
    // The menu's completion; serial: the number the menu was shown with.
    static void valueMenuFinished (int result, Component::SafePointer<QWKIndexedControl> control, int serial);
    void updateTooltip (float plain);

    void mouseMove (const MouseEvent&) override;
    void mouseExit (const MouseEvent&) override;
    void mouseDown (const MouseEvent&) override;
    void mouseUp (const MouseEvent&) override;
    bool keyDown (const KeyRecord&) override;
    bool keyUp (const KeyRecord&) override;
    void stepUp (ModifierKeys modifiers) override;
    void stepDown (ModifierKeys modifiers) override;
    void arrowKeyPressed (const KeyRecord&) override;

    // How a built menu is shown: JUCE's asynchronous popup by default;
    // tests replace it to see the menu and answer it.
    std::function<void (PopupMenu&, const PopupMenu::Options&, std::function<void (int)>)> menuShower;

    int getOpenMenuCount() const { return openMenuCount; }
    std::shared_ptr<ControlPainter> getControlPainter() const { return controlPainter; }
    Rectangle<float> getLeftArrowZone() const { return leftZone; }
    Rectangle<float> getRightArrowZone() const { return rightZone; }
    Component& getValueArea() { return valueArea; }

protected:
    void displayedValueChanged() override;

private:
    static Options optionsFor (const ParameterDescriptor& row);
    bool isArrowKind() const
    {
        return descriptor.widgetKind == WidgetKind::indexedArrows || descriptor.widgetKind == WidgetKind::indexedMenu;
    }
    void setHoveredArrow (int arrow);
    void releaseMomentary();

    Component valueArea;
    Rectangle<float> valueRect, leftZone, rightZone;
    std::shared_ptr<ControlPainter> controlPainter;
    int openMenuCount = 0;
    bool pointerOverValue = false;
    // Serial of the newest menu shown; menus below it were dismissed by us.
    int menuSerial = 0;
    std::int64_t pressTimeMs = 0;
};

} // namespace juce
