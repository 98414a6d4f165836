// Checks the committed fonts with the libraries the editor draws text with:
// FreeType reads the faces and outlines, HarfBuzz applies the OpenType
// features. Neither shares code with the script that builds the fonts, so a
// glyph missing from the character map, a feature that substitutes nothing
// or a figure one unit off shows here as it would on screen.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_FONT_FORMATS_H
#include FT_MULTIPLE_MASTERS_H
#include FT_OUTLINE_H
#include FT_BBOX_H
#include FT_TRUETYPE_TABLES_H
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
// The name may carry a subfolder: the emblem test passes "0066/PluginSymbols.otf".
std::string fontPath (const std::string& name) { return std::string (OSTREL_FONTS_DIR) + "/" + name; }

// Ties the library handle to an object's lifetime, so the static in freeType() releases it when
// the program ends.
struct FreeTypeLibrary
{
    FT_Library library = nullptr;
    FreeTypeLibrary() { FT_Init_FreeType (&library); }
    ~FreeTypeLibrary() { FT_Done_FreeType (library); }
};

// Creates the library on the first call and returns the same handle afterwards. A Face must not
// outlive it, because FT_Done_FreeType also discards the faces still open; the tests keep theirs
// as locals.
FT_Library freeType()
{
    static FreeTypeLibrary lib;
    return lib.library;
}

// Lets unique_ptr close a face. It isn't run for a null pointer, so the empty Face of a failed
// open needs no special case.
struct FaceDeleter
{
    void operator() (FT_Face face) const { FT_Done_Face (face); }
};
using Face = std::unique_ptr<std::remove_pointer_t<FT_Face>, FaceDeleter>;

// Opens the first face of the file. A missing or unreadable file gives a null Face, which each
// test asserts against before using it.
Face openFace (const std::string& name)
{
    FT_Face face = nullptr;
    if (FT_New_Face (freeType(), fontPath (name).c_str(), 0, &face) != 0) return nullptr;
    return Face (face);
}

// One glyph's outline in font units, unhinted, with its box and advance.
struct Outline
{
    // The zero defaults are also what a failed load returns, so a contour count above 0 proves
    // both that the glyph loaded and that it draws something.
    int contours = 0;
    // On-curve and control points in the order the font stores them, without their on/off-curve
    // flags.
    std::vector<std::pair<long, long>> points;
    long xMin = 0, xMax = 0, yMin = 0, yMax = 0;
    long advance = 0;
};

// Loads the glyph into the face's single glyph slot and copies out what the tests need, so the
// result stays valid after the next load and after the face is closed.
Outline loadOutline (FT_Face face, FT_UInt glyph)
{
    Outline o;
    // With FT_LOAD_NO_SCALE the coordinates stay in font units and no character size has to be set
    // on the face first.
    if (FT_Load_Glyph (face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return o;
    FT_Outline& ol = face->glyph->outline;
    o.contours = ol.n_contours;
    o.advance = face->glyph->metrics.horiAdvance;
    // A blank glyph such as a space leaves here with its advance already set and its box still
    // zero.
    if (ol.n_points == 0) return o;
    FT_BBox box;
    // Measures the curve itself and not its control points: a quadratic arc from (0,0) by control
    // point (50,100) to (100,0) has yMax 50, where the control box would say 100. The centring
    // test depends on this.
    FT_Outline_Get_BBox (&ol, &box);
    o.xMin = box.xMin, o.xMax = box.xMax, o.yMin = box.yMin, o.yMax = box.yMax;
    for (int i = 0; i < ol.n_points; ++i)
        o.points.emplace_back (ol.points[i].x, ol.points[i].y);
    return o;
}

// The cap height in font units. The field exists only from version 2 of the OS/2 table, so an
// older or absent table gives 0, which callers assert against.
long capHeight (FT_Face face)
{
    const auto* os2 = static_cast<const TT_OS2*> (FT_Get_Sfnt_Table (face, FT_SFNT_OS2));
    return os2 != nullptr && os2->version >= 2 ? os2->sCapHeight : 0;
}

// Shapes UTF-8 text with HarfBuzz and the given feature string
// ("tnum,ss01", "-kern", ...) and returns each glyph's id and advance.
std::vector<std::pair<unsigned, int>> shape (const std::string& fontName, const std::string& text,
                                             const std::string& features)
{
    // A file that can't be opened gives an empty result, which the size assertions in the tests
    // catch.
    hb_blob_t* blob = hb_blob_create_from_file_or_fail (fontPath (fontName).c_str());
    if (blob == nullptr) return {};
    hb_face_t* face = hb_face_create (blob, 0);
    // No scale is set, so HarfBuzz uses the face's units per em and the advances come back in font
    // units.
    hb_font_t* font = hb_font_create (face);
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf8 (buffer, text.c_str(), -1, 0, -1);
    // Fills in direction, script and language from the text; hb_shape needs the direction to be
    // set.
    hb_buffer_guess_segment_properties (buffer);

    std::vector<hb_feature_t> feats;
    size_t start = 0;
    // Splits at the commas. For "tnum,ss01" the first comma is at 4, giving "tnum", and start
    // moves to 5; no further comma is found, so the rest, "ss01", is the last piece. An empty
    // string skips the loop and leaves HarfBuzz's default features.
    while (start < features.size())
    {
        const size_t comma = features.find (',', start);
        const std::string one = features.substr (start, comma == std::string::npos ? std::string::npos : comma - start);
        hb_feature_t f;
        // "tnum" parses as value 1 and "-kern" as 0, both over the whole text. A piece that
        // doesn't parse is left out.
        if (hb_feature_from_string (one.c_str(), -1, &f)) feats.push_back (f);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    hb_shape (font, buffer, feats.data(), static_cast<unsigned> (feats.size()));

    // After shaping, the codepoint field holds a glyph index, no longer a character. Both arrays
    // belong to the buffer, so they are copied before it is destroyed.
    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos (buffer, &count);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions (buffer, &count);
    std::vector<std::pair<unsigned, int>> out;
    for (unsigned i = 0; i < count; ++i)
        out.emplace_back (info[i].codepoint, pos[i].x_advance);

    hb_buffer_destroy (buffer);
    hb_font_destroy (font);
    hb_face_destroy (face);
    hb_blob_destroy (blob);
    return out;
}

// This one file serves both the SymbolsFont and the NumbersFont tests: it holds the symbols, the
// letters and the figures.
constexpr const char* numbersFont = "MrvNumbersCompressed.ttf";

// Every code point the editor draws with the symbols font role and that no
// ordinary font would have, with what the glyph must show.
struct Symbol
{
    char32_t codePoint;
    // Used only in the failure trace; no test can compare it with the drawing.
    const char* shows;
    // Selects the rows that must also pass the centring and size test.
    bool icon; // drawn on its own in a button or beside a menu text
};

// Each code point may appear once: a repeated row would find its own glyph already owned and fail.
// The normal, narrow and small units are separate drawings, so 0xE803, 0xEB03 and 0xEC03 must all
// differ in outline.
const std::vector<Symbol>& symbols()
{
    static const std::vector<Symbol> table = {
        { 0xE800, "unit dB/Oct", false },
        { 0xE801, "unit kHz", false },
        { 0xE802, "unit Hz", false },
        { 0xE803, "unit dB", false },
        { 0xE804, "unit %", false },
        { 0xE805, "unit s", false },
        { 0xE806, "unit ms", false },
        { 0xE808, "unit BPM", false },
        { 0xE809, "unit x (times)", false },
        { 0xEB00, "narrow unit dB/Oct", false },
        { 0xEB01, "narrow unit kHz", false },
        { 0xEB02, "narrow unit Hz", false },
        { 0xEB03, "narrow unit dB", false },
        { 0xEB04, "narrow unit %", false },
        { 0xEB05, "narrow unit s", false },
        { 0xEB06, "narrow unit ms", false },
        { 0xEC00, "small unit dB/Oct", false },
        { 0xEC01, "small unit kHz", false },
        { 0xEC02, "small unit Hz", false },
        { 0xEC03, "small unit dB", false },
        { 0xEC04, "small unit %", false },
        { 0xEC05, "small unit s", false },
        { 0xEC06, "small unit ms", false },
        { 0xE80A, "previous preset", true },
        { 0xE80B, "next preset", true },
        { 0xE80C, "choice arrow left", true },
        { 0xE80D, "choice arrow right", true },
        { 0xE104, "preferences and preset menu", true },
        { 0xE110, "undo", true },
        { 0xE111, "redo", true },
        { 0xE113, "section expanded", true },
        { 0xE114, "section collapsed", true },
        { 0xE118, "advanced controls", true },
        { 0xE11B, "manual", true },
        { 0xE11C, "language", true },
        { 0xE11D, "settings URL", true },
        { 0xE11E, "diagnostics", true },
        { 0xE11F, "reset meters", true },
        { 0xE120, "MIDI learn", true },
        { 0xE207, "copy A to B", true },
        { 0xE208, "copy B to A", true },
        { 0xE238, "sub-menu arrow", true },
        { 0xE23A, "zoom out", true },
        { 0xE23B, "zoom in and new preset", true },
        { 0xE906, "dismiss", true },
        { 0xE907, "default preset", true },
        { 0x2714, "ticked menu item", true },
        { 0x266F, "sharp sign", false },
        { 0x266D, "flat sign", false },
    };
    return table;
}

// Pads to at least four digits: 0x41 becomes "U+0041" and 0xE800 "U+E800".
std::string hex (char32_t c)
{
    char buf[16];
    std::snprintf (buf, sizeof buf, "U+%04X", static_cast<unsigned> (c));
    return buf;
}
} // namespace

TEST (SymbolsFont, EveryCodePointTheEditorDrawsHasItsOwnOutline)
{
    const Face face = openFace (numbersFont);
    ASSERT_NE (face, nullptr);
    EXPECT_STREQ (face->family_name, "MrvNumbersCompressed");

    // Catches two code points mapped to the same glyph index.
    std::map<FT_UInt, char32_t> glyphOwner;
    // Catches a drawing copied into a second glyph, which the index alone would not show. The
    // match is exact, so a copy shifted by one unit counts as different.
    std::map<std::vector<std::pair<long, long>>, char32_t> outlineOwner;
    for (const auto& s : symbols())
    {
        SCOPED_TRACE (hex (s.codePoint) + " " + s.shows);
        const FT_UInt glyph = FT_Get_Char_Index (face.get(), s.codePoint);
        ASSERT_NE (glyph, 0u) << "maps to .notdef";
        const Outline o = loadOutline (face.get(), glyph);
        EXPECT_GT (o.contours, 0) << "glyph has no outline";
        EXPECT_GT (o.advance, 0);
        // Each meaning is drawn once: two code points sharing a glyph or an
        // outline means one of them shows the wrong thing.
        EXPECT_TRUE (glyphOwner.emplace (glyph, s.codePoint).second)
            << "shares its glyph with " << hex (glyphOwner[glyph]);
        // A failed emplace leaves the earlier entry in place, so the message names the code point
        // that came first.
        EXPECT_TRUE (outlineOwner.emplace (o.points, s.codePoint).second)
            << "has the same outline as " << hex (outlineOwner[o.points]);
    }
}

TEST (SymbolsFont, IconsAreCentredOnHalfTheCapHeightAndOnTheirAdvance)
{
    // Button faces and menu icons are placed by the run's advance and centred
    // vertically on the cap height, so an icon looks centred only when its
    // own box is centred on both.
    const Face face = openFace (numbersFont);
    ASSERT_NE (face, nullptr);
    const long cap = capHeight (face.get());
    // With a cap height of 0 the icons would be compared with the baseline instead of the middle
    // of the capitals.
    ASSERT_GT (cap, 0);
    // Limits are fractions of the em, so they hold for any design grid: at 1000 units the centring
    // tolerance of 0.01 is 10 units.
    const double em = face->units_per_EM;
    for (const auto& s : symbols())
    {
        if (! s.icon) continue;
        SCOPED_TRACE (hex (s.codePoint) + " " + s.shows);
        const Outline o = loadOutline (face.get(), FT_Get_Char_Index (face.get(), s.codePoint));
        // For example, with a cap height of 700 a box from 100 to 600 is centred: both middles are
        // 350.
        EXPECT_NEAR ((o.yMin + o.yMax) / 2.0, cap / 2.0, 0.01 * em);
        EXPECT_NEAR ((o.xMin + o.xMax) / 2.0, o.advance / 2.0, 0.01 * em);
        // Large enough to read at 13 px, small enough to stay inside the line.
        const long extent = std::max (o.xMax - o.xMin, o.yMax - o.yMin);
        // The longer side counts, so a flat or slim icon passes if one dimension is large enough.
        // At 13 px the limits are 3.25 px and 10.4 px.
        EXPECT_GT (extent, 0.25 * em);
        EXPECT_LT (extent, 0.80 * em);
    }
}

TEST (SymbolsFont, LettersAndFiguresForButtonTextsAndValues)
{
    const Face face = openFace (numbersFont);
    ASSERT_NE (face, nullptr);
    // Going through u32string leaves out the literal's terminating zero, which would otherwise be
    // looked up too. The hyphen and the minus sign U+2212 are separate entries.
    for (char32_t c : std::u32string (U"AB0123456789.,-+:%\u2212\u221E"))
    {
        SCOPED_TRACE (hex (c));
        EXPECT_NE (FT_Get_Char_Index (face.get(), c), 0u);
    }
}

TEST (NumbersFont, TabularFiguresShareOneAdvanceAndNarrowFiguresAreNarrower)
{
    const std::string figures = "0123456789";
    const auto plain = shape (numbersFont, figures, "");
    const auto tabular = shape (numbersFont, figures, "tnum");
    const auto narrow = shape (numbersFont, figures, "ss01");
    const auto both = shape (numbersFont, figures, "tnum,ss01"); // paragraphs always ask for 'tnum'
    // One glyph per character, so index i below is the figure i in all four runs.
    ASSERT_EQ (plain.size(), 10u);
    ASSERT_EQ (tabular.size(), 10u);
    ASSERT_EQ (narrow.size(), 10u);
    ASSERT_EQ (both.size(), 10u);

    // Plain figures are proportional ('1' is narrow), so the equal advances
    // below come from the features, not from the design.
    EXPECT_LT (plain[1].second, plain[0].second);

    for (size_t i = 0; i < 10; ++i)
    {
        SCOPED_TRACE (figures.substr (i, 1));
        EXPECT_EQ (tabular[i].second, tabular[0].second);
        EXPECT_NE (tabular[i].first, plain[i].first) << "'tnum' substituted nothing";
        EXPECT_EQ (narrow[i].second, narrow[0].second);
        EXPECT_LT (narrow[i].second, tabular[i].second);
        // Compares glyph and advance together: adding 'tnum' must not change what 'ss01' selects.
        EXPECT_EQ (both[i], narrow[i]);
    }
    // Visibly narrower, not a rounding difference.
    EXPECT_LT (narrow[0].second, 0.9 * tabular[0].second);
}

TEST (NumbersFont, KeepsInterKerning)
{
    // HarfBuzz applies 'kern' by default, so the empty feature string gives the kerned run. The
    // pair adjustment shows up in the advance of the first glyph, which is why only 'A' is
    // compared.
    const auto kerned = shape (numbersFont, "AV", "");
    const auto unkerned = shape (numbersFont, "AV", "-kern");
    ASSERT_EQ (kerned.size(), 2u);
    ASSERT_EQ (unkerned.size(), 2u);
    EXPECT_LT (kerned[0].second, unkerned[0].second);
}

TEST (EmblemFont, EachProductHasExactlyItsThreeEmblems)
{
    std::map<std::string, std::vector<std::pair<long, long>>> firstEmblem;
    // Both emblem fonts are checked in one run, since the last comparison needs an outline from
    // each.
    for (const std::string product : { "0066", "0067" })
    {
        SCOPED_TRACE (product);
        const Face face = openFace (product + "/PluginSymbols.otf");
        ASSERT_NE (face, nullptr);
        EXPECT_STREQ (face->family_name, "PluginSymbols");
        EXPECT_STREQ (FT_Get_Font_Format (face.get()), "CFF");
        EXPECT_EQ (face->num_glyphs, 4); // .notdef and the three emblems
        for (char32_t c : std::u32string (U"ADG"))
        {
            const FT_UInt glyph = FT_Get_Char_Index (face.get(), c);
            ASSERT_NE (glyph, 0u) << static_cast<char> (c);
            EXPECT_GT (loadOutline (face.get(), glyph).contours, 0) << static_cast<char> (c);
        }
        // The lower-case 'a' and the space are included, so neither may fall back to an emblem or
        // a blank glyph.
        for (char32_t c : std::u32string (U"BEa "))
            EXPECT_EQ (FT_Get_Char_Index (face.get(), c), 0u) << static_cast<char> (c);
        firstEmblem[product] = loadOutline (face.get(), FT_Get_Char_Index (face.get(), U'A')).points;
    }
    EXPECT_NE (firstEmblem["0066"], firstEmblem["0067"]) << "both products show the same emblem";
}

TEST (TextFonts, AxesTheTextRolesVary)
{
    struct Expect
    {
        const char* file;
        const char* family;
        std::map<std::string, std::pair<double, double>> axes; // tag -> (min, max)
    };
    const std::vector<Expect> fonts = {
        { "Inter.var.ttf", "Inter", { { "wght", { 100, 900 } }, { "slnt", { -10, 0 } } } },
        { "CustomEmbedFont.ttf", "CustomEmbedFont", { { "wght", { 100, 900 } } } },
    };
    for (const auto& f : fonts)
    {
        SCOPED_TRACE (f.file);
        const Face face = openFace (f.file);
        ASSERT_NE (face, nullptr);
        EXPECT_STREQ (face->family_name, f.family);
        EXPECT_GT (capHeight (face.get()), 0);
        FT_MM_Var* mm = nullptr;
        // Fails for a font without variation axes, so a static font put in place of a variable one
        // stops here.
        ASSERT_EQ (FT_Get_MM_Var (face.get(), &mm), 0);
        std::map<std::string, std::pair<double, double>> axes;
        for (FT_UInt i = 0; i < mm->num_axis; ++i)
        {
            const auto& a = mm->axis[i];
            // The tag packs four characters, highest byte first: 0x77676874 unpacks to "wght". The
            // final 0 ends the string for the map key.
            const char tag[5] = { static_cast<char> (a.tag >> 24), static_cast<char> (a.tag >> 16),
                                  static_cast<char> (a.tag >> 8), static_cast<char> (a.tag), 0 };
            // Axis limits are 16.16 fixed point: 100 is stored as 6553600 and -10 as -655360.
            // Dividing by 65536 is exact in a double, so the maps can be compared with ==.
            axes[tag] = { a.minimum / 65536.0, a.maximum / 65536.0 };
        }
        // FreeType allocated the description, so it is released through the same library; the
        // values needed are already copied.
        FT_Done_MM_Var (freeType(), mm);
        // Compares whole maps, so an additional axis fails as well as a missing one or a changed
        // range.
        EXPECT_EQ (axes, f.axes);
    }
}
