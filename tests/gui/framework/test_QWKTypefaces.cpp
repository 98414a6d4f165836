// Font roles: which typeface each role resolves to, at which coordinates,
// the embedded fonts used in place, and the paragraphs' font collection.
#include "platform/gfx/FontMgr.h"
#include "gui/framework/QWKEmbeddedResources.h"
#include "gui/framework/QWKParagraph.h"
#include "gui/framework/QWKTextStyle.h"
#include "gui/framework/QWKTypefaces.h"

#include <gtest/gtest.h>
#include <hb.h>

#include <cmath>
#include <map>

namespace
{

constexpr std::uint32_t wght = gfx::fourCharTag ('w', 'g', 'h', 't');
constexpr std::uint32_t wdth = gfx::fourCharTag ('w', 'd', 't', 'h');
constexpr std::uint32_t slnt = gfx::fourCharTag ('s', 'l', 'n', 't');

std::map<std::uint32_t, float> coordinates (const gfx::Typeface& t)
{
    std::map<std::uint32_t, float> m;
    for (const auto& c : t.variationCoordinates())
        m[c.axis] = c.value;
    return m;
}

const void* bytesOf (const gfx::Typeface& t)
{
    hb_blob_t* blob = hb_face_reference_blob (hb_font_get_face (t.harfBuzzFont()));
    unsigned length = 0;
    const void* data = hb_blob_get_data (blob, &length);
    hb_blob_destroy (blob);
    return data;
}

} // namespace

TEST (QWKTypefaces, TextRolesCloneTheTextFont)
{
    const struct
    {
        std::int32_t role;
        float weight, width, slant;
    } roles[] = {
        { QWKTextRegular, 600, 90, 0 },      { QWKTextItalic, 500, 90, -10 },    { QWKTextBold, 800, 100, 0 },
        { QWKTextBoldNarrow, 800, 60, 0 },   { QWKTextBoldNumbers, 800, 50, 0 }, { QWKTextNarrowest, 500, 50, -10 },
        { QWKTextTableNumbers, 550, 80, 0 }, { QWKSwissNumbers, 700, 50, 0 },
    };
    for (const auto& r : roles)
    {
        SCOPED_TRACE (r.role);
        const auto face = getTypeface (r.role);
        ASSERT_NE (face, nullptr);
        EXPECT_EQ (face->familyName(), "Inter");
        const auto c = coordinates (*face);
        EXPECT_FLOAT_EQ (c.at (wght), r.weight);
        EXPECT_FLOAT_EQ (c.at (slnt), r.slant);
        // Inter has no width axis: the width is a horizontal scale.
        EXPECT_FLOAT_EQ (face->syntheticWidth(), r.width / 100.0f);
        EXPECT_EQ (getTypeface (r.role), face); // made once
    }
    // Role 13 is the text font as stored.
    const auto variable = getTypeface (QWKTextVariable);
    EXPECT_FLOAT_EQ (coordinates (*variable).at (wght), 400.0f);
    EXPECT_FLOAT_EQ (variable->syntheticWidth(), 1.0f);
}

// Bold narrow (width 60) against bold at full width: every advance is 60 %.
TEST (QWKTypefaces, WidthSixtyIsSixtyPercent)
{
    const auto narrow = getTypeface (QWKTextBoldNarrow);
    const auto full = makeVariableTextTypeface (800, 100, 0);
    for (char32_t c : U"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789")
    {
        if (c == 0) continue;
        const gfx::GlyphID g = full->unicharToGlyph (static_cast<gfx::Unichar> (c));
        EXPECT_NEAR (narrow->glyphAdvance (g) / full->glyphAdvance (g), 0.6, 0.006) << static_cast<char> (c);
    }
}

TEST (QWKTypefaces, OtherRolesAndOutOfRangeRoles)
{
    EXPECT_EQ (getTypeface (0), getTypeface (99));
    EXPECT_EQ (getTypeface (0), getTypeface (-1));
    EXPECT_EQ (getTypeface (3), getTypeface (4));
    EXPECT_EQ (getTypeface (4), getTypeface (5));
    EXPECT_EQ (getTypeface (3)->familyName(), "MrvNumbersCompressed");
    EXPECT_EQ (getTypeface (6)->familyName(), "PluginSymbols");
    EXPECT_EQ (getTypeface (12)->familyName(), "CustomEmbedFont");

    // The embedded fonts are used where they are.
    for (const auto& [role, name] : { std::pair { 3, "MrvNumbersCompressed_ttf" }, std::pair { 6, "PluginSymbols_otf" },
                                      std::pair { 12, "CustomEmbedFont_ttf" } })
    {
        int size = 0;
        const char* data = BinaryData::getNamedResource (name, size);
        ASSERT_NE (data, nullptr) << name;
        EXPECT_EQ (bytesOf (*getTypeface (role)), static_cast<const void*> (data)) << name;
    }
    EXPECT_STREQ (fontRoleFamilyName (12), "QWKCustomEmbed");
    EXPECT_STREQ (fontRoleFamilyName (14), "QWKTextRegular");
    EXPECT_STREQ (fontRoleFamilyName (-3), "QWKTextRegular");
}

TEST (QWKTypefaces, SharedFontCollection)
{
    const auto collection = getSharedFontCollection();
    EXPECT_EQ (collection, getSharedFontCollection());
    for (const std::int32_t role : { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 13 })
    {
        const auto found = collection->findTypefaces ({ fontRoleFamilyName (role) }, {});
        ASSERT_EQ (found.size(), 1u);
        EXPECT_EQ (found[0], getTypeface (role)) << role;
    }
    // Roles 10 and 12 are not registered: their families are unknown, so
    // the system's default family stands in.
    const auto systemDefault = gfx::FontMgr::refDefault()->matchFamilyStyle (nullptr, {});
    for (const std::int32_t role : { 10, 12 })
    {
        const auto found = collection->findTypefaces ({ fontRoleFamilyName (role) }, {});
        ASSERT_EQ (found.size(), 1u);
        EXPECT_EQ (found[0], systemDefault) << role;
    }
}

TEST (QWKTextStyle, FontOfTheRoleAtTheSize)
{
    const juce::QWKTextStyle style (QWKTextBold, 0xff00ff00, 2, 0xff111111, 0, 17.5f);
    EXPECT_EQ (style.font.typeface(), getTypeface (QWKTextBold));
    EXPECT_FLOAT_EQ (style.font.size(), 17.5f);
    EXPECT_EQ (style.font.edging(), gfx::FontEdging::subpixelAntiAlias);
    EXPECT_EQ (style.font.hinting(), gfx::FontHinting::none);
    EXPECT_TRUE (style.font.isSubpixel());

    // Coordinates clone the role's typeface for the font only.
    const juce::QWKTextStyle light (QWKCustomEmbed, 0xffffffff, 1, 0xff111111, 0, 10.0f, { { "wght", 100.0f } });
    ASSERT_NE (light.font.typeface(), nullptr);
    EXPECT_NE (light.font.typeface(), getTypeface (QWKCustomEmbed));
    EXPECT_FLOAT_EQ (coordinates (*light.font.typeface()).at (wght), 100.0f);
    // The readout's role 13 with both axes: wdth is synthetic on Inter.
    const juce::QWKTextStyle readout (QWKTextVariable, 0xffffffff, 1, 0xff111111, 0, 20.0f,
                                      { { "wdth", 75.0f }, { "wght", 300.0f } });
    EXPECT_FLOAT_EQ (readout.font.typeface()->syntheticWidth(), 0.75f);
    // "No axes" is one entry with an empty tag: nothing changes.
    const juce::QWKTextStyle none (QWKNumbers, 0xffffffff, 1, 0xff111111, 0, 10.0f, { { "", 0.0f } });
    EXPECT_EQ (coordinates (*none.font.typeface()), coordinates (*getTypeface (QWKNumbers)));
    // Paragraphs use the role's family, not the style's coordinates.
    juce::QWKParagraph p;
    p.reset (false);
    p.addText ("abc", light);
    p.layout (200.0f);
    std::shared_ptr<const gfx::Typeface> used;
    p.paragraph->visit ([&] (const gfx::para::Paragraph::GlyphRunInfo& run) { used = run.font.typeface(); });
    EXPECT_NE (used, light.font.typeface());
}

// A style is made whenever a control's value text or a readout is drawn,
// every frame. Styles at the same coordinates share one typeface, as the
// roles' own are shared: a clone is a new typeface to the glyph cache, which
// renders its glyphs anew and keeps them until its budget runs out (an open
// editor rendered hundreds of glyphs a second that way, and its memory grew
// for good). Other coordinates give another typeface, at those coordinates.
TEST (QWKTextStyle, StylesAtTheSameCoordinatesShareOneTypeface)
{
    const juce::QWKVariationCoordinates readoutAxes { { "wdth", 75.0f }, { "wght", 650.0f } };
    const juce::QWKTextStyle first (QWKTextVariable, 0xffffffff, 2, 0xff111111, 0, 12.0f, readoutAxes);
    const juce::QWKTextStyle again (QWKTextVariable, 0x80000000, 0, 0xff111111, 0, 20.0f, readoutAxes);
    ASSERT_NE (first.font.typeface(), nullptr);
    EXPECT_EQ (again.font.typeface(), first.font.typeface());

    const juce::QWKTextStyle wider (QWKTextVariable, 0xffffffff, 2, 0xff111111, 0, 12.0f,
                                    { { "wdth", 80.0f }, { "wght", 650.0f } });
    ASSERT_NE (wider.font.typeface(), nullptr);
    EXPECT_NE (wider.font.typeface(), first.font.typeface());
    EXPECT_FLOAT_EQ (wider.font.typeface()->syntheticWidth(), 0.8f);
    EXPECT_FLOAT_EQ (coordinates (*wider.font.typeface()).at (wght), 650.0f);

    // The same coordinates on another role: that role's font.
    const juce::QWKTextStyle symbols (QWKCustomEmbed, 0xffffffff, 1, 0xff111111, 0, 10.0f, { { "wght", 650.0f } });
    ASSERT_NE (symbols.font.typeface(), nullptr);
    EXPECT_TRUE (symbols.font.typeface()->sameFace (*getTypeface (QWKCustomEmbed)));
}

// What a role's coordinates made stays shared for the process, however many
// other coordinates come after: a caller with ever-new ones (here ten times
// as many as a role keeps, on the role the readouts use) neither pushes the
// shared ones out nor goes without a typeface at its own coordinates.
TEST (QWKTextStyle, SharedCoordinatesStayWhateverOtherCoordinatesCome)
{
    const juce::QWKVariationCoordinates readoutAxes { { "wdth", 75.0f }, { "wght", 650.0f } };
    const juce::QWKTextStyle shared (QWKTextVariable, 0xffffffff, 2, 0xff111111, 0, 12.0f, readoutAxes);
    ASSERT_NE (shared.font.typeface(), nullptr);

    const int others = 10 * static_cast<int> (clonesKeptPerRole);
    for (int i = 0; i < others; ++i)
    {
        const float weight = 300.0f + 0.5f * static_cast<float> (i);
        const juce::QWKTextStyle other (QWKTextVariable, 0xffffffff, 2, 0xff111111, 0, 12.0f,
                                        { { "wdth", 90.0f }, { "wght", weight } });
        ASSERT_NE (other.font.typeface(), nullptr) << i;
        ASSERT_FLOAT_EQ (coordinates (*other.font.typeface()).at (wght), weight) << i;
    }

    const juce::QWKTextStyle again (QWKTextVariable, 0xffffffff, 2, 0xff111111, 0, 20.0f, readoutAxes);
    EXPECT_EQ (again.font.typeface(), shared.font.typeface());
}
