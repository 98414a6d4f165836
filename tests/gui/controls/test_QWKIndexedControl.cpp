// Choice and switch controls on the compressor's rows: clicks, keys, the
// momentary Reset Meters, the readout's value menu (and its dismissals),
// and the drawn pill and choice.

#include "gui/controls/QWKIndexedControl.h"
#include "gui/framework/QWKColorPalette.h"
#include "gui/framework/QWKLookAndFeel.h"
#include "params/ParameterConversions.h"
#include "platform/gfx/Surface.h"
#include "tests/gui/controls/ControlTestRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace test_QWKIndexedControl
{

using namespace juce;

namespace
{
using Map = QWKInputMap;
constexpr unsigned compressionOnOff = 4, applyButton = 6, readout = 18, resetMeters = 54;

using controls_test::ExtendedTable;
using controls_test::paintControl;

// Replaces the control's menu shower, so no menu window opens: each request is recorded, and the
// test plays the user by calling the stored callback with an item number, or with 0 for a
// dismissal.
struct IndexedRig : controls_test::ControlRig<QWKIndexedControl>
{
    explicit IndexedRig (unsigned index, const ParameterTable& table = MRV0066::parameterTable())
        : ControlRig (index, table)
    {
        // Matches the default press time of click(), so a test can set the clock to 1000 + n to
        // mean n milliseconds after the press.
        wallMs = 1000;
        control.menuShower = [this] (PopupMenu& menu, const PopupMenu::Options& options,
                                     std::function<void (int)> done) {
            // The menu and options arrive by reference and are copied, because the tests inspect
            // them after the showing call has returned.
            menus.push_back ({ menu, options, std::move (done) });
        };
    }
    // The event's own time also serves as its press time, so a release event reports no hold
    // length by itself. A hold shows only as the difference between the times of the down and up
    // events.
    MouseEvent mouse (Point<float> p, std::int64_t timeMs, int macRaw = 0)
    {
        const Time t (timeMs);
        return MouseEvent (Desktop::getInstance().getMainMouseSource(), p,
                           ModifierKeys (macRaw | ModifierKeys::leftButtonModifier), MouseInputSource::defaultPressure,
                           0.0f, 0.0f, 0.0f, 0.0f, &control, &control, t, p, t, 1, false);
    }
    // Extra modifiers go to the release alone, so a test using them shows what the control reads
    // when the button comes up, not when it goes down.
    void click (Point<float> p, std::int64_t downMs = 1000, std::int64_t upMs = 1050, int upMacRaw = 0)
    {
        control.mouseDown (mouse (p, downMs));
        control.mouseUp (mouse (p, upMs, upMacRaw));
    }

    struct ShownMenu
    {
        PopupMenu menu;
        PopupMenu::Options options;
        std::function<void (int)> done;
    };

    // In the order shown. An entry stays after its callback has run, so the size counts the menus
    // ever requested, not those still open.
    std::vector<ShownMenu> menus;
};

// A positive dx gives a point in the right half of the value rectangle and a negative one a point
// in the left half, which is how the switch test chooses its direction.
Point<float> valueCentre (const QWKControl& c, float dx = 0.0f)
{
    const auto& r = c.getDescriptor().contentRect;
    return { r.x + r.width / 2.0f + dx, r.y + r.height / 2.0f };
}
} // namespace

TEST (IndexedControl, TwoValuedSwitchFlipsOnEitherHalfReturnAndArrows)
{
    IndexedRig rig (compressionOnOff);
    const float start = rig.plain();
    // The row holds 0 or 1, so this is the opposite value whatever the default happens to be.
    const float other = 1.0f - start;
    rig.click (valueCentre (rig.control, 6.0f)); // right half: up, wrapping
    EXPECT_EQ (rig.plain(), other);
    rig.click (valueCentre (rig.control, -6.0f)); // left half: down, wrapping
    EXPECT_EQ (rig.plain(), start);
    EXPECT_TRUE (rig.gesturesBalanced());

    rig.focus();
    rig.pressKey (Map::Key::enter);
    EXPECT_EQ (rig.plain(), other);
    // Starts from a known 0 so that Down and Up move between the two choices without wrapping.
    // Down raises the value, the reverse of a slider.
    rig.setPlain (0.0f);
    rig.pressKey (Map::Key::down); // the next choice, as in a list
    EXPECT_EQ (rig.plain(), 1.0f);
    rig.pressKey (Map::Key::up);
    EXPECT_EQ (rig.plain(), 0.0f);
    EXPECT_TRUE (rig.gesturesBalanced());
}

TEST (IndexedControl, ResetMetersSpringsBackUnlessShiftLatches)
{
    IndexedRig rig (resetMeters);
    auto& flash = rig.control.getControlPainter()->channel (QWKIndexedControl::flashChannel);
    const auto centre = valueCentre (rig.control);

    rig.control.mouseDown (rig.mouse (centre, 1000));
    EXPECT_EQ (rig.plain(), 1.0f);
    for (int i = 0; i < 20; ++i) // let the press flash finish
        flash.advance();
    // The press flash has to be over and noticed by the control before the release. Otherwise a
    // running channel afterwards could be left over from the press instead of started by the
    // release.
    rig.control.update (false);
    ASSERT_FALSE (flash.isRunning());
    rig.control.mouseUp (rig.mouse (centre, 1100)); // a short press: no flash
    EXPECT_EQ (rig.plain(), 0.0f);
    EXPECT_FALSE (flash.isRunning());

    rig.control.mouseDown (rig.mouse (centre, 2000));
    for (int i = 0; i < 20; ++i)
        flash.advance();
    rig.control.update (false);
    // Held from 2000 to 2300, against 100 ms in the first press, so the limit for a release flash
    // lies between the two. The zero progress checked below shows a fresh start, not a resumed
    // one.
    rig.control.mouseUp (rig.mouse (centre, 2300)); // held 300 ms: flash
    EXPECT_TRUE (flash.isRunning());
    EXPECT_FLOAT_EQ (flash.progress.load(), 0.0f);
    EXPECT_FLOAT_EQ (flash.duration.load(), 125.0f);
    EXPECT_EQ (rig.plain(), 0.0f);

    // Shift is down only at the release, and the value stays at 1 instead of springing back. The
    // gesture must still be closed, as the balance check confirms.
    rig.click (centre, 3000, 3050, ModifierKeys::shiftModifier);
    EXPECT_EQ (rig.plain(), 1.0f);
    EXPECT_TRUE (rig.gesturesBalanced());
}

TEST (IndexedControl, ReadoutMenuListsEveryChoiceAndSetsTheChosenOne)
{
    IndexedRig rig (readout);
    rig.setPlain (3.0f);
    rig.click (valueCentre (rig.control));
    ASSERT_EQ (rig.menus.size(), 1u);
    const auto& shown = rig.menus[0];
    // The -1 stands for no ticked item, so a menu without a tick fails the check below. Item
    // numbers are one above the values because 0 is the menu's dismissal result: value 3 is item
    // 4.
    int items = 0, ticked = -1;
    for (PopupMenu::MenuItemIterator it (shown.menu); it.next();)
    {
        ++items;
        if (it.getItem().isTicked) ticked = it.getItem().itemID;
    }
    EXPECT_EQ (items, 12);
    EXPECT_EQ (ticked, 4);
    EXPECT_EQ (shown.options.getStandardItemHeight(), 22);
    EXPECT_EQ (shown.options.getMinimumWidth(), 70);
    EXPECT_EQ (shown.options.getInitiallySelectedItemId(), 4);
    EXPECT_EQ (rig.control.getOpenMenuCount(), 1);
    EXPECT_TRUE (rig.control.keyInputSuspended);

    shown.done (8); // item n sets value n - 1
    EXPECT_EQ (rig.plain(), 7.0f);
    EXPECT_EQ (rig.control.getOpenMenuCount(), 0);
    EXPECT_FALSE (rig.control.keyInputSuspended);
    EXPECT_TRUE (rig.gesturesBalanced());

    // The arrows step to the neighbouring allowed choice (wrapping) without
    // a menu.
    auto& param = rig.control.getParameter();
    // Works out the expected result independently of the control: it tries each distance in turn
    // and returns the first allowed value. Adding 12 keeps the remainder from going negative, so
    // one step down from 0 gives 11. With nothing allowed it returns the start.
    const auto neighbour = [&] (float from, int direction) {
        for (int k = 1; k <= 12; ++k)
        {
            const float v = (float) (((int) from + direction * k + 12) % 12);
            if (param.isValueAllowed (v)) return v;
        }
        return from;
    };
    const float chosen = rig.plain();
    // One pixel in from the left edge lands on the down arrow, and one pixel in from the right
    // edge, further on, lands on the up arrow.
    rig.click ({ 1.0f, 12.0f });
    EXPECT_EQ (rig.plain(), neighbour (chosen, -1));
    const float down = rig.plain();
    rig.click ({ rig.control.getDescriptor().bounds.width - 1.0f, 12.0f });
    EXPECT_EQ (rig.plain(), neighbour (down, 1));
    EXPECT_EQ (rig.menus.size(), 1u);
}

TEST (IndexedControl, MenuDismissalResetsOnlyWhenTheUserDismissedIt)
{
    const float defaultValue = plainDefault (MRV0066::parameterTable(), readout);
    // Must differ from the default, or a reset would leave the value as it was and the cases could
    // not be told apart.
    const float other = defaultValue == 5.0f ? 6.0f : 5.0f;
    struct Case
    {
        std::int64_t dismissAfterMs;
        int doubleClickKeyEntry;
        bool reset;
    };
    // Only a quick dismissal resets the value, and only with doubleClickKeyEntry at 0. At 600 ms
    // after the press it is a plain dismissal, and with the option at 1 even 100 ms leaves the
    // value alone.
    for (const auto& c : { Case { 100, 0, true }, Case { 600, 0, false }, Case { 100, 1, false } })
    {
        IndexedRig rig (readout);
        rig.control.doubleClickKeyEntry = c.doubleClickKeyEntry;
        rig.setPlain (other);
        rig.click (valueCentre (rig.control), 1000, 1020);
        ASSERT_EQ (rig.menus.size(), 1u);
        rig.wallMs = 1000 + c.dismissAfterMs;
        rig.menus[0].done (0);
        EXPECT_EQ (rig.plain(), c.reset ? defaultValue : other) << c.dismissAfterMs << " " << c.doubleClickKeyEntry;
        EXPECT_EQ (rig.control.getOpenMenuCount(), 0);
    }

    // A host change while the menu is open re-shows it; the old menu's
    // dismissal (result 0) comes within 500 ms of the press but is ours.
    IndexedRig rig (readout);
    rig.setPlain (other);
    rig.click (valueCentre (rig.control), 1000, 1020);
    rig.wallMs = 1100;
    rig.setPlain (2.0f);
    // The change made a second menu appear while the first callback is still owed, so both count
    // as open.
    ASSERT_EQ (rig.menus.size(), 2u);
    EXPECT_EQ (rig.control.getOpenMenuCount(), 2);
    rig.menus[0].done (0);
    EXPECT_EQ (rig.plain(), 2.0f);
    EXPECT_EQ (rig.control.getOpenMenuCount(), 1);
    // Keys stay suspended until the last open menu has reported back. Resuming at the first
    // callback would let keys through while the new menu is still up.
    EXPECT_TRUE (rig.control.keyInputSuspended);
    rig.menus[1].done (0); // the user's own dismissal of the new one
    // The clock still reads 1100, within the time limit of the original press, so dismissing the
    // current menu resets the value where the replaced menu's callback did not.
    EXPECT_EQ (rig.plain(), defaultValue);
    EXPECT_FALSE (rig.control.keyInputSuspended);
}

TEST (IndexedControl, PillAndChoiceAreDrawnInsideTheValueRectangle)
{
    for (const unsigned index : { compressionOnOff, applyButton, readout })
        for (const int scheme : { 0, 1 })
            for (const int scale : { 1, 2 })
            {
                IndexedRig rig (index);
                rig.setPlain (1.0f);
                rig.control.setDisplayOptions (0, scheme, true);
                rig.control.update (true);
                const auto& d = rig.control.getDescriptor();
                const auto image = paintControl (rig.control, scale);
                ASSERT_NE (image, nullptr);
                const auto& r = d.contentRect;
                int inside = 0;
                // The rectangle is in control units and the image in device pixels, so the edges
                // are multiplied by the scale. A pixel counts when its alpha is above 32 of 255,
                // which leaves out faint edges.
                for (int y = (int) (r.y * scale); y < (int) ((r.y + r.height) * scale); ++y)
                    for (int x = (int) (r.x * scale); x < (int) ((r.x + r.width) * scale); ++x)
                        inside += (image->pixel (x, y) >> 24) > 0x20u ? 1 : 0;
                // The limit grows with the pixel area: more than 4 pixels at scale 1 and more than
                // 16 at scale 2, the same drawn area in both.
                EXPECT_GT (inside, 4 * scale * scale) << index << " scheme " << scheme << " scale " << scale;
            }
}

TEST (IndexedControl, OutOfRangeValuesDrawWithoutThrowing)
{
    IndexedRig rig (readout);
    auto painter = rig.control.getControlPainter();
    auto surface = gfx::Surface::makeRaster (gfx::ImageInfo::makeNative (80, 30));
    // The painter's value runs from 0 to 1 over the row's choices. These lie below and above that
    // range and are written straight into its record, so the painter must handle the choice it
    // derives from them by itself.
    for (const float v : { -0.5f, 1.5f, 40.0f })
    {
        painter->editPending().value = v;
        painter->publish();
        EXPECT_NO_THROW (painter->paint (surface->canvas())) << v;
    }
    QWDrawingItemList list;
    auto doc = QWDrawingJSON::getShared();
    ASSERT_NE (doc, nullptr);
    // The readout has twelve choices, so 99 names none, and -1 is no row. Both lookups must leave
    // the list empty rather than throw.
    EXPECT_NO_THROW (loadValueDrawing (list, *doc, readout, 99, 0, 0));
    EXPECT_NO_THROW (loadValueDrawing (list, *doc, -1, -1, 0, 1));
    EXPECT_TRUE (list.items.empty());
}

namespace
{
// The largest alpha in a rectangle of the image.
std::uint32_t maxAlpha (const std::shared_ptr<const gfx::Image>& image, Rectangle<int> area)
{
    std::uint32_t best = 0;
    // A widened column can reach past the image, so it is clipped before pixels are read. An area
    // wholly outside gives 0.
    area = area.getIntersection ({ 0, 0, image->width(), image->height() });
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            best = std::max (best, image->pixel (x, y) >> 24);
    return best;
}

// Advances each animation channel 60 steps without painting, so the next paint shows the end state
// and not a frame on the way there.
void settle (QWKControl& control)
{
    for (int i = 0; i < 60; ++i)
        for (auto& channel : control.getPainter()->animations)
            channel->advance();
}
} // namespace

TEST (IndexedControl, FocusRingHugsTheValueRectangle)
{
    // The row of the little-room case with more height around the same value rectangle. Only the
    // space differs, and with it the ring's offset goes from 2 to 3.
    ExtendedTable roomy (compressionOnOff, [] (ParameterDescriptor& row) { row.bounds.height = 40.0f; });
    struct Case
    {
        const char* what;
        unsigned index;
        const ParameterTable* table;
        float offset;
    };
    const auto* compressor = &MRV0066::parameterTable();
    for (const Case c : { Case { "style 5 (Master On/Off)", 0, compressor, 0.0f },
                          Case { "style 0 on/off (Reset Meters)", resetMeters, compressor, 1.0f },
                          Case { "little room (Comp Listen)", compressionOnOff, compressor, 2.0f },
                          Case { "little room (Readout)", readout, compressor, 2.0f },
                          Case { "room to spare", ExtendedTable::extraRow, &roomy.view, 3.0f } })
    {
        SCOPED_TRACE (c.what);
        IndexedRig rig (c.index, *c.table);
        const auto& d = rig.control.getDescriptor();
        const auto ring = rig.control.focusRingData();
        EXPECT_EQ (ring->offset, c.offset);
        EXPECT_TRUE (ring->enabled);
        EXPECT_EQ (ring->kind, 0);
        EXPECT_EQ (ring->x, d.contentRect.x);
        EXPECT_EQ (ring->y, d.contentRect.y);
        EXPECT_EQ (ring->width, d.contentRect.width);
        EXPECT_EQ (ring->height, d.contentRect.height);
        EXPECT_EQ (ring->radius, d.cornerRadius);
        // Half a byte step is the largest error left when a channel is rounded to one of 256
        // levels, so a colour stored in bytes still passes.
        EXPECT_NEAR (ring->colour.r, d.primaryColour.red, 0.5 / 255.0);
        EXPECT_NEAR (ring->colour.g, d.primaryColour.green, 0.5 / 255.0);
        EXPECT_NEAR (ring->colour.b, d.primaryColour.blue, 0.5 / 255.0);
        EXPECT_EQ (ring->colour.a, 1.0f);
    }
}

// The arrows of a menu control: in 4-pixel columns inside the value
// rectangle (kind 13) or outside it (kind 3), at a quarter of the accent's
// alpha, the hovered one easing to full alpha at 1.5 times the size.
TEST (IndexedControl, ArrowGlyphsSitInTheirColumnsAndLightUpWhenHovered)
{
    // Makes room for arrows outside the value rectangle. With the rectangle at x 14 the left
    // column starts at 14 - 10 = 4, and the added width lets the right column, 6 to 10 pixels past
    // the right edge, stay inside the bounds.
    ExtendedTable kind3 (readout, [] (ParameterDescriptor& row) {
        row.widgetKind = WidgetKind::indexedArrows;
        row.contentRect.x = 14.0f;
        row.bounds.width += 22.0f;
    });
    struct Case
    {
        const char* what;
        unsigned index;
        const ParameterTable* table;
        float leftColumn, rightColumn; // offsets from the value rectangle's left and right edges
    };
    for (const Case c : { Case { "kind 13", readout, &MRV0066::parameterTable(), 4.0f, -8.0f },
                          Case { "kind 3", ExtendedTable::extraRow, &kind3.view, -10.0f, 6.0f } })
        for (const int scale : { 1, 2 })
        {
            SCOPED_TRACE (String (c.what) + " scale " + String (scale));
            IndexedRig rig (c.index, *c.table);
            settle (rig.control);
            const auto& r = rig.control.getDescriptor().contentRect;
            // Gives a column in device pixels, 4 units wide and widened by grow on both sides. A
            // grow of 3 makes it 10 units, to take in the enlarged hovered glyph.
            const auto column = [&] (float x, float grow) {
                return Rectangle<float> (x - grow, r.y, 4.0f + 2.0f * grow, r.height) * (float) scale;
            };
            const float left = r.x + c.leftColumn, right = r.x + r.width + c.rightColumn;

            auto image = paintControl (rig.control, scale);
            for (const float x : { left, right })
            {
                // A quarter of 255 is about 64. The bounds of 48 and 72 leave some room for edge
                // smoothing but rule out both a missing glyph and a lit one.
                const auto a = maxAlpha (image, column (x, 0.0f).getSmallestIntegerContainer());
                EXPECT_GE (a, 0x30u) << x; // 0.25 x 255 where the glyph is solid
                EXPECT_LE (a, 0x48u) << x;
            }

            // Hover the right arrow: its level eases by e^(-5 / (60 x 0.25)) per frame.
            rig.control.mouseMove (rig.mouse ({ right + 2.0f, r.y + r.height / 2.0f }, 2000));
            ASSERT_EQ (rig.control.getControlPainter()->hoveredArrow.load(), 2);
            // The exponent is -5 / 15, so k is about 0.717 and the level covers about 28 percent
            // of the remaining way with each paint: 0.283, 0.487, then 0.632. The other arrow must
            // stay at exactly 0.
            const long double k = std::exp (-5.0L / (60.0L * 0.25L));
            long double expected = 0.0L;
            for (int frame = 0; frame < 3; ++frame)
            {
                image = paintControl (rig.control, scale);
                expected = 1.0L + k * (expected - 1.0L);
                EXPECT_NEAR (rig.control.getControlPainter()->lastArrowLevel[2], (double) expected, 1e-4) << frame;
                EXPECT_EQ (rig.control.getControlPainter()->lastArrowLevel[1], 0.0f);
            }
            settle (rig.control);
            // Once the channels have finished, the level is exactly 1, not merely close to it,
            // although the easing formula alone would never reach it. The left arrow must still
            // have its resting alpha.
            image = paintControl (rig.control, scale);
            EXPECT_EQ (rig.control.getControlPainter()->lastArrowLevel[2], 1.0f);
            EXPECT_GE (maxAlpha (image, column (right, 3.0f).getSmallestIntegerContainer()), 0xF0u);
            EXPECT_LE (maxAlpha (image, column (left, 0.0f).getSmallestIntegerContainer()), 0x48u);
        }
}

// Choices that have artwork appear in the menu as that artwork, in the
// menu's text colour; the others as text.
TEST (IndexedControl, MenuShowsChoiceDrawingsInTheTextColour)
{
    IndexedRig rig (readout);
    rig.control.showValueMenu();
    ASSERT_EQ (rig.menus.size(), 1u);
    const auto document = QWDrawingJSON::getShared()->getDocument();
    ASSERT_NE (document, nullptr);
    // Artwork is keyed by row number and then by choice value, both as text. Item numbers start at
    // 1, hence the itemID - 1 in the lookup below.
    const auto& artwork = (*document)["param-string-translations"][std::to_string (readout)];
    const std::uint32_t textColour = rig.control.scaffold->getColour (textColourId);
    int drawn = 0;
    for (PopupMenu::MenuItemIterator it (rig.menus[0].menu); it.next();)
    {
        const auto& item = it.getItem();
        const bool hasArtwork = artwork.contains (std::to_string (item.itemID - 1));
        auto* custom = dynamic_cast<QWKDrawableCustomComponent*> (item.customComponent.get());
        EXPECT_EQ (custom != nullptr, hasArtwork) << item.itemID;
        EXPECT_EQ (item.text.isEmpty(), hasArtwork) << item.itemID;
        if (custom == nullptr) continue;
        ++drawn;
        EXPECT_EQ (custom->item.itemID, item.itemID);
        // Only the first drawing has to hold shapes. The colour checks then run over all the
        // drawings, so whatever the others contain must be recoloured too.
        ASSERT_FALSE (custom->drawings[0].items.empty());
        for (const auto& list : custom->drawings)
            for (const auto& shape : list.items)
            {
                EXPECT_EQ (shape.fillShader, nullptr);
                // A fill of 0 means unfilled and must stay so, which is why it is accepted beside
                // the text colour.
                EXPECT_TRUE (shape.fillColour == 0 || shape.fillColour == textColour);
                EXPECT_TRUE (! shape.hasStroke || shape.strokeColour == textColour);
                EXPECT_TRUE (! shape.hasShadow || shape.shadowColour == textColour);
            }
    }
    // Without this, a document with no artwork for the row would skip the checks on shapes and the
    // test would pass without examining a drawing.
    EXPECT_GT (drawn, 0);
}

TEST (IndexedControl, RecolouringTurnsGradientsSolidAndLeavesUnfilledShapesUnfilled)
{
    QWDrawingItemList list;
    QWDrawingItem gradient, outlineOnly;
    const gfx::Color stops[2] = { 0xff00ff00u, 0xffff0000u };
    gradient.fillShader =
        gfx::Shader::makeLinearGradient ({ 0.0f, 0.0f }, { 10.0f, 0.0f }, stops, nullptr, 2, gfx::TileMode::clamp);
    // The test later expects this shader to be gone, which would prove nothing if it had never
    // been created.
    ASSERT_NE (gradient.fillShader, nullptr);
    gradient.hasShadow = true;
    outlineOnly.hasStroke = true;
    outlineOnly.strokeColour = 0xff0000ffu;
    list.items = { gradient, outlineOnly };
    recolourDrawing (list, 0xff123456u);
    EXPECT_EQ (list.items[0].fillShader, nullptr);
    EXPECT_EQ (list.items[0].fillColour, 0xff123456u);
    EXPECT_EQ (list.items[0].shadowColour, 0xff123456u);
    // The outline had no fill before, and giving it the new colour would turn it into a solid
    // block.
    EXPECT_EQ (list.items[1].fillColour, 0u);
    EXPECT_EQ (list.items[1].strokeColour, 0xff123456u);
}

// Every pill style probed inside the pill's corner (away from the label)
// on a copy of Comp Listen with a roomy value rectangle and no artwork.
TEST (IndexedControl, PillStylesFillAsTheirValueAsks)
{
    struct Case
    {
        int style, momentary;
        float value;
        int fillAlpha; // 0: nothing inside the pill
        float shade;   // channel factor of the accent
    };
    // Styles 1, 2 and 4 fill only at value 1, while 3 and 8 fill at both values and 8 gets darker
    // at 1. Style 11, run as momentary, fills at 1 with an alpha of 77, about 30 percent.
    for (const Case c : { Case { 1, 0, 1, 255, 1 }, Case { 1, 0, 0, 0, 1 }, Case { 2, 0, 1, 255, 1 },
                          Case { 2, 0, 0, 0, 1 }, Case { 3, 0, 0, 255, 1 }, Case { 3, 0, 1, 255, 1 },
                          Case { 4, 0, 1, 255, 1 }, Case { 4, 0, 0, 0, 1 }, Case { 8, 0, 0, 255, 1 },
                          Case { 8, 0, 1, 255, 5.0f / 7.0f }, Case { 11, 1, 1, 77, 1 }, Case { 11, 1, 0, 0, 1 } })
        for (const int scheme : { 0, 1 })
        {
            SCOPED_TRACE (String ("style ") + String (c.style) + " value " + String (c.value) + " scheme "
                          + String (scheme));
            ExtendedTable table (compressionOnOff, [&c] (ParameterDescriptor& row) {
                row.widgetStyle = WidgetStyle (c.style);
                row.momentary = c.momentary;
                row.contentRect = { 3.0f, 3.0f, 60.0f, 30.0f };
                row.bounds.width = 66.0f;
                row.bounds.height = 36.0f;
            });
            // The rig works on the table's view, so the table is declared first and is destroyed
            // after it.
            IndexedRig rig (ExtendedTable::extraRow, table.view);
            rig.setPlain (c.value);
            rig.control.setDisplayOptions (0, scheme, false);
            settle (rig.control);
            const auto image = paintControl (rig.control);
            // The value rectangle starts at (3, 3), so this pixel lies four in from its corner on
            // both axes, past the rounding and the edge smoothing.
            const std::uint32_t pixel = image->pixel (7, 7);
            ASSERT_EQ ((int) (pixel >> 24), c.fillAlpha);
            // An unfilled pill leaves a fully transparent pixel, which has no accent colour to
            // compare.
            if (c.fillAlpha == 0) continue;
            const auto& row = table.descriptors.back();
            const RgbColour& accent = scheme == 1 ? row.secondaryColour : row.primaryColour;
            int channel = 0;
            for (const float a : { accent.red, accent.green, accent.blue })
            {
                // Rounded to a byte, shaded (truncated), premultiplied.
                const long double byte = std::round ((long double) a * 255.0L);
                // Style 8 at value 1 takes a channel byte of 200 to 142.86, cut to 142. An
                // unshaded 200 under an alpha of 77 is premultiplied to about 60.4.
                const long double shaded = c.shade == 1.0f ? byte : std::floor (byte * 0.71428573L);
                const long double premultiplied = shaded * c.fillAlpha / 255.0L;
                // Gives 16, 8 and 0 in turn, matching the red, green, blue order of the loop with
                // the pixel's layout, where alpha takes the top byte.
                const int shift = 16 - 8 * channel++;
                EXPECT_NEAR ((int) ((pixel >> shift) & 0xff), (double) premultiplied, 1.5) << shift;
            }
        }
}

} // namespace test_QWKIndexedControl
