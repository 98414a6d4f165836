// The palette: every scheme colour against JUCE's own HSV and grey
// conversions and against the stated values; palette construction and
// look-ups; a component's colours over the look-and-feel's.
#include "gui/framework/QWKColorPalette.h"
#include "gui/framework/QWKLookAndFeel.h"
#include "gui/framework/QWKSkiaComponent.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>

using namespace juce;

namespace
{

// How a colour is formed, in each scheme, by JUCE's colour class.
Colour hsv (float h, float s, float v, int alpha) { return Colour (h, s, v, static_cast<uint8> (alpha)); }

struct Entry
{
    std::int32_t id;
    std::uint32_t light, dark;  // the stated values
    Colour lightRule, darkRule; // the rule, through juce::Colour
};

std::vector<Entry> entries()
{
    const Colour lightText = Colours::black.withAlpha (static_cast<uint8> (0xD9));
    const Colour darkText = Colours::white.withAlpha (static_cast<uint8> (0xD9));
    const Colour fixed = Colour (0xffd53943u);
    return {
        { 0x3000001, 0xffd53943, 0xffd53943, fixed, fixed },
        { 0x3000002, 0xffa02229, 0xffa02229, Colour (0xffa02229u), Colour (0xffa02229u) },
        { 0x3000003, 0xf2ffffff, 0xf2ffffff, Colours::white.withAlpha (static_cast<uint8> (0xF2)),
          Colours::white.withAlpha (static_cast<uint8> (0xF2)) },
        { 0x3000004, 0xbfffffff, 0xbfffffff, Colours::white.withAlpha (static_cast<uint8> (0xBF)),
          Colours::white.withAlpha (static_cast<uint8> (0xBF)) },
        { 0x3000005, 0xd9000000, 0xd9ffffff, lightText, darkText },
        { 0x3000006, 0xfff2f2f2, 0xff0d0d0d, Colour::greyLevel (0.95f), Colour::greyLevel (0.05f) },
        { 0x3000007, 0x8cff99a0, 0x8cff4450, hsv (0.9893162f, 0.4f, 1.0f, 140),
          hsv (0.9893162f, 0.7323943f, 1.0f, 140) },
        { 0x3000008, 0xfff2f2f2, 0xff393939, Colour::greyLevel (0.95f), Colour::greyLevel (0.225f) },
        { 0x3000009, 0xfff2f2f2, 0xff2a2a2a, Colour::greyLevel (0.95f), Colour::greyLevel (0.165f) },
        { 0x300000A, 0xffb8b8b8, 0xff858585, Colour::greyLevel (0.72f), Colour::greyLevel (0.52f) },
        // No rule is stated for the slider fill: the nearest greys.
        { 0x300000B, 0xfff7f7f7, 0xff1a1a1a, Colour::greyLevel (0.97f), Colour::greyLevel (0.1f) },
        { 0x1006502, 0xffffffff, 0xffffffff, Colours::white, Colours::white },
        { 0x1000205, 0xffdd6068, 0xffdd6068, Colour (0xffdd6068u), Colour (0xffdd6068u) },
        { 0x1000206, 0xffffffff, 0xffffffff, Colours::white, Colours::white },
        { 0x1000201, 0xffffffff, 0xffffffff, Colours::white, Colours::white },
        { 0x1000202, 0x6642a1c7, 0x6642a1c7, hsv (0.5472222f, 0.67f, 0.78f, 102), hsv (0.5472222f, 0.67f, 0.78f, 102) },
        { 0x1000600, 0xd9000000, 0xd9ffffff, lightText, darkText },
        { 0x1000800, 0xd9000000, 0xd9ffffff, lightText, darkText },
        { 0x1000900, 0x4c3388ff, 0xa6408fff, hsv (0.5972222f, 0.8f, 1.0f, 76), hsv (0.5972222f, 0.75f, 1.0f, 166) },
        { 0x1000700, 0xfff2f2f2, 0xff2a2a2a, Colour::greyLevel (0.95f), Colour::greyLevel (0.165f) },
        { 0x1001b00, 0xfff2f2f2, 0xff383838, Colour::greyLevel (0.95f), Colour::greyLevel (0.22f) },
        { 0x1001c00, 0xd9000000, 0xd9ffffff, lightText, darkText },
        { 0x1000401, 0x26000000, 0x26ffffff, Colours::black.withAlpha (static_cast<uint8> (0x26)),
          Colours::white.withAlpha (static_cast<uint8> (0x26)) },
        { 0x1000400, 0xff737373, 0xffa6a6a6, Colour::greyLevel (0.45f), Colour::greyLevel (0.65f) },
    };
}

std::map<std::int32_t, std::uint32_t> schemeMap (int scheme)
{
    std::map<std::int32_t, std::uint32_t> m;
    for (const auto list : { QWKColourList::base, QWKColourList::scheme })
        for (const auto& [id, colour] : makeSchemeColours (scheme, list))
            EXPECT_TRUE (m.emplace (id, colour).second) << std::hex << id;
    return m;
}

} // namespace

TEST (QWKColorPalette, JuceColourIdsAreTheStatedNumbers)
{
    EXPECT_EQ (ToggleButton::tickColourId, 0x1006502);
    EXPECT_EQ (TextEditor::outlineColourId, 0x1000205);
    EXPECT_EQ (TextEditor::focusedOutlineColourId, 0x1000206);
    EXPECT_EQ (TextEditor::textColourId, 0x1000201);
    EXPECT_EQ (TextEditor::highlightColourId, 0x1000202);
    EXPECT_EQ (PopupMenu::textColourId, 0x1000600);
    EXPECT_EQ (PopupMenu::highlightedTextColourId, 0x1000800);
    EXPECT_EQ (PopupMenu::highlightedBackgroundColourId, 0x1000900);
    EXPECT_EQ (PopupMenu::backgroundColourId, 0x1000700);
    EXPECT_EQ (TooltipWindow::backgroundColourId, 0x1001b00);
    EXPECT_EQ (TooltipWindow::textColourId, 0x1001c00);
    EXPECT_EQ (ScrollBar::trackColourId, 0x1000401);
    EXPECT_EQ (ScrollBar::thumbColourId, 0x1000400);
}

// All 24 entries in both schemes: our conversion agrees with JUCE's colour
// class applying the rule, and with the stated value.
TEST (QWKColorPalette, SchemeColoursFollowTheRules)
{
    const auto light = schemeMap (2), dark = schemeMap (1), alsoLight = schemeMap (0);
    EXPECT_EQ (light.size(), 24u);
    EXPECT_EQ (makeSchemeColours (2, QWKColourList::base).size(), 9u);
    EXPECT_EQ (makeSchemeColours (2, QWKColourList::scheme).size(), 15u);
    for (const auto& e : entries())
    {
        SCOPED_TRACE (testing::Message() << std::hex << e.id);
        ASSERT_TRUE (light.count (e.id) && dark.count (e.id));
        EXPECT_EQ (light.at (e.id), e.lightRule.getARGB());
        EXPECT_EQ (dark.at (e.id), e.darkRule.getARGB());
        EXPECT_EQ (light.at (e.id), e.light);
        EXPECT_EQ (dark.at (e.id), e.dark);
        EXPECT_EQ (alsoLight.at (e.id), e.light); // any scheme but 1 is light
    }
}

// Our HSB conversion against JUCE's over a grid that reaches every sector
// and the rounding edges.
TEST (QWKColorPalette, HsbConversionMatchesJuce)
{
    for (int h = 0; h <= 72; ++h)
        for (const float s : { 0.0f, 0.1f, 0.33f, 0.5f, 0.75f, 1.0f, 1.3f })
            for (const float v : { 0.0f, 0.05f, 0.5f, 0.7323943f, 0.98f, 1.0f, 1.2f })
            {
                const float hue = static_cast<float> (h) / 72.0f + (h % 3 == 0 ? 1.0f : 0.0f);
                EXPECT_EQ (hsbToArgb (hue, s, v, 200), Colour (hue, s, v, static_cast<uint8> (200)).getARGB())
                    << hue << " " << s << " " << v;
            }
}

TEST (QWKColorPalette, ConstructionAndLookups)
{
    const QWKColorPalette palette ({ { 5, 0xff000005 }, { -2, 0xff0000fe }, { 3, 0x11 }, { 5, 0xff000055 } });
    const std::vector<std::pair<std::int32_t, std::uint32_t>> expected = { { -2, 0xff0000fe },
                                                                           { 3, 0x11 },
                                                                           { 5, 0xff000055 } };
    EXPECT_EQ (palette.entries(), expected);
    std::uint32_t c = 7;
    EXPECT_FALSE (palette.lookup (4, c));
    EXPECT_EQ (c, 7u);
    EXPECT_EQ (palette.getColour (4), 0u);
    EXPECT_EQ (palette.getColour (-2), 0xff0000feu);

    const QWKColorPalette empty ({});
    EXPECT_EQ (empty.size(), 0u);
    EXPECT_FALSE (empty.contains (0));
}

// Own palette first, then the look-and-feel's scheme palette, then 0.
TEST (QWKColorPalette, ScaffoldColours)
{
    QWKSkiaComponent::Scaffold scaffold;
    ASSERT_NE (scaffold.lookAndFeel, nullptr);
    EXPECT_EQ (scaffold.loadPalette(), nullptr);
    EXPECT_EQ (scaffold.getColour (textColourId), 0xd9000000u);
    EXPECT_EQ (scaffold.getColour (12345), 0u);

    scaffold.setColour (0, 0xff112233);
    const auto first = scaffold.loadPalette();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (scaffold.getColour (0), 0xff112233u);

    // The same colour again publishes nothing; a new colour for the id
    // changes it in place (the same palette object).
    scaffold.setColour (0, 0xff112233);
    EXPECT_EQ (scaffold.loadPalette(), first);
    scaffold.setColour (0, 0xff445566);
    EXPECT_EQ (scaffold.loadPalette(), first);
    EXPECT_EQ (first->getColour (0), 0xff445566u);

    // A new id publishes a new palette; a reader holding the old one keeps
    // every old colour.
    scaffold.setColour (textColourId, 0xff00ff00);
    const auto second = scaffold.loadPalette();
    EXPECT_NE (second, first);
    EXPECT_EQ (first->getColour (0), 0xff445566u);
    EXPECT_FALSE (first->contains (textColourId));
    EXPECT_EQ (scaffold.getColour (textColourId), 0xff00ff00u); // own colour wins over the scheme's
    EXPECT_EQ (scaffold.getColour (0), 0xff445566u);

    // An empty own palette falls through to the scheme.
    scaffold.storePalette (std::make_shared<QWKColorPalette> (std::vector<std::pair<std::int32_t, std::uint32_t>> {}));
    EXPECT_EQ (scaffold.getColour (accentColourId), 0xffd53943u);
}

// A reader on another thread sees each colour whole while the message
// thread changes and adds colours.
TEST (QWKColorPalette, ReadersSeeWholeColours)
{
    QWKSkiaComponent::Scaffold scaffold;
    scaffold.setColour (1, 0x11111111);
    std::atomic<bool> done { false };
    std::thread reader ([&] {
        while (! done.load())
        {
            const std::uint32_t c = scaffold.getColour (1);
            EXPECT_TRUE (c == 0x11111111u || c == 0x22222222u) << std::hex << c;
        }
    });
    for (int i = 0; i < 2000; ++i)
    {
        scaffold.setColour (1, (i & 1) ? 0x11111111u : 0x22222222u);
        if (i % 100 == 0) scaffold.setColour (1000 + i, 0xff000000u);
    }
    done.store (true);
    reader.join();
}
