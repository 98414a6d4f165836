#pragma once

// The scrolling content of the preset browser: one section header per
// section of the store, each with a row per preset, stacked vertically.
//
// The list is built once from the store as it is at that moment and never
// edited: after every reload of the preset files the browser throws it away
// and builds a new one. Between reloads it follows the store through its
// signals (current preset, default preset, fold state). The arrow keys walk
// the store's presets in list order, across sections, without wrapping.

#include "core/utils/QWKSignals.h"
#include "gui/controls/QWKInputMap.h"
#include "gui/framework/QWKComponent.h"
#include "gui/presets/QWKHeaderElement.h"
#include "presets/QWKPresetController.h"

#include <memory>
#include <vector>

namespace juce
{

class QWKPresetComponent : public QWKMetaComponent, public QWKSignals::Trackable
{
public:
    explicit QWKPresetComponent (std::shared_ptr<QWKPresetController> controller);
    ~QWKPresetComponent() override;

    std::shared_ptr<QWKPresetController> mController;
    std::vector<std::shared_ptr<QWKHeaderElement>> mHeaders;

    // Keeps x, y and width; the height becomes the sum of the headers'
    // heights laid out at the current width.
    void fitToHeaders();
    // Stacks the headers from the top.
    void resized() override;
    // Down/Right load the next preset, Up/Left the previous one; every other
    // key goes on to the browser.
    bool keyPressed (const KeyPress& key) override;

    // Platform meaning of key codes; tests set another platform.
    QWKInputMap inputMap;

private:
    // Slot of the store's current-preset signal.
    void presetIndexChanged();
};

} // namespace juce
