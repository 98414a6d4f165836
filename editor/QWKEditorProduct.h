#pragma once

// What the editor needs of the product it shows, besides the processor's
// parameter table: the editor layout and identity, the sketch views'
// product record and the factory of its live views, and the few parameters
// the editor treats specially. Each product hands one of these (static data
// that lives as long as the plug-in).

#include "gui/sketch/QWKSketchPublic.h"
#include "gui/sketch/SketchProduct.h"
#include "params/ProductLayout.h"

#include <cstdint>
#include <map>
#include <string>

namespace juce
{

struct QWKEditorProduct
{
    const ProductLayout& layout;
    const ProductIdentity& identity;
    const SketchProduct& sketchProduct;
    // Builds the product's live views; empty while the product has none, and
    // the editor then shows its frame without them.
    QWKSketchPublic::ProductSketchFactory sketchFactory;
    // "Adv Page": which advanced page the pane shows.
    std::int32_t advancedPageParameter = 0;
    std::int32_t hqModeParameter = 0;
    std::int32_t resetMetersParameter = 0;
    // The number of Adv Page values.
    std::int32_t advancedPageCount = 1;
    // The product's name in the window and the menus.
    const char* displayName = "";
    // The manual's anchor of each sketch whose parameters a menu section
    // can stand for, by sketch id ("" or absent: the manual's top).
    std::map<std::int32_t, std::string> manualAnchors {};

    // Base window widths with the advanced pane open and closed, and the
    // base height.
    float openWidth() const { return layout.editorWidth; }
    float closedWidth() const { return layout.advancedPaneBounds.x; }
    float baseHeight() const { return layout.editorHeight; }
    // An advanced page is as wide as the pane and as high as the pane above
    // its bottom strip; pages sit side by side with a gap between them.
    static constexpr float pageGap = 4.0f;
    float pageWidth() const { return layout.advancedPaneBounds.width; }
    float pageHeight() const { return layout.advancedToolbarBounds.y - layout.advancedPaneBounds.y; }
    float pageStride() const { return pageWidth() + pageGap; }
};

// What a product says of its editor beyond its layout, identity and live
// views.
struct QWKEditorSpecifics
{
    std::int32_t advancedPageParameter = 0;
    std::int32_t hqModeParameter = 0;
    const char* displayName = "";
};

// A product's editor record. Reset Meters is the sketch record's; there are
// as many advanced pages as the Adv Page row of the sketch record's
// parameter table has choices, so the pages and the parameter cannot
// disagree; a view's manual anchor is its layout entry's drawing section.
// std::invalid_argument when the sketch record has no parameter table or
// that row no choices.
QWKEditorProduct makeEditorProduct (const ProductLayout& layout, const ProductIdentity& identity,
                                    const SketchProduct& sketchProduct,
                                    QWKSketchPublic::ProductSketchFactory sketchFactory, QWKEditorSpecifics specifics);

} // namespace juce
