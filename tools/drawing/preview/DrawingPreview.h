#pragma once

// Renders a product's drawing description the way the editor shows it,
// without the editor: the background layers (through the layout component
// itself), and each control's background, label and choice drawings at the
// control's place. Live views and the controls' own value drawing are left
// out, so what is seen is exactly the artwork.

#include "platform/gfx/Surface.h"
#include "gui/framework/QWDrawingJSON.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace drawingpreview
{

// Where each control sits (the generator writes it beside each document).
struct Layout
{
    struct Control
    {
        int index = 0;
        gfx::Rect bounds;
        int kind = 0;
        gfx::Rect valueRect; // in the control's own coordinates
        int choices = 0;
        std::vector<gfx::Rect> choiceRects; // editor coordinates
    };

    int width = 0, height = 0, pane = 0, pages = 0, layerWidth = 0;
    std::vector<Control> controls;

    // A control on one of the sliding advanced pages.
    bool onPage (const Control& c) const { return c.bounds.left >= float (pane) && c.bounds.top < 384.0f; }
};

Layout readLayout (const nlohmann::json& layout);

enum class Pane
{
    normal,  // the editor with the advanced pane open on its first page
    advanced // the advanced layer over its whole width, every page side by side
};

// The pane at a pixel scale, in the colour scheme (1 dark, else light), with
// the given controls hidden. Null when the surface cannot be made.
std::shared_ptr<gfx::Surface> render (std::shared_ptr<juce::QWDrawingJSON> drawing, const Layout& layout, Pane pane,
                                      int colourScheme, float scale, const std::set<int>& hidden,
                                      int languageIndex = 0);

bool writePng (gfx::Surface& surface, const std::string& path);

} // namespace drawingpreview
