/*
 * Draws popup menu items and tooltips on a gfx canvas and keeps the colour palette that JUCE's own
 * widgets read too. Painting goes through drawSkiaIntoGraphics(), which renders into a software
 * image at physical resolution and then draws that image into the JUCE graphics. Text layouts are
 * cached by text and style, and the measuring methods use the same caches as the painting ones. A
 * scheme change overwrites the scheme's palette entries and copies the palette into JUCE's colour
 * table. The wrapper hands out one shared look-and-feel that lives as long as somebody holds it.
 */
#include "gui/framework/QWKLookAndFeel.h"

#include "platform/gfx/Font.h"
#include "platform/gfx/Surface.h"
#include "gui/framework/QWKTypefaces.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <tuple>

// ------------------------------------------------------------ text cache

QWKTextLayoutCache::QWKTextLayoutCache (int capacityIn) : capacity (capacityIn) {}

// Orders keys by text, then by the listed style fields. Styles that differ only in a field not
// listed here compare as equal and would share one paragraph, so a caller that starts to vary such
// a field needs it added.
bool QWKTextLayoutCache::Key::operator<(const Key& o) const
{
    if (text != o.text) return text < o.text; // bytes, shorter first on a common prefix
    return std::make_tuple (style.typefaceId, style.size, style.colour, style.alignment)
           < std::make_tuple (o.style.typefaceId, o.style.size, o.style.colour, o.style.alignment);
}

// Returns the cached paragraph, or lays out a new one after dropping the oldest entry if the cache
// is full. A hit does not renew an entry: with capacity 2, adding A and B, reading A and then
// adding C still drops A. A capacity of zero or less means no limit. The reference lasts only
// until a later call evicts its entry, so don't keep it.
juce::QWKParagraph& QWKTextLayoutCache::get (const std::string& text, const juce::QWKTextStyle& style)
{
    Key key { text, style };
    if (auto it = entries.find (key); it != entries.end()) return it->second;
    if (capacity > 0 && static_cast<int> (order.size()) >= capacity)
    {
        entries.erase (order.front());
        order.pop_front();
    }
    // The key is copied into the queue before it is moved into the map; the other way round would
    // queue a moved-from key that eviction could not find again.
    order.push_back (key);
    juce::QWKParagraph& p = entries[std::move (key)];
    p.reset (false);
    p.addText (text, style);
    p.layout (300.0f);
    return p;
}

juce::QWKParagraph& QWKTextLayoutCache::getRegular (const std::string& text, std::uint32_t colour)
{
    return get (text, juce::QWKTextStyle (0, colour, 0, 0xff111111, 0, 14.0f));
}

// --------------------------------------------------------------- bridge

void drawSkiaIntoGraphics (juce::Graphics& g, const std::function<void (gfx::Canvas*)>& paintFunction,
                           juce::Rectangle<float> area)
{
    if (area.getWidth() == 0.0f || area.getHeight() == 0.0f) return;
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // Rounded up to whole units before scaling and to whole pixels after it, so the image is not
    // smaller than the area: a width of 10.2 at scale 1.5 becomes 11, then 16.5, then 17 pixels.
    const int width = static_cast<int> (std::ceil (std::ceil (area.getWidth()) * scale));
    const int height = static_cast<int> (std::ceil (std::ceil (area.getHeight()) * scale));
    if (width <= 0 || height <= 0) return;
    // A software image: its ARGB pixels are the drawing layer's native order.
    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    {
        // The surface writes straight into the image's memory, so the flush and the end of this
        // pixel access both have to come before the image is drawn. If no surface can be made,
        // nothing is drawn at all.
        juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
        auto surface = gfx::Surface::makeRasterDirect (gfx::ImageInfo::makeNative (width, height), pixels.data,
                                                       static_cast<std::size_t> (pixels.lineStride));
        if (surface == nullptr) return;
        // Lets the paint function work in logical units while the image holds physical pixels.
        surface->canvas()->scale (scale, scale);
        paintFunction (surface->canvas());
        surface->flush();
    }
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.saveState();
    // The destination is the pixel size divided by the scale, not the area itself, so the image is
    // not stretched: 17 pixels at scale 1.5 cover 11.33 units, a little more than the 10.2 asked
    // for.
    g.drawImage (image, juce::Rectangle<float> (area.getX(), area.getY(), static_cast<float> (width) / scale,
                                                static_cast<float> (height) / scale));
    g.restoreState();
}

// Picks the icon from the item's displayed text, so renaming or translating an entry loses its
// icon unless this list follows. The first five texts must match exactly; the last two allow a
// varying start or end. Headers and unknown texts give an empty string, which the callers take as
// no icon.
std::string menuItemIconGlyph (const juce::String& text, bool isHeader)
{
    if (isHeader) return {};
    if (text == "Language") return "\xee\x84\x9c";              // U+E11C
    if (text == "MIDI Learn") return "\xee\x84\xa0";            // U+E120
    if (text == "Diagnostics") return "\xee\x84\x9e";           // U+E11E
    if (text == "Preferences") return "\xee\x84\x84";           // U+E104
    if (text == "Reset Meters") return "\xee\x84\x9f";          // U+E11F
    if (text.endsWith ("Manual")) return "\xee\x84\x9b";        // U+E11B
    if (text.startsWith ("Copy as URL")) return "\xee\x84\x9d"; // U+E11D
    return {};
}

void drawAlignedText (gfx::Canvas* canvas, const std::string& text, std::uint32_t colour, gfx::Point topLeft,
                      gfx::Point bottomRight, float size)
{
    if (canvas == nullptr) return;
    gfx::Font font (getTypeface (QWKSymbols), size);
    gfx::FontMetrics metrics;
    font.getMetrics (&metrics);
    const float advance = font.measureText (text.data(), text.size(), gfx::TextEncoding::utf8);
    // Centres the text between the two x values. Text wider than the box gets a start left of it
    // and overhangs both sides equally.
    const float x = topLeft.x + (bottomRight.x - topLeft.x - advance) / 2.0f;
    // Centres the height of the capitals, not the full line height. In a box from 0 to 20 with a
    // capital height of 10, the baseline is at 15 and capitals span 5 to 15.
    const float baseline = topLeft.y + (bottomRight.y - topLeft.y) / 2.0f + metrics.capHeight / 2.0f;
    gfx::Paint paint (colour);
    paint.setAntiAlias (true);
    canvas->drawSimpleText (text.data(), text.size(), gfx::TextEncoding::utf8, x, baseline, font, paint);
}

namespace juce
{

namespace
{

// Rounds half to even whatever the floating-point environment says.
int roundHalfEven (float v)
{
    const float lower = std::floor (v), fraction = v - lower;
    if (fraction > 0.5f) return static_cast<int> (lower) + 1;
    if (fraction < 0.5f) return static_cast<int> (lower);
    // Only exact halves get here: 2.5 gives 2, because 2 is even, and 3.5 gives 4.
    const int l = static_cast<int> (lower);
    return (l % 2 == 0) ? l : l + 1;
}

// Clamped before the narrowing cast, so 300 becomes 255 and does not wrap to 44.
std::uint8_t byteOf (float v) { return static_cast<std::uint8_t> (std::clamp (roundHalfEven (v), 0, 255)); }

std::uint32_t argb (std::uint8_t a, std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    return (static_cast<std::uint32_t> (a) << 24) | (static_cast<std::uint32_t> (r) << 16)
           | (static_cast<std::uint32_t> (g) << 8) | b;
}

std::uint32_t grey (float brightness) { return hsbToArgb (0.0f, 0.0f, brightness, 0xFF); }

// Replaces the alpha outright; whatever alpha c had is lost, so callers that want to scale it must
// do so first.
std::uint32_t withAlpha (std::uint32_t c, std::uint8_t a)
{
    return (c & 0x00FFFFFFu) | (static_cast<std::uint32_t> (a) << 24);
}

// A colour id of JUCE's as the palette's int.
template <typename IdEnum>
std::int32_t jid (IdEnum id)
{
    return static_cast<std::int32_t> (id);
}

} // namespace

// Takes the hue in turns and uses only its fraction, so -0.25 acts as 0.75. The strongest channel
// is iv, the weakest is x, and the third rises or falls within the current sixth of the circle.
// Hue 0.5 at full saturation and brightness gives h = 3 and f = 0, so x is 0 and falling is 255:
// cyan.
std::uint32_t hsbToArgb (float hue, float saturation, float brightness, std::uint8_t alpha)
{
    const float v = std::clamp (brightness * 255.0f, 0.0f, 255.0f);
    const std::uint8_t iv = byteOf (v);
    if (saturation <= 0.0f) return argb (alpha, iv, iv, iv);
    // Only the upper limit is needed here, as zero and below have already returned a grey.
    const float s = std::min (1.0f, saturation);
    // The hue's fraction in sixths of a turn, through degrees (the same
    // single-precision steps as JUCE's conversion, so the last bits agree).
    const float h = ((hue - std::floor (hue)) * 360.0f) / 60.0f;
    const float f = h - std::floor (h);
    const std::uint8_t x = byteOf (v * (1.0f - s));
    const std::uint8_t rising = byteOf (v * (1.0f - (s * (1.0f - f))));
    const std::uint8_t falling = byteOf (v * (1.0f - s * f));
    if (h < 1.0f) return argb (alpha, iv, rising, x);
    if (h < 2.0f) return argb (alpha, falling, iv, x);
    if (h < 3.0f) return argb (alpha, x, iv, rising);
    if (h < 4.0f) return argb (alpha, x, falling, iv);
    if (h < 5.0f) return argb (alpha, rising, x, iv);
    return argb (alpha, iv, x, falling);
}

// Builds one of two lists. The base list is the same whatever the scheme; the scheme list has a
// dark and a light variant, and any value other than dark gets the light one.
std::vector<std::pair<std::int32_t, std::uint32_t>> makeSchemeColours (int scheme, QWKColourList list)
{
    const bool dark = scheme == QWKColourScheme::dark;
    if (list == QWKColourList::base)
        return {
            { accentColourId, 0xffd53943 },
            { accentDarkColourId, 0xffa02229 },
            { overlayTextColourId, withAlpha (0xffffffff, 0xF2) },
            { overlaySecondaryTextColourId, withAlpha (0xffffffff, 0xBF) },
            { jid (ToggleButton::tickColourId), 0xffffffff },
            { jid (TextEditor::outlineColourId), 0xffdd6068 },
            { jid (TextEditor::focusedOutlineColourId), 0xffffffff },
            { jid (TextEditor::textColourId), 0xffffffff },
            { jid (TextEditor::highlightColourId), hsbToArgb (0.5472222f, 0.67f, 0.78f, 102) },
        };

    const std::uint32_t ink = dark ? 0xffffffff : 0xff000000;
    // 0xD9 is 217 of 255, about 85 percent opaque, so a little of the background shows through the
    // text.
    const std::uint32_t text = withAlpha (ink, 0xD9);
    return {
        { textColourId, text },
        { backgroundColourId, grey (dark ? 0.05f : 0.95f) },
        { highlightColourId, hsbToArgb (0.9893162f, dark ? 0.7323943f : 0.4f, 1.0f, 140) },
        { panelColourId, grey (dark ? 0.225f : 0.95f) },
        { listBackgroundColourId, grey (dark ? 0.165f : 0.95f) },
        { toggleThumbColourId, grey (dark ? 0.52f : 0.72f) },
        { sliderFillColourId, grey (dark ? 0.1f : 0.97f) },
        { jid (PopupMenu::textColourId), text },
        { jid (PopupMenu::highlightedTextColourId), text },
        { jid (PopupMenu::highlightedBackgroundColourId),
          dark ? hsbToArgb (0.5972222f, 0.75f, 1.0f, 166) : hsbToArgb (0.5972222f, 0.8f, 1.0f, 76) },
        { jid (PopupMenu::backgroundColourId), grey (dark ? 0.165f : 0.95f) },
        { jid (TooltipWindow::backgroundColourId), grey (dark ? 0.22f : 0.95f) },
        { jid (TooltipWindow::textColourId), text },
        { jid (ScrollBar::trackColourId), withAlpha (ink, 0x26) },
        { jid (ScrollBar::thumbColourId), grey (dark ? 0.65f : 0.45f) },
    };
}

// ---------------------------------------------------------- look-and-feel

namespace
{
std::vector<std::pair<std::int32_t, std::uint32_t>> initialPalette()
{
    // The base list enters the palette only here. setColourScheme() rewrites just the scheme list,
    // so a base colour that should follow the scheme has to move to the other list.
    auto all = makeSchemeColours (2, QWKColourList::base);
    for (const auto& p : makeSchemeColours (2, QWKColourList::scheme))
        all.push_back (p);
    return all;
}
} // namespace

QWKLookAndFeel::QWKLookAndFeel() : schemePalette (initialPalette()) { copyPaletteToJuce(); }

QWKLookAndFeel::~QWKLookAndFeel() = default;

// JUCE's widgets look colours up in the look-and-feel's own table, not in the palette, so they
// keep the old colours until this has run.
void QWKLookAndFeel::copyPaletteToJuce()
{
    for (const auto& [id, colour] : schemePalette.entries())
        setColour (id, Colour (colour));
}

void QWKLookAndFeel::setColourScheme (int scheme)
{
    // parameterColour() chooses its variant from this atomic and not from the palette, so both
    // have to change together.
    colourScheme.store (scheme);
    for (const auto& [id, colour] : makeSchemeColours (scheme, QWKColourList::scheme))
        schemePalette.setColour (id, colour);
    copyPaletteToJuce();
}

std::uint32_t QWKLookAndFeel::parameterColour (const std::array<float, 3>& light,
                                               const std::array<float, 3>& dark) const
{
    const auto& c = colourScheme.load() == QWKColourScheme::dark ? dark : light;
    auto channel = [] (float v) -> std::uint32_t {
        // Written as a negated comparison so that NaN gives 0 too, like zero and negative values;
        // casting a NaN to an integer would be undefined.
        if (! (v > 0.0f)) return 0;
        if (v >= 1.0f) return 255;
        // A half goes to the even neighbour: 0.5 gives 127.5, which becomes 128.
        return static_cast<std::uint32_t> (roundHalfEven (v * 255.0f));
    };
    return 0xFF000000u | (channel (c[0]) << 16) | (channel (c[1]) << 8) | channel (c[2]);
}

Font QWKLookAndFeel::getTextButtonFont (TextButton&, int buttonHeight)
{
    return Font (static_cast<float> (buttonHeight) * 0.7f);
}

void QWKLookAndFeel::drawPopupMenuItemWithOptions (Graphics& g, const Rectangle<int>& area, bool isHighlighted,
                                                   const PopupMenu::Item& item, const PopupMenu::Options& options)
{
    // Only the clip's size is used. The canvas starts at the origin of g, so area keeps its
    // coordinates inside it.
    const auto clip = g.getClipBounds();
    drawSkiaIntoGraphics (
        g, [&] (gfx::Canvas* canvas) { paintPopupMenuItem (canvas, area, isHighlighted, item, options, false); },
        Rectangle<float> (0.0f, 0.0f, static_cast<float> (clip.getWidth()), static_cast<float> (clip.getHeight())));
}

void QWKLookAndFeel::getIdealPopupMenuItemSizeWithOptions (const String& text, bool isSeparator,
                                                           int standardMenuItemHeight, int& idealWidth,
                                                           int& idealHeight, const PopupMenu::Options& options)
{
    getIdealPopupMenuItemSize (text, isSeparator, standardMenuItemHeight, idealWidth, idealHeight, options, false);
}

void QWKLookAndFeel::getIdealPopupMenuItemSize (const String& text, bool isSeparator, int, int& idealWidth,
                                                int& idealHeight, const PopupMenu::Options& options, bool isHeader)
{
    if (isSeparator)
    {
        idealWidth = 50;
        idealHeight = 8;
        return;
    }
    const std::uint32_t colour = getSchemeColour (jid (PopupMenu::textColourId));
    // Measured with the scheme's text colour, so painting an enabled, unhighlighted item without a
    // colour of its own finds this same cache entry.
    QWKParagraph& p = isHeader
                          ? popupMenuCache.get (text.toStdString(), QWKTextStyle (2, colour, 0, 0xff111111, 0, 14.0f))
                          : popupMenuCache.getRegular (text.toStdString(), colour);
    idealHeight = static_cast<int> (p.getHeight()) + (isHeader ? 7 : 4);
    // A text 80 wide with an icon needs 80 + 34 + 30 = 144. Without an icon, the options' minimum
    // width is added in place of the 30.
    idealWidth = static_cast<int> (p.getLongestLine()) + 34
                 + (menuItemIconGlyph (text, isHeader).empty() ? options.getMinimumWidth() : 30);
}

void QWKLookAndFeel::paintPopupMenuItem (gfx::Canvas* canvas, Rectangle<int> area, bool isHighlighted,
                                         const PopupMenu::Item& item, const PopupMenu::Options&, bool isHeader)
{
    auto scheme = [this] (auto id) { return getSchemeColour (jid (id)); };

    bool hasSubMenu = false;
    if (item.subMenu != nullptr)
    {
        // An item without an ID shows the arrow even if its submenu is empty. One with an ID needs
        // at least one entry that is not a separator.
        if (item.itemID == 0)
            hasSubMenu = true;
        else
            for (PopupMenu::MenuItemIterator it (*item.subMenu); it.next();)
                if (! it.getItem().isSeparator)
                {
                    hasSubMenu = true;
                    break;
                }
    }

    const float w = static_cast<float> (area.getWidth());
    if (item.isSeparator)
    {
        const std::uint32_t text = scheme (PopupMenu::textColourId);
        gfx::Paint line (withAlpha (text, 0x26));
        line.setAntiAlias (true);
        line.setStyle (gfx::Paint::Style::stroke);
        line.setStrokeWidth (1.0f);
        canvas->drawLine (10.0f, 5.0f, w - 10.0f, 5.0f, line);
        return;
    }

    // An ARGB value of 0 is JUCE's default for an item and means that no colour was chosen, so the
    // scheme's text colour applies.
    const std::uint32_t base = item.colour.getARGB() != 0 ? item.colour.getARGB() : scheme (PopupMenu::textColourId);
    const Rectangle<int> inner (area.getX() + 1, area.getY() + 1, std::max (area.getWidth() - 2, 0),
                                std::max (area.getHeight() - 2, 0));
    std::uint32_t textColour;
    if (isHighlighted && item.isEnabled)
    {
        gfx::Paint fill (scheme (PopupMenu::highlightedBackgroundColourId));
        fill.setAntiAlias (true);
        canvas->drawRect (gfx::Rect::fromXYWH (static_cast<float> (inner.getX()), static_cast<float> (inner.getY()),
                                               static_cast<float> (inner.getWidth()),
                                               static_cast<float> (inner.getHeight())),
                          fill);
        textColour = scheme (PopupMenu::highlightedTextColourId);
    }
    else
    {
        // A disabled item keeps its colour at half its alpha: 217 gives 108.5, which rounds to the
        // even 108.
        const float a = static_cast<float> (base >> 24) * (item.isEnabled ? 1.0f : 0.5f);
        textColour = withAlpha (base, static_cast<std::uint8_t> (std::min (255, roundHalfEven (a))));
    }

    const int m = std::min (area.getWidth() / 20, 5);
    const int W = std::max (0, inner.getWidth() - 2 * m);
    const int x0 = inner.getX() + m;
    const int I = std::min (W, isHeader ? 4 : 14);
    const float top = static_cast<float> (inner.getY()), bottom = static_cast<float> (inner.getBottom());

    if (item.isTicked)
        drawAlignedText (canvas, "\xe2\x9c\x94", textColour, { static_cast<float> (x0 - 2), top },
                         { static_cast<float> (x0 + I - 2), bottom }, 16.0f);

    // R is the width left beside the tick column, 174 in the 200-wide row. An arrow takes 178 to
    // 194 and leaves R at 158, so the 16-wide icon box runs from 162 to 178, right up against the
    // arrow.
    int R = W - I;
    if (hasSubMenu)
    {
        const int a = std::min (R, 16);
        drawAlignedText (canvas, "\xee\x88\xb8", textColour, { static_cast<float> (x0 + W - a), top }, // U+E238
                         { static_cast<float> (x0 + W), bottom }, 16.0f);
        R -= a;
    }

    const std::string glyph = menuItemIconGlyph (item.text, isHeader);
    if (! glyph.empty())
    {
        const int b = std::min (R, hasSubMenu ? 16 : 30);
        // The icon gets three quarters of the text's alpha, so it dims along with a disabled item:
        // 217 gives 163, and 108 gives 81.
        const auto alpha =
            static_cast<std::uint8_t> (std::min (255, roundHalfEven (static_cast<float> (textColour >> 24) * 0.75f)));
        drawAlignedText (canvas, glyph, withAlpha (textColour, alpha), { static_cast<float> (x0 + I + R - b), top },
                         { static_cast<float> (x0 + I + R), bottom }, 14.0f);
    }

    // The colour is part of the cache key, so the same text shown enabled and disabled takes two
    // entries.
    QWKParagraph& p =
        isHeader ? popupMenuCache.get (item.text.toStdString(), QWKTextStyle (2, textColour, 0, 0xff111111, 0, 14.0f))
                 : popupMenuCache.getRegular (item.text.toStdString(), textColour);
    if (p.paragraph != nullptr && p.isLaidOut)
        p.paint (canvas, static_cast<float> (x0 + I), static_cast<float> (area.getY() + (isHeader ? 4 : 2)));
}

Rectangle<int> QWKLookAndFeel::getTooltipBounds (const String& tipText, Point<int> screenPos, Rectangle<int> parentArea)
{
    // Only the size matters here, so the colour is 0; drawTooltip() asks for the real colour and
    // gets an entry of its own.
    QWKParagraph& p = tooltipCache.getRegular (tipText.toStdString(), 0);
    // These are the margins alone, used when there is no layout. drawTooltip() starts the text at
    // (5, 1), half of each, so the two methods have to change together.
    int width = 10, height = 2;
    if (p.paragraph != nullptr && p.isLaidOut)
    {
        width = static_cast<int> (p.getLongestLine() + 10.0f);
        height = static_cast<int> (p.getHeight() + 2.0f);
    }

    // The parent area is divided by the interface scale before the comparison: at 150 percent, a
    // parent 1500 wide counts as 1000. A percentage of zero or less is treated as unscaled.
    const float factor = static_cast<float> (uiScalePercent.load()) * 0.01f;
    const auto scaled = parentArea.toFloat() / (factor > 0.0f ? factor : 1.0f);
    const int left = static_cast<int> (std::floor (scaled.getX())),
              topEdge = static_cast<int> (std::floor (scaled.getY()));
    const int right = static_cast<int> (std::ceil (scaled.getRight()));
    const int bottomEdge = static_cast<int> (std::ceil (scaled.getBottom()));

    // std::clamp requires its upper bound not to be below the lower one, which the inner std::max
    // ensures.
    const int px = std::clamp (screenPos.x, left, std::max (left, right));
    const int py = std::clamp (screenPos.y, topEdge, std::max (topEdge, bottomEdge));
    // Placed to the lower right of the pointer, and flipped per axis if it would cross the far
    // edge. With the pointer at 950, a width of 106 and the edge at 1000, 958 + 106 is too far, so
    // x becomes 950 - 106 - 8 = 836.
    int x = px + 8, y = py + 18;
    if (x + width > right) x = px - width - 8;
    if (y + height > bottomEdge) y = py - height - 8;
    return { x, y, width, height };
}

void QWKLookAndFeel::drawTooltip (Graphics& g, const String& text, int width, int height)
{
    drawSkiaIntoGraphics (
        g,
        [&] (gfx::Canvas* canvas) {
            gfx::Paint fill (getSchemeColour (jid (TooltipWindow::backgroundColourId)));
            canvas->drawRect (gfx::Rect::fromWH (static_cast<float> (width), static_cast<float> (height)), fill);
            QWKParagraph& p =
                tooltipCache.getRegular (text.toStdString(), getSchemeColour (jid (TooltipWindow::textColourId)));
            p.paint (canvas, 5.0f, 1.0f);
        },
        Rectangle<float> (0.0f, 0.0f, static_cast<float> (width), static_cast<float> (height)));
}

// ---------------------------------------------------------------- shared

std::shared_ptr<QWKLookAndFeel> QWKLookAndFeelWrapper::getShared()
{
    // A spin lock around the lookup and the creation, so that two threads asking at once do not
    // each build an instance. Only a weak pointer is cached: the callers own the object, and a
    // call after the last one let go builds a new one.
    static std::atomic_flag busy = ATOMIC_FLAG_INIT;
    static std::weak_ptr<QWKLookAndFeel> cached;
    while (busy.test_and_set (std::memory_order_acquire))
    {}
    std::shared_ptr<QWKLookAndFeel> shared = cached.lock();
    if (shared == nullptr)
    {
        // When the last owner lets go, JUCE stops using it before it dies.
        shared = std::shared_ptr<QWKLookAndFeel> (new QWKLookAndFeel(), [] (QWKLookAndFeel* lf) {
            Desktop::getInstance().setDefaultLookAndFeel (nullptr);
            delete lf;
        });
        LookAndFeel::setDefaultLookAndFeel (shared.get());
        cached = shared;
    }
    // Pairs with the acquire above, so the next caller to get in sees the pointer just cached.
    busy.clear (std::memory_order_release);
    return shared;
}

// ------------------------------------------------------- drawable item

QWKDrawableCustomComponent::QWKDrawableCustomComponent (const PopupMenu::Item& itemIn, QWDrawingItemList normal,
                                                        QWDrawingItemList highlighted)
    : PopupMenu::CustomComponent (true), item (itemIn), drawings { std::move (normal), std::move (highlighted) }
{}

void QWKDrawableCustomComponent::paint (Graphics& g)
{
    drawSkiaIntoGraphics (
        g,
        [this] (gfx::Canvas* canvas) {
            // This cast throws std::bad_cast under any other look-and-feel, so the item can only
            // be painted where QWKLookAndFeel is in force.
            auto& lf = dynamic_cast<QWKLookAndFeel&> (getLookAndFeel());
            const bool highlighted = isItemHighlighted();
            // The ordinary row comes first, so that its highlight lies beneath the item's own
            // drawing.
            lf.paintPopupMenuItem (canvas, getLocalBounds(), highlighted, item, PopupMenu::Options(), false);
            canvas->save();
            // getIdealSize() adds the same 16 to the width; change both together or the drawing no
            // longer fits its row.
            canvas->translate (16.0f, 0.0f);
            drawings[highlighted ? 1 : 0].draw (canvas);
            canvas->restore();
        },
        Rectangle<float> (0.0f, 0.0f, static_cast<float> (getWidth()), static_cast<float> (getHeight())));
}

// Measures the normal drawing only, from the origin to the far edges of its non-empty items, so
// space to the left of or above them counts too. Bounds from 10 to 90.5 across give 91 + 16 = 107.
// With no such items the result is 16 by 0.
void QWKDrawableCustomComponent::getIdealSize (int& idealWidth, int& idealHeight)
{
    Rectangle<float> all;
    bool any = false;
    for (const auto& i : drawings[0].items)
        if (i.bounds.getWidth() > 0.0f && i.bounds.getHeight() > 0.0f)
        {
            all = any ? all.getUnion (i.bounds) : i.bounds;
            any = true;
        }
    idealWidth = static_cast<int> (std::ceil (all.getRight())) + 16;
    idealHeight = static_cast<int> (std::ceil (all.getBottom()));
}

} // namespace juce
