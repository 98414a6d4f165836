// The look-and-feel: scheme switching, parameter colours, tooltip and menu
// item sizes, menu item painting (pixel probes), the gfx-to-Graphics
// bridge, sharing, and the drawable menu item.
#include "platform/gfx/Surface.h"
#include "gui/framework/QWKLookAndFeel.h"

#include <gtest/gtest.h>

#include <typeinfo>

using namespace juce;

namespace
{

// The tests treat a new surface as fully transparent: a pixel that nothing has drawn on is
// expected to read 0. Pixels come back as premultiplied ARGB with alpha in the top byte.
std::shared_ptr<gfx::Surface> surface (int w, int h)
{
    return gfx::Surface::makeRaster (gfx::ImageInfo::makeNative (w, h));
}

// Builds an ordinary enabled item; the tests then change single fields such as isEnabled or
// isSeparator.
PopupMenu::Item menuItem (const String& text)
{
    PopupMenu::Item item (text);
    // JUCE keeps the ID 0 for a menu closed without a choice, so a real item needs another value.
    item.itemID = 1;
    return item;
}

// Returns the strongest alpha in a region, with x1 and y1 excluded, so 50, 4, 51, 6 covers column
// 50 in rows 4 and 5. The result is 0 when nothing was drawn there. A maximum does not depend on
// where exactly the anti-aliased glyph edges fall.
int maxAlpha (gfx::Surface& s, int x0, int y0, int x1, int y1)
{
    int a = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            a = std::max (a, static_cast<int> (s.pixel (x, y) >> 24));
    return a;
}

} // namespace

// A new object starts on scheme 2 with the same text colour as scheme 0. Switching must update
// both the object's own palette and the colour table that JUCE's findColour reads.
TEST (QWKLookAndFeel, SchemeSwitching)
{
    QWKLookAndFeel lf;
    EXPECT_EQ (lf.colourScheme.load(), 2);
    EXPECT_EQ (lf.uiScalePercent.load(), 100);
    EXPECT_EQ (lf.schemePalette.size(), 24u);
    EXPECT_EQ (lf.findColour (PopupMenu::textColourId).getARGB(), 0xd9000000u); // copied into JUCE's table

    lf.setColourScheme (1);
    EXPECT_EQ (lf.getSchemeColour (textColourId), 0xd9ffffffu);
    EXPECT_EQ (lf.findColour (PopupMenu::backgroundColourId).getARGB(), 0xff2a2a2au);
    lf.setColourScheme (0);
    EXPECT_EQ (lf.getSchemeColour (textColourId), 0xd9000000u);
    EXPECT_EQ (lf.getSchemeColour (accentColourId), 0xffd53943u);
    // The count is still 24 after two switches, so entries are replaced and not added.
    EXPECT_EQ (lf.schemePalette.size(), 24u);
}

// Scheme 1 takes the second colour and the starting scheme the first. Components are clamped to
// 0..1, scaled to 0..255 and made opaque.
TEST (QWKLookAndFeel, ParameterColour)
{
    QWKLookAndFeel lf;
    // In the first colour 1.2 clamps to ff, 0.5 becomes 80 and -0.1 clamps to 00. In the second,
    // 0.2 * 255 = 51 gives 33.
    const std::array<float, 3> light { 1.2f, 0.5f, -0.1f }, dark { 0.0f, 0.2f, 1.0f };
    EXPECT_EQ (lf.parameterColour (light, dark), 0xffff8000u); // 127.5 rounds to even 128
    lf.setColourScheme (1);
    EXPECT_EQ (lf.parameterColour (light, dark), 0xff0033ffu);
    TextButton button;
    EXPECT_FLOAT_EQ (lf.getTextButtonFont (button, 20).getHeight(), 14.0f);
}

TEST (QWKLookAndFeel, TooltipBounds)
{
    QWKLookAndFeel lf;
    const Rectangle<int> parent (0, 0, 800, 600);
    // Away from the edges the tooltip sits 8 to the right of the mouse and 18 below it.
    const auto middle = lf.getTooltipBounds ("Threshold", { 100, 100 }, parent);
    EXPECT_EQ (middle.getPosition(), Point<int> (108, 118));
    EXPECT_GT (middle.getWidth(), 20);
    EXPECT_GT (middle.getHeight(), 10);
    // The measuring entry and the painting entry differ (colour 0 here).
    const auto& measured = lf.tooltipCache.getRegular ("Threshold", 0);
    // The text's size plus a margin of 10 across and 2 down, cut to whole pixels.
    EXPECT_EQ (middle.getWidth(), static_cast<int> (measured.getLongestLine() + 10));
    EXPECT_EQ (middle.getHeight(), static_cast<int> (measured.getHeight() + 2));

    // To the right of and below this point the tooltip would leave the 800 x 600 parent, so it
    // moves to the other side of the mouse with a gap of 8 on both axes.
    const auto corner = lf.getTooltipBounds ("Threshold", { 795, 595 }, parent);
    EXPECT_EQ (corner.getX(), 795 - middle.getWidth() - 8);
    EXPECT_EQ (corner.getY(), 595 - middle.getHeight() - 8);

    // At 200 % the parent area is halved and the mouse clamped into it.
    lf.uiScalePercent = 200;
    const auto scaled = lf.getTooltipBounds ("Threshold", { 700, 100 }, parent);
    // The halved area is 400 wide, so the mouse's 700 becomes 400 and the tooltip flips to its
    // left. The y of 100 already fits in 300, which gives 100 + 18 = 118.
    EXPECT_EQ (scaled.getX(), 400 - middle.getWidth() - 8);
    EXPECT_EQ (scaled.getY(), 118);
}

TEST (QWKLookAndFeel, MenuItemSizes)
{
    QWKLookAndFeel lf;
    int w = 0, h = 0;
    // A separator has a fixed size: neither its text nor the standard height of 20 has any effect.
    lf.getIdealPopupMenuItemSizeWithOptions ("whatever", true, 20, w, h, PopupMenu::Options());
    EXPECT_EQ (w, 50);
    EXPECT_EQ (h, 8);

    // The minimum width is added to the text's width and is not a lower limit, as the sums below
    // show.
    const auto options = PopupMenu::Options().withMinimumWidth (50);
    const std::uint32_t colour = lf.getSchemeColour (PopupMenu::textColourId);
    for (const char* text : { "Reset Meters", "Plain item" })
    {
        SCOPED_TRACE (text);
        const auto& p = lf.popupMenuCache.getRegular (text, colour);
        // The line length is cut to a whole number before the fixed 34 is added; the same order is
        // needed here to match to the pixel.
        const int base = static_cast<int> (p.getLongestLine()) + 34;
        lf.getIdealPopupMenuItemSizeWithOptions (text, false, 20, w, h, options);
        const bool glyph = ! menuItemIconGlyph (text, false).empty();
        // "Reset Meters" has a glyph and gets 30, while "Plain item" has none and gets the 50 from
        // the options.
        EXPECT_EQ (w, base + (glyph ? 30 : 50)); // a glyph replaces the minimum width
        EXPECT_EQ (h, static_cast<int> (p.getHeight()) + 4);
        // As a header: bold, no glyph, 7 more.
        lf.getIdealPopupMenuItemSize (text, false, 20, w, h, options, true);
        // A header is measured in its own text style. Its width always includes the 50, even for
        // "Reset Meters", because headers carry no glyph.
        const auto& bold = lf.popupMenuCache.get (text, QWKTextStyle (2, colour, 0, 0xff111111, 0, 14.0f));
        EXPECT_EQ (w, static_cast<int> (bold.getLongestLine()) + 34 + 50);
        EXPECT_EQ (h, static_cast<int> (bold.getHeight()) + 7);
    }
}

// The glyph is chosen from the item's text, and the match is case-sensitive: "Reset Meters" has
// one and "Reset meters" does not. Text without a match, including empty text, gives an empty
// string.
TEST (QWKLookAndFeel, MenuItemGlyphs)
{
    const struct
    {
        const char* text;
        const char* glyph;
    } cases[] = {
        { "Language", "\xee\x84\x9c" },
        { "MIDI Learn", "\xee\x84\xa0" },
        { "Diagnostics", "\xee\x84\x9e" },
        { "Preferences", "\xee\x84\x84" },
        { "Reset Meters", "\xee\x84\x9f" },
        { "Ostrel3 Manual", "\xee\x84\x9b" },
        { "Copy as URL (all)", "\xee\x84\x9d" },
        { "Reset meters", "" },
        { "Manual page", "" },
        { "", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (menuItemIconGlyph (c.text, false), c.glyph) << c.text;
    // With true as the second argument, even a text that has a glyph gets none.
    EXPECT_EQ (menuItemIconGlyph ("Language", true), "");
}

// Painted items: a disabled item at half its colour's alpha, a highlighted
// one on the highlight fill, a separator as a faint line at y = 5.
TEST (QWKLookAndFeel, PaintsMenuItems)
{
    QWKLookAndFeel lf;
    const Rectangle<int> area (0, 0, 200, 24);

    auto enabled = surface (200, 24), disabled = surface (200, 24);
    auto item = menuItem ("HHHH");
    // An opaque colour, so that solid parts of the letters come close to full alpha and the
    // halving can be measured.
    item.colour = Colour (0xff336699u);
    lf.paintPopupMenuItem (enabled->canvas(), area, false, item, {}, false);
    // The same item is painted again with only this flag changed, so any difference between the
    // two surfaces comes from it.
    item.isEnabled = false;
    lf.paintPopupMenuItem (disabled->canvas(), area, false, item, {}, false);
    const int full = maxAlpha (*enabled, 0, 0, 200, 24), half = maxAlpha (*disabled, 0, 0, 200, 24);
    EXPECT_GT (full, 200);
    EXPECT_LE (half, 0x80);
    // Compared with the measured maximum and not a fixed value: a full 255 would give 128.
    EXPECT_NEAR (half, full * 128.0 / 255.0, 2.0);
    // The colour itself is kept (premultiplied pixels of the disabled item).
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 200; ++x)
            if (const std::uint32_t px = disabled->pixel (x, y); (px >> 24) > 0x60)
            {
                // Dividing by a small alpha magnifies rounding. Just above the limit of 0x60 = 96
                // one step is about 255 / 96 = 2.7 colour levels, which is why fainter pixels are
                // skipped and a difference of 3 is accepted.
                const gfx::Color c = gfx::unpremultiply (px);
                EXPECT_NEAR (static_cast<int> (gfx::colorR (c)), 0x33, 3);
                EXPECT_NEAR (static_cast<int> (gfx::colorB (c)), 0x99, 3);
            }

    auto highlighted = surface (200, 24);
    lf.paintPopupMenuItem (highlighted->canvas(), area, true, menuItem ("Item"), {}, false);
    // The probe is on the fill, to the left of the text. Premultiplied by alpha 0x4c = 76, the
    // expected channels are red 15, green 41 and blue 76.
    const std::uint32_t fill = highlighted->pixel (3, 12), expected = gfx::premultiply (0x4c3388ff);
    for (int shift = 0; shift < 32; shift += 8) // the renderer's own premultiplication may round the other way
        EXPECT_NEAR (static_cast<int> ((fill >> shift) & 0xFF), static_cast<int> ((expected >> shift) & 0xFF), 1);
    EXPECT_EQ (highlighted->pixel (0, 12), 0u); // the inner rectangle starts at 1

    auto separator = surface (200, 24);
    auto sep = menuItem ("");
    sep.isSeparator = true;
    lf.paintPopupMenuItem (separator->canvas(), area, false, sep, {}, false);
    // Some of the line must be in row 4 or 5, while rows from 8 down and the first 9 columns stay
    // empty, so the line is thin and indented.
    EXPECT_GT (maxAlpha (*separator, 50, 4, 51, 6), 0);
    EXPECT_EQ (maxAlpha (*separator, 0, 8, 200, 24), 0);
    EXPECT_EQ (maxAlpha (*separator, 0, 0, 9, 24), 0);
    // 0x26 is 38 of 255, so the line has at most about 15 % opacity.
    EXPECT_LE (maxAlpha (*separator, 0, 0, 200, 24), 0x26);

    // A ticked item with a sub-menu and an icon draws in all three places.
    auto rich = surface (200, 24);
    // This text is one that has a glyph; without it there would be no icon to find.
    auto ticked = menuItem ("Reset Meters");
    ticked.isTicked = true;
    PopupMenu sub;
    sub.addItem (5, "inside");
    ticked.subMenu = std::make_unique<PopupMenu> (sub);
    lf.paintPopupMenuItem (rich->canvas(), area, false, ticked, {}, false);
    EXPECT_GT (maxAlpha (*rich, 0, 0, 16, 24), 0);    // tick
    EXPECT_GT (maxAlpha (*rich, 180, 0, 200, 24), 0); // sub-menu arrow
    EXPECT_GT (maxAlpha (*rich, 160, 0, 180, 24), 0); // icon
}

TEST (QWKLookAndFeel, DrawSkiaIntoGraphics)
{
    // A software image that starts cleared, so pixels outside the drawn rectangle read as
    // transparent.
    Image image (Image::ARGB, 64, 40, true, SoftwareImageType());
    Graphics g (image);
    bool called = false;
    // The area has no height, so the callback must not run at all.
    drawSkiaIntoGraphics (g, [&] (gfx::Canvas*) { called = true; }, { 10, 5, 30, 0 });
    EXPECT_FALSE (called);

    // The callback draws in coordinates relative to the area's corner: its 30 x 20 rectangle at
    // the origin lands on x 10 to 39 and y 5 to 24 of the image.
    drawSkiaIntoGraphics (g,
                          [&] (gfx::Canvas* canvas) {
                              called = true;
                              canvas->drawRect (gfx::Rect::fromWH (30, 20), gfx::Paint (0xffff0000u));
                          },
                          { 10, 5, 30, 20 });
    EXPECT_TRUE (called);
    EXPECT_EQ (image.getPixelAt (15, 10).getARGB(), 0xffff0000u);
    EXPECT_EQ (image.getPixelAt (5, 10).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (45, 10).getAlpha(), 0);
    // For an area that is not empty the callback is called, so an empty std::function throws.
    EXPECT_THROW (drawSkiaIntoGraphics (g, {}, { 0, 0, 4, 4 }), std::bad_function_call);

    // Tooltips draw their background and text through it.
    QWKLookAndFeel lf;
    Image tip (Image::ARGB, 80, 20, true, SoftwareImageType());
    Graphics tg (tip);
    lf.drawTooltip (tg, "Tip", 80, 20);
    // The bottom right corner pixel has the background colour, so the background fills the full 80
    // x 20.
    EXPECT_EQ (tip.getPixelAt (79, 19).getARGB(), 0xfff2f2f2u);
    // Where the letters fall depends on the font, so one dark pixel anywhere in the text area is
    // enough.
    bool dark = false;
    for (int x = 5; x < 40; ++x)
        for (int y = 1; y < 19; ++y)
            dark = dark || tip.getPixelAt (x, y).getBrightness() < 0.5f;
    EXPECT_TRUE (dark);
}

// The wrapper hands out one instance while someone holds it, and that instance is also JUCE's
// default look-and-feel. The check after the resets needs a and b to be the last owners, so
// nothing else in the process may hold the instance at that point.
TEST (QWKLookAndFeel, SharedWhileHeld)
{
    auto a = QWKLookAndFeelWrapper::getShared();
    auto b = QWKLookAndFeelWrapper::getShared();
    EXPECT_EQ (a, b);
    EXPECT_EQ (&LookAndFeel::getDefaultLookAndFeel(), a.get());
    a.reset();
    b.reset();
    EXPECT_EQ (dynamic_cast<QWKLookAndFeel*> (&LookAndFeel::getDefaultLookAndFeel()), nullptr);
    // Asking again after the last owner has gone must install a default once more.
    auto c = QWKLookAndFeelWrapper::getShared();
    EXPECT_EQ (&LookAndFeel::getDefaultLookAndFeel(), c.get());
}

TEST (QWKDrawableCustomComponent, SizeAndPainting)
{
    QWDrawingItem square;
    square.path.addRect (gfx::Rect::fromWH (10, 10));
    square.fillColour = 0xffff0000;
    // The bounds are set by hand and differ from the 10 x 10 path, so the ideal size can be seen
    // to come from them: 10.2 + 16 rounds up to 27 and 5.5 rounds up to 6. Were the flat item
    // counted, its 40 would show in the height.
    square.bounds = { 0, 0, 10.2f, 5.5f };
    QWDrawingItem flat = square;
    flat.bounds = { 3, -2, 0, 40 }; // no width: does not count
    QWDrawingItemList normal;
    normal.items = { square, flat };
    QWKDrawableCustomComponent component (menuItem ("Shape"), normal, normal);
    int w = 0, h = 0;
    component.getIdealSize (w, h);
    EXPECT_EQ (w, 27);
    EXPECT_EQ (h, 6);

    component.setSize (60, 20);
    // Held in a local because setLookAndFeel does not take ownership.
    auto shared = QWKLookAndFeelWrapper::getShared();
    component.setLookAndFeel (shared.get());
    Image image (Image::ARGB, 60, 20, true, SoftwareImageType());
    {
        Graphics g (image);
        component.paint (g);
    }
    EXPECT_EQ (image.getPixelAt (20, 5).getARGB(), 0xffff0000u); // drawing moved by 16
    EXPECT_NE (image.getPixelAt (12, 5).getARGB(), 0xffff0000u);

    // Painting needs the component's look-and-feel to be a QWKLookAndFeel; with another type the
    // reference cast throws.
    LookAndFeel_V4 other;
    component.setLookAndFeel (&other);
    Graphics g (image);
    EXPECT_THROW (component.paint (g), std::bad_cast);
    // Locals are destroyed in reverse order, so other goes before component and must be detached
    // first.
    component.setLookAndFeel (nullptr);
}

TEST (QWDrawingItemList, AlphaThroughOneLayer)
{
    QWDrawingItem a, b;
    // The first rectangle covers x 0 to 19 and the second 10 to 29, so x = 5 is covered once and x
    // = 15 twice.
    a.path.addRect (gfx::Rect::fromXYWH (0, 0, 20, 10));
    b.path.addRect (gfx::Rect::fromXYWH (10, 0, 20, 10));
    a.fillColour = b.fillColour = 0xffff0000;
    QWDrawingItemList list;
    list.items = { a, b };
    list.alpha = 0.5f;
    auto s = surface (40, 10);
    list.draw (s->canvas());
    // Overlap and single cover look the same: the list fades as a whole.
    EXPECT_EQ (s->pixel (5, 5), s->pixel (15, 5));
    // Half of 255 rounds to 128. Fading each item by itself would give about 191 where they
    // overlap, 0.5 + 0.5 * 0.5 = 0.75.
    EXPECT_EQ (s->pixel (15, 5) >> 24, 128u);
    // The draw must leave the canvas's save stack balanced, with the layer used for the fade
    // closed again.
    EXPECT_EQ (s->canvas()->saveCount(), 1);
}
