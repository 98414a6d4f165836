/*
 * Paints one layer of the editor from a drawing description and parses its item lists again only
 * when needed. The setters edit a record through the data mover and ask for a repaint; paintSkia()
 * reads the newest record, compares it with the values of the last paint, rebuilds what differs,
 * draws, and then stores the new values. The arm items are parsed once, in the constructor, and
 * are not drawn here.
 */
#include "gui/framework/QWKLayoutComponent.h"

#include "prefs/QWKLanguage.h"

#include <exception>

namespace juce
{

namespace
{

std::shared_ptr<const nlohmann::json> documentOf (const QWDrawingData* data)
{
    // Without a drawing the result is an empty document, not a null pointer, so callers can
    // dereference it.
    if (data == nullptr || data->drawing == nullptr) return std::make_shared<const nlohmann::json>();
    return data->drawing->getDocument();
}

} // namespace

QWKLayoutComponent::QWKLayoutComponent (std::int32_t languageIndex, std::int32_t colourScheme, bool isAdvancedIn)
    : QWKLayoutComponent (languageIndex, colourScheme, isAdvancedIn, QWDrawingData::getShared())
{}

QWKLayoutComponent::QWKLayoutComponent (std::int32_t languageIndex, std::int32_t colourScheme, bool isAdvancedIn,
                                        std::shared_ptr<QWDrawingData> data)
    : isAdvanced (isAdvancedIn), lastLanguage (languageIndex), lastColourScheme (colourScheme),
      drawingData (std::move (data))
{
    setInterceptsMouseClicks (false, false);

    {
        // The handle publishes at the end of this block, so the first paint already finds these
        // values.
        auto pending = dataMover.write();
        pending->languageIndex = languageIndex;
        pending->colourScheme = colourScheme;
        pending->hiddenParameters.clear();
    }

    try
    {
        const auto document = documentOf (drawingData.get());
        armItems = parseDrawingItems (drawingEntry (drawingEntry (*document, "flags"), "arm"), "default", {});
    }
    catch (const std::exception&)
    {
        armItems = {}; // a damaged description has no arm items
    }
}

void QWKLayoutComponent::setHiddenParameters (std::set<std::int32_t> hidden)
{
    // The temporary handle ends with this statement, so the record is published before the repaint
    // is requested.
    writeData()->hiddenParameters = std::move (hidden);
    repaint();
}

void QWKLayoutComponent::setLanguage (std::int32_t languageIndex)
{
    writeData()->languageIndex = languageIndex;
    repaint();
}

void QWKLayoutComponent::setColourScheme (std::int32_t colourScheme)
{
    writeData()->colourScheme = colourScheme;
    repaint();
}

void QWKLayoutComponent::rebuildLabels (const nlohmann::json& document, const Data& data)
{
    const auto tag = QWKLanguage::languageTag (static_cast<QWKLanguage::Language> (data.languageIndex));
    try
    {
        const auto& labels = drawingEntry (document, isAdvanced ? "clump-labels-adv" : "clump-labels");
        groupLabelItems =
            parseDrawingItems (drawingEntry (labels, tag), QWKColourScheme::styleName (data.colourScheme), {});
    }
    catch (const std::exception&)
    {
        groupLabelItems = {};
    }
}

void QWKLayoutComponent::rebuildBackground (const nlohmann::json& document, const Data& data)
{
    try
    {
        backgroundItems = parseDrawingItems (drawingEntry (document, isAdvanced ? "bg-adv" : "bg"),
                                             QWKColourScheme::styleName (data.colourScheme), data.hiddenParameters);
    }
    catch (const std::exception&)
    {
        backgroundItems = {};
    }
}

void QWKLayoutComponent::paintSkia (gfx::Canvas* canvas)
{
    const Data& data = dataMover.read();

    const bool schemeChanged = data.colourScheme != lastColourScheme;
    const bool languageChanged = data.languageIndex != lastLanguage;

    // An empty list counts as out of date. That covers the first paint, when the last language and
    // scheme already equal the constructor's values; a list that parses to nothing is parsed again
    // on each paint.
    if (schemeChanged || languageChanged || groupLabelItems.items.empty())
    {
        // The merge publishes a new document, so it comes before the read.
        if (data.languageIndex != QWKLanguage::english && drawingData != nullptr && drawingData->drawing != nullptr)
            mergeLanguageDrawing (*drawingData->drawing);
        rebuildLabels (*documentOf (drawingData.get()), data);
    }

    if (schemeChanged || data.hiddenParameters != lastHiddenParameters || backgroundItems.items.empty())
        rebuildBackground (*documentOf (drawingData.get()), data);

    backgroundItems.draw (canvas);
    groupLabelItems.draw (canvas);

    // Stored only after both checks, because a scheme change has to reach the labels and the
    // background alike.
    lastLanguage = data.languageIndex;
    lastColourScheme = data.colourScheme;
    if (lastHiddenParameters != data.hiddenParameters) lastHiddenParameters = data.hiddenParameters;
}

} // namespace juce
