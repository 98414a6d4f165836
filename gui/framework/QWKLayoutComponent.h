#pragma once

// A background layer of the editor: the panels and group labels of the
// normal pane or of the advanced pages, from the drawing description.
//
// The editor (message thread) publishes the language, the colour scheme and
// the set of parameters whose controls are hidden through the layer's data
// mover and repaints it; the paint (on whichever thread renders the layer)
// takes the newest record and re-parses only what that record changed:
// the labels on a new language or scheme, the background on a new scheme or
// hidden set (items can hide while a control is visible).
//
// A description that cannot be parsed (a damaged installed language file)
// never escapes the paint: the list concerned is drawn empty.

#include "core/utils/MRVDataMover.h"
#include "gui/framework/QWDrawingItem.h"
#include "gui/framework/QWDrawingJSON.h"
#include "gui/framework/QWKColourScheme.h"
#include "gui/framework/QWKSkiaJuceComponent.h"

#include <cstdint>
#include <memory>
#include <set>

namespace juce
{

class QWKLayoutComponent : public QWKSkiaJuceComponent
{
public:
    struct Data
    {
        std::int32_t languageIndex = 0; // a QWKLanguage::Language
        std::int32_t colourScheme = QWKColourScheme::light; // a QWKColourScheme::Scheme
        std::set<std::int32_t> hiddenParameters;
    };

    // isAdvanced: the layer of the advanced pages ("bg-adv",
    // "clump-labels-adv"), else the normal one ("bg", "clump-labels").
    QWKLayoutComponent (std::int32_t languageIndex, std::int32_t colourScheme, bool isAdvanced);

    // The same over a given description (tests, previews).
    QWKLayoutComponent (std::int32_t languageIndex, std::int32_t colourScheme, bool isAdvanced,
                        std::shared_ptr<QWDrawingData> drawingData);

    // Message thread: edit the pending record; the handle publishes it when
    // it goes. Callers repaint afterwards.
    MRVDataMover<Data>::WriteHandle writeData() { return dataMover.write(); }

    // Message thread: replace one part of the pending record, publish it
    // and repaint.
    void setHiddenParameters (std::set<std::int32_t> hidden);
    void setLanguage (std::int32_t languageIndex);
    void setColourScheme (std::int32_t colourScheme);

    void paintSkia (gfx::Canvas* canvas) override;

    bool isAdvancedLayer() const { return isAdvanced; }

    // Render side, for tests: the lists of the last paint.
    const QWDrawingItemList& getBackgroundItems() const { return backgroundItems; }
    const QWDrawingItemList& getGroupLabelItems() const { return groupLabelItems; }
    const QWDrawingItemList& getArmItems() const { return armItems; }

private:
    void rebuildLabels (const nlohmann::json& document, const Data& data);
    void rebuildBackground (const nlohmann::json& document, const Data& data);

    const bool isAdvanced;
    MRVDataMover<Data> dataMover;

    // Render side: what the lists were parsed for.
    std::int32_t lastLanguage = 0;
    std::int32_t lastColourScheme = 0;
    std::set<std::int32_t> lastHiddenParameters;

    QWDrawingItemList backgroundItems;
    QWDrawingItemList groupLabelItems;
    QWDrawingItemList armItems;

    std::shared_ptr<QWDrawingData> drawingData;
};

} // namespace juce
