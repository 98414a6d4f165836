#pragma once

// One drawable shape of the editor's vector artwork, and a list of them.
// Items are made by parsing the drawing description (its parser belongs
// with the description); they are immutable once made, and their effect
// objects are shared between copies.

#include "platform/gfx/Canvas.h"
#include "platform/gfx/MaskFilter.h"
#include "platform/gfx/Path.h"
#include "platform/gfx/PathEffect.h"
#include "platform/gfx/Shader.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace juce
{

struct QWDrawingItem
{
    Rectangle<float> bounds;      // nominal rectangle, for sizing only
    gfx::Path path;               // winding fill
    std::uint32_t fillColour = 0; // 0: no colour fill
    std::shared_ptr<const gfx::Shader> fillShader;
    std::shared_ptr<const gfx::PathEffect> pathEffect;
    std::shared_ptr<const gfx::MaskFilter> maskFilter;
    std::uint32_t strokeColour = 0;
    float strokeWidth = 0.0f;
    bool hasStroke = false;
    std::uint32_t shadowColour = 0x90000000;
    std::int32_t shadowRadius = 4;
    bool hasShadow = false;
    Rectangle<int> shadowArea;
    // What the item is in the artwork ("scale", "label", "field edge", ...):
    // a control's painter leaves out or clips some of its items by it.
    std::string tag;

    // Shadow (clipped to its area, under the fill), fill, stroke.
    void draw (gfx::Canvas* canvas) const;
};

struct QWDrawingItemList
{
    std::vector<QWDrawingItem> items;
    float alpha = 1.0f; // below 1: the whole list through one layer

    void draw (gfx::Canvas* canvas) const;

    // As draw, with each item handed to drawOne (item, canvas), which draws
    // it, clips it or leaves it out.
    template <typename DrawOne>
    void drawEach (gfx::Canvas* canvas, DrawOne&& drawOne) const
    {
        if (canvas == nullptr) return;
        const int saved = canvas->save();
        if (alpha != 1.0f) canvas->saveLayerAlpha (nullptr, layerAlphaByte());
        for (const auto& item : items)
            drawOne (item, canvas);
        canvas->restoreToCount (saved);
    }

private:
    unsigned layerAlphaByte() const;
};

} // namespace juce
