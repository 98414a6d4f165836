#pragma once

// The editor's one look-and-feel: its colour schemes, its interface scale,
// and the few JUCE-drawn surfaces (tooltips, popup-menu items) drawn with
// the gfx layer; and the bridge that brings gfx drawing into a
// juce::Graphics context.
//
// Thread rules: everything here runs on the message thread, except reading
// the scheme palette, which painters do on the render thread without a lock
// (the palette's colours are atomic and it never changes size). The text
// caches and JUCE's colour table belong to the message thread.

#include "platform/gfx/Canvas.h"
#include "gui/framework/QWDrawingItem.h"
#include "gui/framework/QWKColorPalette.h"
#include "gui/framework/QWKColourScheme.h"
#include "gui/framework/QWKParagraph.h"
#include "gui/framework/QWKTextStyle.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Popup-menu and tooltip text laid out once per (text, style), first in
// first out beyond its capacity. Message thread only.
class QWKTextLayoutCache
{
public:
    explicit QWKTextLayoutCache (int capacity);

    // The paragraph of the text in the style, reset without ellipsis and
    // laid out at width 300 when it is new. A hit changes nothing.
    juce::QWKParagraph& get (const std::string& text, const juce::QWKTextStyle& style);
    // The regular style: role 0, the colour, left aligned, size 14.
    juce::QWKParagraph& getRegular (const std::string& text, std::uint32_t colour);

    const int capacity;
    std::size_t size() const { return entries.size(); }

private:
    // Ordered by text bytes, then typeface id, size, colour and alignment;
    // the second colour, the flags and variations do not count.
    struct Key
    {
        std::string text;
        juce::QWKTextStyle style;
        bool operator<(const Key& other) const;
    };
    std::deque<Key> order;
    std::map<Key, juce::QWKParagraph> entries;
};

// Draws with the gfx layer into a juce::Graphics context: the paint
// function draws (at logical size, scaled to the context's physical pixels)
// into a temporary image, which is then drawn into `area`. An area of zero
// width or height paints nothing; an empty function throws
// std::bad_function_call.
void drawSkiaIntoGraphics (juce::Graphics& g, const std::function<void (gfx::Canvas*)>& paintFunction,
                           juce::Rectangle<float> area);

// The symbol-font glyph (UTF-8) shown beside a menu item's text, or "".
std::string menuItemIconGlyph (const juce::String& text, bool isHeader);

// One line of the symbols font (role 3), centred horizontally by its
// measured advance, with the cap height centred vertically.
void drawAlignedText (gfx::Canvas* canvas, const std::string& text, std::uint32_t colour, gfx::Point topLeft,
                      gfx::Point bottomRight, float size);

namespace juce
{

// Which list makeSchemeColours gives.
enum class QWKColourList
{
    base,  // the same in both schemes (9 pairs)
    scheme // light or dark (15 pairs)
};

// The palette's colours, computed the way the tables state them (greys and
// HSV colours converted in single precision, rounded half to even). Scheme 1
// is dark, any other value light.
std::vector<std::pair<std::int32_t, std::uint32_t>> makeSchemeColours (int scheme, QWKColourList list);

// HSB to opaque-or-not ARGB as JUCE's colour class converts it.
std::uint32_t hsbToArgb (float hue, float saturation, float brightness, std::uint8_t alpha);

class QWKLookAndFeel : public LookAndFeel_V4
{
public:
    QWKLookAndFeel();
    ~QWKLookAndFeel() override;

    std::atomic<std::int32_t> colourScheme { QWKColourScheme::unset };
    std::atomic<std::int32_t> uiScalePercent { 100 };
    QWKTextLayoutCache tooltipCache { 2 };
    QWKTextLayoutCache popupMenuCache { 20 };
    QWKColorPalette schemePalette;

    // Rewrites the scheme's colours in the palette (in place) and in JUCE's
    // colour table.
    void setColourScheme (int scheme);
    std::uint32_t getSchemeColour (std::int32_t id) const { return schemePalette.getColour (id); }

    // A parameter's colour from its table row (red, green, blue in 0..1 for
    // each scheme): the dark one in the dark scheme. Opaque.
    std::uint32_t parameterColour (const std::array<float, 3>& light, const std::array<float, 3>& dark) const;

    Font getTextButtonFont (TextButton&, int buttonHeight) override;
    void drawPopupMenuItemWithOptions (Graphics&, const Rectangle<int>& area, bool isHighlighted,
                                       const PopupMenu::Item& item, const PopupMenu::Options& options) override;
    void getIdealPopupMenuItemSizeWithOptions (const String& text, bool isSeparator, int standardMenuItemHeight,
                                               int& idealWidth, int& idealHeight,
                                               const PopupMenu::Options& options) override;
    Rectangle<int> getTooltipBounds (const String& tipText, Point<int> screenPos, Rectangle<int> parentArea) override;
    void drawTooltip (Graphics&, const String& text, int width, int height) override;

    using LookAndFeel_V4::getIdealPopupMenuItemSize;
    // Also measures section headers (bold, 14 px, no icon).
    void getIdealPopupMenuItemSize (const String& text, bool isSeparator, int standardMenuItemHeight, int& idealWidth,
                                    int& idealHeight, const PopupMenu::Options& options, bool isHeader);
    // One menu item (or header, or separator) on a canvas.
    void paintPopupMenuItem (gfx::Canvas* canvas, Rectangle<int> area, bool isHighlighted, const PopupMenu::Item& item,
                             const PopupMenu::Options& options, bool isHeader);

private:
    void copyPaletteToJuce();
};

// The process's look-and-feel, shared by every component's render state and
// the editor. While it lives it is JUCE's default look-and-feel.
struct QWKLookAndFeelWrapper
{
    static std::shared_ptr<QWKLookAndFeel> getShared();
};

// A popup-menu item that shows a drawing beside its text: entry 0 normally,
// entry 1 while highlighted.
class QWKDrawableCustomComponent : public PopupMenu::CustomComponent
{
public:
    QWKDrawableCustomComponent (const PopupMenu::Item& item, QWDrawingItemList normal, QWDrawingItemList highlighted);

    PopupMenu::Item item;
    std::array<QWDrawingItemList, 2> drawings;

    // The look-and-feel must be a QWKLookAndFeel (else std::bad_cast).
    void paint (Graphics& g) override;
    void getIdealSize (int& idealWidth, int& idealHeight) override;
};

} // namespace juce
