// Typefaces against FreeType reading the same files: names, metrics from
// the OS/2 table, advances and outlines at variation coordinates, the
// synthetic width, and the glyphs of our symbols font.
#include "tests/platform/gfx/TextTestSupport.h"

#include "platform/gfx/Typeface.h"

#include <gtest/gtest.h>
#include <hb.h>

#include <cmath>
#include <string>

using namespace gfx;
using texttest::fontPath;

namespace
{

constexpr std::uint32_t wght = fourCharTag ('w', 'g', 'h', 't');
constexpr std::uint32_t wdth = fourCharTag ('w', 'd', 't', 'h');
constexpr std::uint32_t slnt = fourCharTag ('s', 'l', 'n', 't');

} // namespace

TEST (Typeface, LoadsOurFontsWithTheirFamilyNames)
{
    const struct
    {
        const char* file;
        const char* family;
        // Number of variation axes in the file; 0 means a font with one fixed design.
        int axes;
    } cases[] = {
        { "Inter.var.ttf", "Inter", 2 },
        { "MrvNumbersCompressed.ttf", "MrvNumbersCompressed", 0 },
        { "CustomEmbedFont.ttf", "CustomEmbedFont", 1 },
        { "0066/PluginSymbols.otf", "PluginSymbols", 0 },
        { "0067/PluginSymbols.otf", "PluginSymbols", 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        const auto t = Typeface::makeFromFile (fontPath (c.file));
        ASSERT_NE (t, nullptr);
        EXPECT_EQ (t->familyName(), c.family);
        EXPECT_EQ (static_cast<int> (t->variationAxes().size()), c.axes);
        const auto ft = texttest::openFace (fontPath (c.file));
        ASSERT_NE (ft, nullptr);
        EXPECT_EQ (t->unitsPerEm(), ft->units_per_EM);
        EXPECT_EQ (t->countGlyphs(), ft->num_glyphs);
    }
}

TEST (Typeface, RejectsWhatIsNotAFont)
{
    EXPECT_EQ (Typeface::makeFromFile ("/nonexistent/font.ttf"), nullptr);
    EXPECT_EQ (Typeface::makeFromFile (fontPath ("README.md")), nullptr);
    const char junk[] = "this is not a font at all, just some bytes";
    // The size includes the terminating zero, which is as little a font as the rest.
    EXPECT_EQ (Typeface::makeFromMemory (junk, sizeof (junk)), nullptr);
    EXPECT_EQ (Typeface::makeFromMemory (nullptr, 100), nullptr);
    EXPECT_EQ (Typeface::makeFromBytes ({}), nullptr);
    // A face index the file does not have.
    EXPECT_EQ (Typeface::makeFromFile (fontPath ("Inter.var.ttf"), 3), nullptr);
}

TEST (Typeface, FromMemoryUsesTheBytesInPlace)
{
    // The typeface reads this buffer for as long as it lives, so the buffer is declared first and
    // is therefore destroyed last.
    const auto bytes = texttest::readBytes (fontPath ("MrvNumbersCompressed.ttf"));
    ASSERT_FALSE (bytes.empty());
    const auto t = Typeface::makeFromMemory (bytes.data(), bytes.size());
    ASSERT_NE (t, nullptr);
    // This call returns a new reference to the blob, which has to be given back with
    // hb_blob_destroy.
    hb_blob_t* blob = hb_face_reference_blob (hb_font_get_face (t->harfBuzzFont()));
    unsigned length = 0;
    // Equal addresses, not just equal contents, show that nothing was copied. The same call fills
    // in length, so it has to come before the length check.
    EXPECT_EQ (static_cast<const void*> (hb_blob_get_data (blob, &length)), static_cast<const void*> (bytes.data()));
    EXPECT_EQ (length, bytes.size());
    hb_blob_destroy (blob);
    // Clones share the same bytes.
    const auto clone = t->makeClone ({ { wdth, 80.0f } });
    // This font has no width axis, and the clone still counts as the same face: the width is
    // applied on top of the shared data.
    EXPECT_TRUE (clone->sameFace (*t));
}

TEST (Typeface, CapAndXHeightComeFromTheOS2Table)
{
    for (const char* file : { "Inter.var.ttf", "MrvNumbersCompressed.ttf", "CustomEmbedFont.ttf" })
    {
        SCOPED_TRACE (file);
        const auto t = Typeface::makeFromFile (fontPath (file));
        const auto ft = texttest::openFace (fontPath (file));
        ASSERT_TRUE (t && ft);
        const auto [cap, x] = texttest::os2CapAndXHeight (ft.get());
        // A table without a cap height would read as 0 here, and the comparison below would then
        // prove nothing.
        ASSERT_GT (cap, 0);
        // Metrics are in fractions of the em, so the table's font units are divided by the units
        // per em first.
        EXPECT_NEAR (t->metrics().capHeight, static_cast<double> (cap) / ft->units_per_EM, 1e-5);
        EXPECT_NEAR (t->metrics().xHeight, static_cast<double> (x) / ft->units_per_EM, 1e-5);
        // Ascent above the baseline (negative), descent below.
        EXPECT_LT (t->metrics().ascent, -t->metrics().capHeight);
        EXPECT_GT (t->metrics().descent, 0.0f);
    }
}

// Advances and outline boxes of the text font at several points of its
// variation space, against FreeType set to the same design coordinates.
TEST (Typeface, VariationCoordinatesMatchFreeType)
{
    const auto base = texttest::inter();
    const auto ft = texttest::openFace (fontPath ("Inter.var.ttf"));
    ASSERT_TRUE (base && ft);
    const double upem = ft->units_per_EM;
    const struct
    {
        float weight, slant;
    } points[] = { { 400, 0 }, { 100, 0 }, { 600, 0 }, { 800, 0 }, { 900, -10 }, { 500, -10 } };
    for (const auto& p : points)
    {
        SCOPED_TRACE (testing::Message() << "wght " << p.weight << " slnt " << p.slant);
        const auto t = base->makeClone ({ { wght, p.weight }, { slnt, p.slant } });
        // The FreeType face is shared by all rounds and keeps its last setting, whereas each clone
        // starts from the base; setting both axes every time keeps the two in step.
        texttest::setDesignCoordinates (ft.get(), { { wght, p.weight }, { slnt, p.slant } });
        EXPECT_EQ (t->fontStyle().weight, static_cast<int> (p.weight));
        for (char32_t c : U"AHOamnow08%")
        {
            // Looping over a string literal also visits its terminating zero.
            if (c == 0) continue;
            const GlyphID g = t->unicharToGlyph (static_cast<Unichar> (c));
            ASSERT_NE (g, 0);
            // Our advances are per em, so they are scaled to font units; the tolerance is one
            // unit.
            EXPECT_NEAR (t->glyphAdvance (g) * upem, texttest::advanceUnits (ft.get(), c), 1.0);
            const FT_BBox box = texttest::outlineBox (ft.get(), c);
            const auto path = t->glyphPath (g);
            ASSERT_NE (path, nullptr);
            const Rect b = path->bounds();
            // Control points may lie outside the ink box, so the path's
            // box contains FreeType's ink box and is close to it.
            EXPECT_LE (b.left * upem, box.xMin + 1.0);
            EXPECT_GE (b.right * upem, box.xMax - 1.0);
            EXPECT_LE (b.top * upem, -box.yMax + 1.0);
            EXPECT_GE (b.bottom * upem, -box.yMin - 1.0);
            // Upright outlines have points on their extremes, so there the
            // boxes agree closely.
            if (p.slant == 0)
            {
                EXPECT_NEAR (b.left * upem, box.xMin, 1.5);
                EXPECT_NEAR (b.right * upem, box.xMax, 1.5);
                EXPECT_NEAR (-b.top * upem, box.yMax, 1.5);
                EXPECT_NEAR (-b.bottom * upem, box.yMin, 1.5);
            }
            // The bounds method must agree with the box of the path itself, here in fractions of
            // an em.
            const Rect pointBox = t->glyphBounds (g);
            EXPECT_NEAR (pointBox.left, b.left, 2e-4);
            EXPECT_NEAR (pointBox.right, b.right, 2e-4);
            EXPECT_NEAR (pointBox.top, b.top, 2e-4);
            EXPECT_NEAR (pointBox.bottom, b.bottom, 2e-4);
        }
    }
}

// A width axis the font lacks scales advances and outlines horizontally;
// heights stay. Inter has no 'wdth', our numbers font has no axes at all.
TEST (Typeface, MissingWidthAxisBecomesAHorizontalScale)
{
    for (const char* file : { "Inter.var.ttf", "MrvNumbersCompressed.ttf" })
        for (const float width : { 50.0f, 60.0f, 90.0f })
        {
            SCOPED_TRACE (testing::Message() << file << " wdth " << width);
            const auto base = Typeface::makeFromFile (fontPath (file));
            ASSERT_NE (base, nullptr);
            const auto narrow = base->makeClone ({ { wdth, width } });
            // The axis value is a percentage of the normal width, so 60 becomes a factor of 0.6.
            EXPECT_FLOAT_EQ (narrow->syntheticWidth(), width / 100.0f);
            const double ratio = width / 100.0;
            for (char32_t c : U"ABHMWagmw0123456789")
            {
                if (c == 0) continue;
                const GlyphID g = base->unicharToGlyph (static_cast<Unichar> (c));
                // The numbers font need not have every letter in the list, so characters it lacks
                // are skipped.
                if (g == 0) continue;
                // The tolerance is one percent of the expected ratio, not a fixed amount, so it is
                // equally strict for every width.
                EXPECT_NEAR (narrow->glyphAdvance (g) / base->glyphAdvance (g), ratio, 0.01 * ratio);
                const Rect a = base->glyphPath (g)->bounds(), b = narrow->glyphPath (g)->bounds();
                EXPECT_NEAR (b.width() / a.width(), ratio, 0.01 * ratio);
                EXPECT_NEAR (b.top, a.top, 1e-4);
                EXPECT_NEAR (b.bottom, a.bottom, 1e-4);
            }
            EXPECT_FLOAT_EQ (narrow->metrics().capHeight, base->metrics().capHeight);
        }
}

TEST (Typeface, ClonesKeepCoordinatesTheyAreNotGiven)
{
    const auto role = texttest::inter()->makeClone ({ { wght, 600 }, { wdth, 90 }, { slnt, 0 } });
    const auto lighter = role->makeClone ({ { wght, 100 } });
    // Only the weight was given, so the width of 90 set on the first clone still holds: 90 / 100 =
    // 0.9.
    EXPECT_FLOAT_EQ (lighter->syntheticWidth(), 0.9f);
    // Without this flag the loop would also pass if the weight axis were missing from the list.
    bool sawWeight = false;
    for (const auto& c : lighter->variationCoordinates())
        if (c.axis == wght)
        {
            sawWeight = true;
            EXPECT_FLOAT_EQ (c.value, 100.0f);
        }
    EXPECT_TRUE (sawWeight);
    // Out-of-range values are limited to the axis.
    const auto heavy = role->makeClone ({ { wght, 2000 } });
    for (const auto& c : heavy->variationCoordinates())
    {
        if (c.axis == wght)
        {
            EXPECT_FLOAT_EQ (c.value, 900.0f);
        }
    }
    // Unknown axes are ignored; the zero tag (an empty name) too.
    const auto same = role->makeClone ({ { fourCharTag ('X', 'X', 'X', 'X'), 5 }, { 0, 0 } });
    EXPECT_EQ (same->variationCoordinates().size(), role->variationCoordinates().size());
    // Every clone gets an identity of its own, even when its coordinates equal those of its
    // source, so equal IDs must not be expected from equal settings.
    EXPECT_NE (same->uniqueID(), role->uniqueID());
}

// Every private-use code point the editor draws, plus the tick, sharp and
// flat, has its own glyph with an outline in our symbols font.
TEST (Typeface, SymbolsFontHasEveryEditorGlyph)
{
    const auto t = texttest::numbers();
    ASSERT_NE (t, nullptr);
    std::vector<Unichar> codePoints;
    for (Unichar c = 0xE800; c <= 0xE806; ++c)
        codePoints.push_back (c);
    // 0xE807 is not among the required code points, which is why these are listed instead of
    // extending the range above.
    for (Unichar c : { 0xE808, 0xE809, 0xE80A, 0xE80B, 0xE80C, 0xE80D })
        codePoints.push_back (c);
    for (Unichar c = 0xEB00; c <= 0xEB06; ++c)
        codePoints.push_back (c);
    for (Unichar c = 0xEC00; c <= 0xEC06; ++c)
        codePoints.push_back (c);
    for (Unichar c : { 0xE104, 0xE110, 0xE111, 0xE113, 0xE114, 0xE118, 0xE11B, 0xE11C, 0xE11D, 0xE11E, 0xE11F,
                       0xE120, 0xE207, 0xE208, 0xE238, 0xE23A, 0xE23B, 0xE906, 0xE907, 0x2714, 0x266F, 0x266D })
        codePoints.push_back (c);

    for (const Unichar c : codePoints)
    {
        SCOPED_TRACE (testing::Message() << std::hex << "U+" << c);
        const GlyphID g = t->unicharToGlyph (c);
        // Glyph 0 is what a font shows for characters it does not have, so any other number means
        // that the code point is mapped.
        EXPECT_NE (g, 0);
        const auto path = t->glyphPath (g);
        ASSERT_NE (path, nullptr);
        // A mapped glyph may still have no contours and would then draw nothing.
        EXPECT_FALSE (path->isEmpty());
    }
    for (const char* file : { "0066/PluginSymbols.otf", "0067/PluginSymbols.otf" })
    {
        const auto emblem = Typeface::makeFromFile (fontPath (file));
        ASSERT_NE (emblem, nullptr);
        // These two fonts keep their drawings under ordinary letters, not private-use code points.
        for (const char c : { 'A', 'D', 'G' })
        {
            const GlyphID g = emblem->unicharToGlyph (c);
            EXPECT_NE (g, 0);
            EXPECT_FALSE (emblem->glyphPath (g)->isEmpty()); // CFF outlines
        }
    }
}

TEST (Typeface, GlyphPathsAreMadeOnceAndShared)
{
    const auto t = texttest::inter();
    const GlyphID g = t->unicharToGlyph ('g');
    // Both returned pointers are alive while they are compared, so equal addresses mean one shared
    // path and not memory that was freed and used again.
    EXPECT_EQ (t->glyphPath (g).get(), t->glyphPath (g).get());
    // Glyph numbers run from 0 to the count minus 1, so the count itself is the first invalid one
    // and gives null.
    EXPECT_EQ (t->glyphPath (static_cast<GlyphID> (t->countGlyphs())), nullptr);
    const GlyphID space = t->unicharToGlyph (' ');
    ASSERT_NE (space, 0);
    // A space is a valid glyph without ink: its path exists but is empty, unlike the null for an
    // invalid number.
    EXPECT_TRUE (t->glyphPath (space)->isEmpty());
    EXPECT_TRUE (t->glyphBounds (space).isEmpty());
    EXPECT_EQ (t->unicharToGlyph (0x2714), 0); // Inter has no tick
    // A negative code point is treated as one the font does not have.
    EXPECT_EQ (t->unicharToGlyph (-5), 0);
}
