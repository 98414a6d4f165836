#pragma once

// The heads-up bar: a row of multi-state text buttons, each bound to one
// parameter through the product's QWKHUDLayout. A click asks the editor
// (valueRequested) to set the parameter to the value of the button's next
// state; the editor shows parameter changes on the bar (showParameterValue).
// The bar's button faces are the drawing description's "hud-controls"
// entries, localised.
//
// Both products' layouts are empty: the bar exists, has no buttons and
// draws only its background.
//
// Message thread only; its painter draws on the render thread and reads
// nothing but the component's render state.

#include "core/utils/QWKSignals.h"
#include "gui/controls/QWKTextButton.h"
#include "gui/framework/QWDrawingJSON.h"
#include "gui/framework/QWKComponent.h"
#include "params/ParameterTable.h"
#include "params/ProductLayout.h"

#include <memory>
#include <vector>

namespace juce
{

class QWKHUDControl : public QWKComponent, public QWKSignals::Trackable
{
public:
    // A faint rounded panel: black at alpha 0x0D inside, a blurred 1 px
    // black edge at alpha 0x2B.
    class Painter : public QWKSkiaComponent::PainterBase
    {
    public:
        void paint (gfx::Canvas* canvas) override;
    };

    // The table names the parameters the entries are bound to (their
    // display names, their value ranges). The drawing description is the
    // shared one unless a test passes its own.
    QWKHUDControl (const QWKHUDLayout& layout, const ParameterTable& table,
                   std::shared_ptr<QWDrawingJSON> drawing = QWDrawingJSON::getShared());
    ~QWKHUDControl() override;

    // (parameter index, normalised value) a click asks for.
    QWKSignals::Signal<void (unsigned, float)> valueRequested;

    // Faces for the language (a QWKLanguage::Language number): English
    // without reading the language file, any other after merging it once.
    // A state without a drawing shows nothing.
    void buildDrawings (unsigned language);
    // The tooltip of entry j's button in state s: "name — label", or the
    // parameter's name for an empty label. A parameter index past the table
    // throws std::out_of_range "array::at".
    void updateItemTooltip (unsigned stateIndex, unsigned entryIndex);
    // Slot of every button's clicked signal.
    void buttonClicked (unsigned stateIndex, unsigned buttonId);
    // The editor's part on every parameter change: the first entry bound to
    // the parameter selects the state of the snapped plain value (an entry
    // that remembers its value: state 1 on the special value, else state 0,
    // remembering the value), without a flash, and its tooltip follows.
    void showParameterValue (unsigned parameterIndex, float normalised);

    // Polls every button; the bar itself never changes its picture.
    bool update (bool force) override;

    std::size_t getNumButtons() const { return buttons.size(); }
    QWKTextButton& getButton (std::size_t entryIndex) { return *buttons.at (entryIndex); }
    float getRememberedValue (std::size_t entryIndex) const { return rememberedValues.at (entryIndex); }

private:
    const ParameterTable& table;
    std::shared_ptr<Painter> painter;
    DescriptorRect origin;
    std::vector<QWKHUDEntry> entries;
    std::vector<std::unique_ptr<QWKTextButton>> buttons;
    std::vector<float> rememberedValues;
    std::shared_ptr<QWDrawingJSON> drawing;
};

} // namespace juce
