/*
 * Assembles the editor's product record from a layout, an identity, a sketch record and the
 * specifics. Two helpers derive what the caller does not pass in: the advanced page count and the
 * manual anchors. The record keeps references to the first three arguments, so they must outlive
 * it.
 */
#include "editor/QWKEditorProduct.h"

#include "params/ParameterTable.h"

#include <stdexcept>
#include <map>
#include <string>
#include <utility>

namespace juce
{

namespace
{

std::int32_t choiceCount (const SketchProduct& sketchProduct, std::int32_t parameter)
{
    if (sketchProduct.parameterTable == nullptr) throw std::invalid_argument ("the product has no parameter table");
    const auto& labels = sketchProduct.parameterTable->descriptor (static_cast<std::size_t> (parameter)).choiceLabels;
    if (labels.empty()) throw std::invalid_argument ("Adv Page has no choices");
    return static_cast<std::int32_t> (labels.size());
}

// A sketch with an empty drawing section gets no entry, so looking up its id finds nothing.
std::map<std::int32_t, std::string> manualAnchors (const ProductLayout& layout)
{
    std::map<std::int32_t, std::string> anchors;
    for (const auto& [id, spec] : layout.sketchElementSpecs)
        if (! spec.drawingSection.empty()) anchors.emplace (id, spec.drawingSection);
    return anchors;
}

} // namespace

QWKEditorProduct makeEditorProduct (const ProductLayout& layout, const ProductIdentity& identity,
                                    const SketchProduct& sketchProduct,
                                    QWKSketchPublic::ProductSketchFactory sketchFactory, QWKEditorSpecifics specifics)
{
    const auto pages = choiceCount (sketchProduct, specifics.advancedPageParameter);
    // The initialisers follow the field order of QWKEditorProduct; swapping two neighbouring
    // parameter indices would still compile.
    return { layout,
             identity,
             sketchProduct,
             std::move (sketchFactory),
             specifics.advancedPageParameter,
             specifics.hqModeParameter,
             static_cast<std::int32_t> (sketchProduct.resetMetersIndex),
             pages,
             specifics.displayName,
             manualAnchors (layout) };
}

} // namespace juce
