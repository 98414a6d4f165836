// The shaper: OpenType features on byte ranges, fallback runs, BiDi order
// against ICU's own visual map, script runs, and the run-handler protocol.
#include "tests/platform/gfx/TextTestSupport.h"

#include "platform/gfx/FontMgr.h"
#include "platform/gfx/Shaper.h"
#include "platform/gfx/detail/Utf.h"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>
#include <unicode/ubidi.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

using namespace gfx;

namespace
{

constexpr std::uint32_t tnum = fourCharTag ('t', 'n', 'u', 'm');
constexpr std::uint32_t ss01 = fourCharTag ('s', 's', '0', '1');
constexpr std::uint32_t kern = fourCharTag ('k', 'e', 'r', 'n');

// Records what the shaper hands over, glyph by glyph.
struct Recorder final : Shaper::RunHandler
{
    struct Run
    {
        Font font;
        std::uint8_t level = 0;
        Range range;
        Point advance;
        std::vector<GlyphID> glyphs;
        // Positions are absolute within the line, not relative to the run, because runBuffer hands
        // out the pen as the origin.
        std::vector<Point> positions;
        std::vector<std::uint32_t> clusters;
    };
    std::vector<std::string> calls;
    std::vector<Run> runs;
    // Start of the next run. It is reset only in beginLine, so after shaping it holds the summed
    // advance of the line, which the kerning test reads as the text's width.
    Point pen;

    void beginLine() override
    {
        calls.push_back ("beginLine");
        pen = {};
    }
    void runInfo (const RunInfo&) override { calls.push_back ("runInfo"); }
    void commitRunInfo() override { calls.push_back ("commitRunInfo"); }
    Buffer runBuffer (const RunInfo& info) override
    {
        calls.push_back ("runBuffer");
        Run r { info.font, info.bidiLevel, info.utf8Range, info.advance, {}, {}, {} };
        // The shaper writes through raw pointers, so the arrays must have their full size before
        // their addresses are handed out.
        r.glyphs.resize (info.glyphCount);
        r.positions.resize (info.glyphCount);
        r.clusters.resize (info.glyphCount);
        runs.push_back (std::move (r));
        Run& back = runs.back();
        // The pointers lead into the vectors of the run just stored and must stay good until
        // commitRunBuffer, so nothing may resize those vectors in between. The null entry is an
        // output the recorder does not ask for.
        return { back.glyphs.data(), back.positions.data(), nullptr, back.clusters.data(), pen };
    }
    void commitRunBuffer (const RunInfo& info) override
    {
        calls.push_back ("commitRunBuffer");
        // Moved only once the run is filled, so that the next runBuffer call starts where this run
        // ended.
        pen = pen + info.advance;
    }
    void commitLine() override { calls.push_back ("commitLine"); }

    // Glyph advances of a one-run result.
    std::vector<float> advances() const
    {
        // An advance is the distance to the next glyph's position; the last glyph has no
        // neighbour, so the run's start plus its advance stands in for one. Positions 0, 10, 18
        // with a run advance of 25 give 10, 8, 7.
        std::vector<float> a;
        for (const auto& r : runs)
            for (std::size_t i = 0; i < r.positions.size(); ++i)
                a.push_back ((i + 1 < r.positions.size() ? r.positions[i + 1].x : r.positions[0].x + r.advance.x)
                             - r.positions[i].x);
        return a;
    }
};

// Shapes the text as one left-to-right English run in a single font, with no font manager and so
// no fallback. The width of 5000 is far more than these short strings need, so they stay on one
// line. The iterators are only borrowed by shape and live until it returns.
Recorder shapeWith (const std::string& text, const Font& font, const std::vector<Shaper::Feature>& features)
{
    const auto shaper = Shaper::make();
    auto bidi = Shaper::makeTrivialBiDiRunIterator (0, text.size());
    auto script = Shaper::makeScriptRunIterator (text.data(), text.size(), fourCharTag ('Z', 'y', 'y', 'y'));
    auto language = Shaper::makeTrivialLanguageRunIterator ("en", text.size());
    auto fonts = Shaper::makeTrivialFontRunIterator (font, text.size());
    Recorder r;
    shaper->shape (text.data(), text.size(), *fonts, *bidi, *script, *language, features.data(), features.size(), 5000,
                   &r);
    return r;
}

float spread (const std::vector<float>& v)
{
    // The list must not be empty: both iterators would then be the end and could not be read.
    const auto [lo, hi] = std::minmax_element (v.begin(), v.end());
    return *hi - *lo;
}

// Families fontconfig lists as having the character (asked directly).
std::set<std::string> familiesWithCharacter (FcChar32 c)
{
    std::set<std::string> families;
    FcPattern* pattern = FcPatternCreate();
    FcCharSet* set = FcCharSetCreate();
    FcCharSetAddChar (set, c);
    // The character set acts as a filter: fontconfig lists only fonts whose coverage includes it.
    // The pattern keeps its own reference to the set, which is why both are destroyed separately
    // below.
    FcPatternAddCharSet (pattern, FC_CHARSET, set);
    FcObjectSet* objects = FcObjectSetBuild (FC_FAMILY, nullptr);
    if (FcFontSet* fonts = FcFontList (nullptr, pattern, objects))
    {
        for (int i = 0; i < fonts->nfont; ++i)
        {
            FcChar8* name = nullptr;
            // A font can carry several family names, for instance in different languages, so every
            // index is read until there is no match. The strings belong to the font set and are
            // copied before it is destroyed.
            for (int k = 0; FcPatternGetString (fonts->fonts[i], FC_FAMILY, k, &name) == FcResultMatch; ++k)
                families.insert (reinterpret_cast<const char*> (name));
        }
        FcFontSetDestroy (fonts);
    }
    FcObjectSetDestroy (objects);
    FcCharSetDestroy (set);
    FcPatternDestroy (pattern);
    return families;
}

} // namespace

// Figures of our numbers font: proportional by default, one advance with
// 'tnum', one narrower advance with 'ss01' (which wins over 'tnum'), and a
// feature applies only to the bytes it covers.
TEST (Shaper, FeaturesOnByteRanges)
{
    const Font font (texttest::numbers(), 20.0f);
    const std::string digits = "0123456789";

    const auto plain = shapeWith (digits, font, {}).advances();
    // An end of 100 lies past the 10 bytes of text and simply covers all of it.
    const auto tabular = shapeWith (digits, font, { { tnum, 1, 0, 100 } }).advances();
    const auto narrow = shapeWith (digits, font, { { ss01, 1, 0, 100 } }).advances();
    const auto both = shapeWith (digits, font, { { tnum, 1, 0, 100 }, { ss01, 1, 0, 100 } }).advances();
    // Each digit is one byte, so the range from 0 to 5 covers the glyphs of 0 to 4, and the end is
    // exclusive.
    const auto half = shapeWith (digits, font, { { tnum, 1, 0, 5 } }).advances();
    ASSERT_EQ (plain.size(), 10u);
    ASSERT_EQ (half.size(), 10u);

    EXPECT_GT (spread (plain), 0.5f);
    EXPECT_LT (spread (tabular), 1e-4f);
    EXPECT_LT (spread (narrow), 1e-4f);
    EXPECT_LT (narrow[0], tabular[0] - 1.0f);
    EXPECT_LT (spread (both), 1e-4f);
    EXPECT_FLOAT_EQ (both[0], narrow[0]);
    for (std::size_t i = 0; i < 10; ++i)
        EXPECT_FLOAT_EQ (half[i], i < 5 ? tabular[i] : plain[i]) << i;
}

// Kerning is on by default and can be switched off; without it the shaped
// width is the unshaped measure.
TEST (Shaper, KerningFeature)
{
    const Font font (texttest::inter(), 30.0f);
    const std::string text = "AVAVTo";
    const auto kerned = shapeWith (text, font, { { kern, 1, 0, 1000 } });
    const auto unkerned = shapeWith (text, font, { { kern, 0, 0, 1000 } });
    const float measured = font.measureText (text.data(), text.size(), TextEncoding::utf8);
    // The pen has summed the advances of all runs, so it can be set against the plain sum of glyph
    // widths that measureText gives.
    EXPECT_NEAR (unkerned.pen.x, measured, 1e-3);
    EXPECT_LT (kerned.pen.x, measured - 3.0f);
}

// Inter has no U+2714; the fallback run takes a font that fontconfig says
// has it, and the text around it stays in Inter.
TEST (Shaper, CharacterFallbackRuns)
{
    const Font font (texttest::inter(), 16.0f);
    const std::string text = "ok \xe2\x9c\x94 done"; // "ok ✔ done"
    // The test means nothing unless the font really lacks the tick, so this is checked first.
    ASSERT_EQ (texttest::inter()->unicharToGlyph (0x2714), 0);

    const auto manager = FontMgr::refDefault();
    auto language = Shaper::makeTrivialLanguageRunIterator ("en", text.size());
    // The font iterator gets the language iterator as a raw pointer, so language is created before
    // it and destroyed after it.
    auto fonts = Shaper::makeFontMgrRunIterator (text.data(), text.size(), font, manager, "Times",
                                                 FontStyle (700, 5, FontStyle::Slant::upright), language.get());
    auto bidi = Shaper::makeBiDiRunIterator (text.data(), text.size(), 254);
    auto script = Shaper::makeScriptRunIterator (text.data(), text.size(), fourCharTag ('Z', 'y', 'y', 'y'));
    Recorder r;
    Shaper::make()->shape (text.data(), text.size(), *fonts, *bidi, *script, *language, nullptr, 0, 5000, &r);

    ASSERT_EQ (r.runs.size(), 3u);
    EXPECT_EQ (r.runs[0].font.typeface(), font.typeface());
    EXPECT_EQ (r.runs[2].font.typeface(), font.typeface());
    const auto& fallback = r.runs[1].font.typeface();
    ASSERT_NE (fallback, nullptr);
    EXPECT_NE (fallback, font.typeface());
    // "ok " takes bytes 0 to 2 and the tick three bytes, so its run is 3 to 6, end exclusive.
    EXPECT_EQ (r.runs[1].range.begin(), 3u);
    EXPECT_EQ (r.runs[1].range.end(), 6u);
    ASSERT_EQ (r.runs[1].glyphs.size(), 1u);
    EXPECT_NE (r.runs[1].glyphs[0], 0);
    // Glyph numbers only have meaning within one font, so the number must be the fallback's own
    // for this character, not the base font's.
    EXPECT_EQ (r.runs[1].glyphs[0], fallback->unicharToGlyph (0x2714));
    EXPECT_EQ (r.runs[1].font.size(), 16.0f);
    EXPECT_TRUE (familiesWithCharacter (0x2714).count (fallback->familyName()) > 0) << fallback->familyName();

    // A code point no font has stays with the font (its .notdef).
    const std::string nobody = "a\xf4\x8f\xbf\xbd"; // U+10FFFD
    auto fonts2 = Shaper::makeFontMgrRunIterator (nobody.data(), nobody.size(), font, manager, nullptr, {}, nullptr);
    // One step reaching the end shows that the text was not split: the code point without a font
    // stays in the same run as the "a".
    fonts2->consume();
    EXPECT_TRUE (fonts2->atEnd());
    EXPECT_EQ (fonts2->currentFont().typeface(), font.typeface());
}

// Runs come in visual order: the glyphs' left-to-right order is the order
// ICU's visual map gives for the same text.
TEST (Shaper, MixedDirectionTextInIcuVisualOrder)
{
    // With a font manager the shaper can take Hebrew letters from another font if the given one
    // lacks them.
    const auto shaper = Shaper::make (FontMgr::refDefault());
    const struct
    {
        const char* text;
        bool leftToRight;
    } cases[] = {
        { "abc \xd7\x90\xd7\x91\xd7\x92 def", true },           // abc אבג def
        { "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d world 42", false }, // שלום world 42
        { "x (\xd7\x90\xd7\x91) 3.5 \xd7\x92", true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const std::string text = c.text;
        Recorder r;
        shaper->shape (text.data(), text.size(), Font (texttest::inter(), 18.0f), c.leftToRight, 5000, &r);

        // Clusters count bytes and ICU counts UTF-16 units, so both are turned into code point
        // indices before they are compared.
        detail::DecodedText decoded;
        decoded.decode (text.data(), text.size());
        // Our order: code points by the x of their first glyph.
        std::vector<std::pair<float, std::size_t>> placed;
        for (const auto& run : r.runs)
            for (std::size_t g = 0; g < run.glyphs.size(); ++g)
                placed.emplace_back (run.positions[g].x, decoded.codePointOfByte[run.clusters[g]]);
        // Glyphs at the same x keep the order in which the shaper gave them.
        std::stable_sort (placed.begin(), placed.end(),
                          [] (const auto& a, const auto& b) { return a.first < b.first; });
        // A code point drawn with several glyphs shows up several times in a row and is counted
        // once.
        std::vector<std::size_t> ours;
        for (const auto& p : placed)
            if (ours.empty() || ours.back() != p.second) ours.push_back (p.second);

        // ICU's visual map on the UTF-16 text.
        UErrorCode error = U_ZERO_ERROR;
        UBiDi* bidi = ubidi_open();
        ubidi_setPara (bidi, reinterpret_cast<const UChar*> (decoded.utf16.data()),
                       static_cast<int32_t> (decoded.utf16.size()), c.leftToRight ? 0 : 1, nullptr, &error);
        ASSERT_TRUE (U_SUCCESS (error));
        // Entry v of the map is the logical index of the unit shown at place v. For the first case
        // it reads 0 1 2 3 6 5 4 7 8 9 10: only the three Hebrew letters are reversed.
        std::vector<int32_t> map (decoded.utf16.size());
        ubidi_getVisualMap (bidi, map.data(), &error);
        ubidi_close (bidi);
        std::vector<std::size_t> icu;
        for (const int32_t logical : map)
            icu.push_back (decoded.codePointOfUtf16 (static_cast<std::size_t> (logical)));

        EXPECT_EQ (ours, icu);
        // Right-to-left runs have odd levels.
        for (const auto& run : r.runs)
        {
            // The range is in text order, so its first byte is the run's first character as typed,
            // even when that one is drawn at the right. Runs that open with anything but a Hebrew
            // letter are passed over.
            const char32_t first = decoded.codePoints[decoded.codePointOfByte[run.range.begin()]];
            if (first >= 0x05D0 && first <= 0x05EA)
            {
                EXPECT_EQ (run.level & 1, 1);
            }
        }
    }
}

TEST (Shaper, ScriptRuns)
{
    const std::string text = "abc \xce\xb1\xce\xb2\xce\xb3, def"; // "abc αβγ, def"
    auto it = Shaper::makeScriptRunIterator (text.data(), text.size(), fourCharTag ('Z', 'y', 'y', 'y'));
    std::vector<std::pair<std::size_t, std::uint32_t>> runs;
    while (! it->atEnd())
    {
        // The iterator describes the run it has just consumed, so it must be advanced before its
        // end and script are read.
        it->consume();
        runs.emplace_back (it->endOfCurrentRun(), it->currentScript());
    }
    // Spaces and punctuation have no script of their own and join the run before them: "abc " ends
    // at 4, three two-byte letters plus ", " end at 12, and "def" ends at 15.
    const std::vector<std::pair<std::size_t, std::uint32_t>> expected = {
        { 4, fourCharTag ('L', 'a', 't', 'n') },
        { 12, fourCharTag ('G', 'r', 'e', 'k') },
        { 15, fourCharTag ('L', 'a', 't', 'n') },
    };
    EXPECT_EQ (runs, expected);

    // Digits, spaces and the plus sign are all common to many scripts, so with no letter to join
    // they form one run that stays Zyyy.
    const std::string digits = "12 + 3";
    auto common = Shaper::makeScriptRunIterator (digits.data(), digits.size(), fourCharTag ('Z', 'y', 'y', 'y'));
    common->consume();
    EXPECT_TRUE (common->atEnd());
    EXPECT_EQ (common->currentScript(), fourCharTag ('Z', 'y', 'y', 'y'));
}

// The handler sees one line: info for every run, then a buffer for every
// run; clusters are byte offsets in the whole text; pens continue.
TEST (Shaper, RunHandlerProtocol)
{
    const auto shaper = Shaper::make (FontMgr::refDefault());
    // The literal is split because a hex escape takes every hex digit that follows it, and "b" and
    // "c" are hex digits.
    const std::string text = "a\xe2\x9c\x94"
                             "bc";
    Recorder r;
    shaper->shape (text.data(), text.size(), Font (texttest::inter(), 12.0f), true, 5000, &r);
    const std::vector<std::string> expected = { "beginLine",       "runInfo",   "runInfo",         "runInfo",
                                                "commitRunInfo",   "runBuffer", "commitRunBuffer", "runBuffer",
                                                "commitRunBuffer", "runBuffer", "commitRunBuffer", "commitLine" };
    EXPECT_EQ (r.calls, expected);
    ASSERT_EQ (r.runs.size(), 3u);
    EXPECT_EQ (r.runs[1].clusters, std::vector<std::uint32_t> { 1 });
    EXPECT_EQ (r.runs[2].clusters, (std::vector<std::uint32_t> { 4, 5 }));
    // The second run starts where the first ended, which shows that the pen returned by runBuffer
    // is used as the origin.
    EXPECT_FLOAT_EQ (r.runs[1].positions[0].x, r.runs[0].advance.x);

    Recorder empty;
    shaper->shape ("", 0, Font (texttest::inter(), 12.0f), true, 5000, &empty);
    // Empty text still opens and closes a line, so a handler may rely on these three calls even
    // when there is no run.
    EXPECT_EQ (empty.calls, (std::vector<std::string> { "beginLine", "commitRunInfo", "commitLine" }));
    EXPECT_TRUE (empty.runs.empty());
}

// Malformed UTF-8 is shaped as replacement characters, never read past.
TEST (Shaper, MalformedText)
{
    const auto shaper = Shaper::make();
    const std::string text = "a\xff\xe2\x9c"
                             "b\xc0";
    Recorder r;
    shaper->shape (text.data(), text.size(), Font (texttest::inter(), 12.0f), true, 5000, &r);
    std::size_t glyphs = 0;
    for (const auto& run : r.runs)
    {
        glyphs += run.glyphs.size();
        for (const auto c : run.clusters)
            EXPECT_LT (c, text.size());
    }
    // a, b and a replacement for each bad byte or truncated sequence.
    EXPECT_GE (glyphs, 5u);
    // The six bytes are a, a bad byte, a two-byte start of a longer sequence, b and a lone lead
    // byte. That makes 5 glyphs if the cut sequence counts once, or 6 if each of its bytes is
    // replaced.
    EXPECT_LE (glyphs, 6u);
}
