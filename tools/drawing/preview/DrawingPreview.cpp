/*
 * Turns a layout description and a drawing document into a raster picture and saves it as a PNG.
 * readLayout supplies the control rectangles; render then paints the advanced background and its
 * controls and, for the normal pane, the normal background and the remaining controls over them.
 * Both backgrounds and the control drawings come from the one drawing object the caller hands in.
 * Exceptions thrown while a control is drawn are swallowed so the picture still completes, whereas
 * those from readLayout reach its caller.
 */
#include "tools/drawing/preview/DrawingPreview.h"

#include "gui/framework/QWKColourScheme.h"
#include "gui/framework/QWKLayoutComponent.h"
#include "prefs/QWKLanguage.h"

#include <cairo.h>

#include <exception>

namespace drawingpreview
{

using Json = nlohmann::json;

namespace
{

// The array holds left, top, width and height, so [10, 20, 30, 40] spans 10 to 40 across and 20 to
// 60 down. A shorter array throws.
gfx::Rect rectOf (const Json& r)
{
    return gfx::Rect::fromXYWH (r.at (0).get<float>(), r.at (1).get<float>(), r.at (2).get<float>(),
                                r.at (3).get<float>());
}

// Kinds whose value shows a choice drawing, and the toggle (one per position).
bool showsChoice (int kind) { return kind == 1 || kind == 2 || kind == 3 || kind == 13; }

void drawList (gfx::Canvas& canvas, const Json& entry, const char* style)
{
    try
    {
        juce::parseDrawingItems (entry, style, {}).draw (&canvas);
    }
    catch (const std::exception&)
    {
        // A damaged entry draws nothing, as in the editor.
    }
}

// Centres a choice drawing in a rectangle the way the choice painter does:
// by the size of the union of its items' rectangles.
void drawCentred (gfx::Canvas& canvas, const Json& entry, const char* style, gfx::Rect r)
{
    juce::QWDrawingItemList list;
    try
    {
        list = juce::parseDrawingItems (entry, style, {});
    }
    catch (const std::exception&)
    {
        // Leaves before the save below, so the canvas state is untouched.
        return;
    }
    gfx::Rect u {};
    for (const auto& item : list.items)
    {
        // An item without a positive width and height is measured by its path instead.
        const auto b = item.bounds.getWidth() > 0 && item.bounds.getHeight() > 0 ? gfx::Rect::fromXYWH (
                           item.bounds.getX(), item.bounds.getY(), item.bounds.getWidth(), item.bounds.getHeight())
                                                                                 : item.path.bounds();
        if (! b.isEmpty()) u = u.joined (b);
    }
    canvas.save();
    // Only the union's size enters the shift, not its left or top. With r at left 10 and 100 wide
    // and a union 40 wide, the items move right by 10 + 30 = 40.
    canvas.translate (r.left + (r.width() - u.width()) / 2.0f, r.top + (r.height() - u.height()) / 2.0f);
    list.draw (&canvas);
    canvas.restore();
}

void drawControl (gfx::Canvas& canvas, const Json& doc, const Layout::Control& c, const char* style,
                  const std::string& tag)
{
    const std::string key = std::to_string (c.index);
    canvas.save();
    canvas.translate (c.bounds.left, c.bounds.top);
    // The clip follows the translation, so it starts at zero and cuts off artwork that runs past
    // the control.
    canvas.clipRect (gfx::Rect::fromWH (c.bounds.width(), c.bounds.height()));
    // An exception here ends this control's remaining drawings, but the caller's loop goes on to
    // the next control.
    try
    {
        drawList (canvas, juce::drawingEntry (juce::drawingEntry (doc, "param-bgs"), key), style);
        const auto& labels = juce::drawingEntry (juce::drawingEntry (doc, "param-labels"), key);
        drawList (canvas, juce::drawingEntry (labels, tag), style);

        const auto& choices = juce::drawingEntry (juce::drawingEntry (doc, "param-string-translations"), key);
        // This kind shows a drawing for every choice at once, each in its own rectangle; the other
        // choice kinds show only value 0, in valueRect.
        if (c.kind == 7)
        {
            for (int v = 0; v < static_cast<int> (c.choiceRects.size()); ++v)
            {
                // Choice rectangles are in editor coordinates while the canvas now starts at the
                // control: with the control at left 100, a choice at 130 is drawn at 30. valueRect
                // is already local and needs no shift.
                const auto r = c.choiceRects[static_cast<std::size_t> (v)].offset (-c.bounds.left, -c.bounds.top);
                drawCentred (canvas, juce::drawingEntry (juce::drawingEntry (choices, std::to_string (v)), tag), style,
                             r);
            }
        }
        else if (showsChoice (c.kind))
            drawCentred (canvas, juce::drawingEntry (juce::drawingEntry (choices, "0"), tag), style, c.valueRect);
    }
    catch (const std::exception&)
    {}
    canvas.restore();
}

void paintLayer (gfx::Canvas& canvas, const std::shared_ptr<juce::QWDrawingJSON>& drawing, bool advanced, int scheme,
                 int language, const std::set<int>& hidden)
{
    auto data = std::make_shared<juce::QWDrawingData>();
    data->drawing = drawing;
    juce::QWKLayoutComponent layer (language, scheme, advanced, data);
    // Must be set before paintSkia, which is the only use made of this short-lived component.
    layer.writeData()->hiddenParameters = { hidden.begin(), hidden.end() };
    layer.paintSkia (&canvas);
}

} // namespace

// A missing key throws, so a caller gets either a complete layout or none.
Layout readLayout (const Json& j)
{
    Layout l;
    l.width = j.at ("width").get<int>();
    l.height = j.at ("height").get<int>();
    l.pane = j.at ("pane").get<int>();
    l.pages = j.at ("pages").get<int>();
    l.layerWidth = j.at ("layerWidth").get<int>();
    for (const auto& c : j.at ("controls"))
    {
        Layout::Control control;
        control.index = c.at ("index").get<int>();
        control.bounds = rectOf (c.at ("bounds"));
        control.kind = c.at ("kind").get<int>();
        control.valueRect = rectOf (c.at ("valueRect"));
        control.choices = c.at ("choices").get<int>();
        for (const auto& r : c.at ("choiceRects"))
            control.choiceRects.push_back (rectOf (r));
        l.controls.push_back (control);
    }
    return l;
}

std::shared_ptr<gfx::Surface> render (std::shared_ptr<juce::QWDrawingJSON> drawing, const Layout& layout, Pane pane,
                                      int colourScheme, float scale, const std::set<int>& hidden, int languageIndex)
{
    const int w = pane == Pane::normal ? layout.width : layout.layerWidth;
    // The pixel size is cut to whole numbers: a width of 801 at scale 1.5 gives 1201.
    auto surface = gfx::Surface::makeRaster (gfx::ImageInfo::makeNative (
        static_cast<int> (float (w) * scale), static_cast<int> (float (layout.height) * scale)));
    // A null drawing yields the surface with nothing painted on it.
    if (surface == nullptr || drawing == nullptr) return surface;

    const char* style = QWKColourScheme::styleName (colourScheme);
    const std::string tag = QWKLanguage::languageTag (static_cast<QWKLanguage::Language> (languageIndex));
    // Has to come before the first paintLayer and getDocument, so that backgrounds and controls
    // both use the merged description.
    if (languageIndex != QWKLanguage::english) juce::mergeLanguageDrawing (*drawing);

    gfx::Canvas& canvas = *surface->canvas();
    canvas.clear (gfx::colors::transparent);
    // From here on coordinates are in layout units, whatever the scale.
    canvas.scale (scale, scale);

    paintLayer (canvas, drawing, true, colourScheme, languageIndex, hidden);
    const auto doc = drawing->getDocument();
    for (const auto& c : layout.controls)
        if (layout.onPage (c) && hidden.count (c.index) == 0) drawControl (canvas, *doc, c, style, tag);

    // The advanced layer is already down, so the normal one goes over it. Controls for which
    // onPage is false appear in this pane alone.
    if (pane == Pane::normal)
    {
        paintLayer (canvas, drawing, false, colourScheme, languageIndex, hidden);
        for (const auto& c : layout.controls)
            if (! layout.onPage (c) && hidden.count (c.index) == 0) drawControl (canvas, *doc, c, style, tag);
    }
    surface->flush();
    return surface;
}

bool writePng (gfx::Surface& surface, const std::string& path)
{
    // Pending drawing has to reach the pixels before cairo reads them.
    surface.flush();
    return cairo_surface_write_to_png (surface.cairoSurface(), path.c_str()) == CAIRO_STATUS_SUCCESS;
}

} // namespace drawingpreview
