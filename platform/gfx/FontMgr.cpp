// The system font manager on fontconfig.
//
// fontconfig's configuration is not safe to use from several threads at
// once, and the editor shapes on the message thread while sketch views shape
// on the render thread, so every fontconfig call here runs under one mutex.
// The manager owns its own configuration (it does not touch the global one
// other code in the process may use). Results are kept: one typeface per
// font file and face, and every character fallback found, so the lock is
// taken briefly and fontconfig's sorting runs once per character.

#include "platform/gfx/FontMgr.h"

#include <fontconfig/fontconfig.h>
#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <set>
#include <tuple>
#include <vector>

namespace gfx
{

FontMgr::~FontMgr() = default;

// Falls back to the default family when the named one is not found. With a null name the first
// attempt was already for the default, so it is not repeated.
std::shared_ptr<const Typeface> FontMgr::legacyMakeTypeface (const char* familyName, const FontStyle& style) const
{
    if (auto t = matchFamilyStyle (familyName, style)) return t;
    return familyName != nullptr ? matchFamilyStyle (nullptr, style) : nullptr;
}

// Goes straight to Typeface, using neither the lock nor the tables of the fontconfig manager
// below.
std::shared_ptr<const Typeface> FontMgr::makeFromFile (const std::string& path, int faceIndex) const
{
    return Typeface::makeFromFile (path, faceIndex);
}

std::shared_ptr<const Typeface> FontMgr::makeFromMemory (const void* data, std::size_t size, int faceIndex) const
{
    return Typeface::makeFromMemory (data, size, faceIndex);
}

namespace
{

bool equalsIgnoringCase (const std::string& a, const std::string& b)
{
    // Sizes are compared first because std::equal reads as many characters from b as a has. The
    // casts matter: tolower is undefined for negative char values, which bytes above 127 can be.
    return a.size() == b.size() && std::equal (a.begin(), a.end(), b.begin(), [] (char x, char y) {
               return std::tolower (static_cast<unsigned char> (x)) == std::tolower (static_cast<unsigned char> (y));
           });
}

// Names that stand for a kind of font rather than an installed family. matchFamilyStyle accepts
// any match for them, since hasFamily would normally refuse the real font chosen. The name must
// not be null.
bool isGenericFamily (const char* family)
{
    static const char* const generic[] = {
        "sans-serif", "sans", "serif", "monospace", "system-ui", "cursive", "fantasy"
    };
    for (const char* g : generic)
        if (equalsIgnoringCase (family, g)) return true;
    return false;
}

int fcWidth (int widthClass)
{
    static constexpr int widths[] = { FC_WIDTH_ULTRACONDENSED, FC_WIDTH_EXTRACONDENSED, FC_WIDTH_CONDENSED,
                                      FC_WIDTH_SEMICONDENSED,  FC_WIDTH_NORMAL,         FC_WIDTH_SEMIEXPANDED,
                                      FC_WIDTH_EXPANDED,       FC_WIDTH_EXTRAEXPANDED,  FC_WIDTH_ULTRAEXPANDED };
    // Classes 1 to 9 map to entries 0 to 8, so 5 is normal; values outside are moved to the
    // nearest end, 0 to ultra-condensed.
    return widths[std::clamp (widthClass, 1, 9) - 1];
}

int fcSlant (FontStyle::Slant s)
{
    switch (s)
    {
        case FontStyle::Slant::italic: return FC_SLANT_ITALIC;
        case FontStyle::Slant::oblique: return FC_SLANT_OBLIQUE;
        case FontStyle::Slant::upright: break;
    }
    return FC_SLANT_ROMAN;
}

// Owns one pattern and destroys it when the scope ends. Copying is disabled because two handles
// would destroy the same pattern twice.
struct PatternHandle
{
    FcPattern* p;
    explicit PatternHandle (FcPattern* pattern) : p (pattern) {}
    ~PatternHandle()
    {
        if (p != nullptr) FcPatternDestroy (p);
    }
    PatternHandle (const PatternHandle&) = delete;
    PatternHandle& operator= (const PatternHandle&) = delete;
};

// The public lookups take the mutex, and the private helpers that use the tables expect it to be
// held already. The mutex is not recursive, so a helper that locked it, or called a public lookup,
// would deadlock. The tables are mutable because the lookups are const.
class FontconfigMgr final : public FontMgr
{
public:
    // If fontconfig fails to load, config stays null: lookups then return null and the family list
    // is empty.
    FontconfigMgr() : config (FcInitLoadConfigAndFonts()) {}
    ~FontconfigMgr() override
    {
        if (config != nullptr) FcConfigDestroy (config);
    }

    int countFamilies() const override
    {
        const std::lock_guard<std::mutex> lock (mutex);
        loadFamilies();
        return static_cast<int> (families.size());
    }

    std::string getFamilyName (int index) const override
    {
        const std::lock_guard<std::mutex> lock (mutex);
        loadFamilies();
        // Returned by value, so nothing refers to the list after the lock is released. An index
        // out of range gives an empty string.
        return index >= 0 && index < static_cast<int> (families.size()) ? families[static_cast<std::size_t> (index)]
                                                                        : std::string();
    }

    // Asks fontconfig for the closest font, checks that it really belongs to the family, and turns
    // it into a typeface. The answer is stored under the family and style asked for.
    std::shared_ptr<const Typeface> matchFamilyStyle (const char* familyName, const FontStyle& style) const override
    {
        if (config == nullptr) return nullptr;
        const std::lock_guard<std::mutex> lock (mutex);
        const std::string family = familyName != nullptr ? familyName : "";
        const auto key = std::make_tuple (family, style.weight, style.width, static_cast<int> (style.slant));
        // A stored null counts as an answer, so a family that is not installed is searched for
        // only once. The name is compared exactly here: "Serif" and "serif" get separate entries.
        if (auto it = familyMatches.find (key); it != familyMatches.end()) return it->second;

        PatternHandle pattern (makePattern (familyName, style));
        // Matching needs both substitutions, in this order: the configuration's rules first, then
        // default values for what is still unset.
        FcConfigSubstitute (config, pattern.p, FcMatchPattern);
        FcDefaultSubstitute (pattern.p);
        FcResult result = FcResultNoMatch;
        PatternHandle match (FcFontMatch (config, pattern.p, &result));

        // The order of the tests below matters: a null familyName gives an empty family, which
        // ends the condition before isGenericFamily would receive the null.
        std::shared_ptr<const Typeface> face;
        // A named family must really be installed: fontconfig would
        // otherwise answer every unknown name with its default font.
        if (match.p != nullptr && (family.empty() || isGenericFamily (familyName) || hasFamily (match.p, family)))
            face = typefaceFor (match.p, style);
        familyMatches.emplace (key, face);
        return face;
    }

    // Finds a font that can show one character, whatever its family. Unlike matchFamilyStyle it
    // does not insist on the named family, which only influences the order in which fonts are
    // tried.
    std::shared_ptr<const Typeface> matchFamilyStyleCharacter (const char* familyName, const FontStyle& style,
                                                               const char* bcp47[], int bcp47Count,
                                                               Unichar character) const override
    {
        if (config == nullptr || character < 0 || character > 0x10FFFF) return nullptr;
        const std::lock_guard<std::mutex> lock (mutex);
        const std::string family = familyName != nullptr ? familyName : "";
        // Only the last language of the list is used: { "en", "ja" } asks for "ja". It is part of
        // the key, since the same character can get another font in another language.
        const std::string language =
            (bcp47 != nullptr && bcp47Count > 0 && bcp47[bcp47Count - 1] != nullptr) ? bcp47[bcp47Count - 1] : "";
        const auto key =
            std::make_tuple (family, style.weight, style.width, static_cast<int> (style.slant), language, character);
        if (auto it = characterMatches.find (key); it != characterMatches.end()) return it->second;

        PatternHandle pattern (makePattern (familyName, style));
        if (! language.empty())
            FcPatternAddString (pattern.p, FC_LANG, reinterpret_cast<const FcChar8*> (language.c_str()));
        FcCharSet* charset = FcCharSetCreate();
        FcCharSetAddChar (charset, static_cast<FcChar32> (character));
        FcPatternAddCharSet (pattern.p, FC_CHARSET, charset);
        // The pattern keeps its own reference to the set, so ours can be released at once.
        FcCharSetDestroy (charset);
        FcConfigSubstitute (config, pattern.p, FcMatchPattern);
        FcDefaultSubstitute (pattern.p);

        std::shared_ptr<const Typeface> face;
        FcResult result = FcResultNoMatch;
        // The list runs from the closest font to the farthest. FcFalse keeps fonts that add no new
        // characters, so the search below sees them too.
        if (FcFontSet* sorted = FcFontSort (config, pattern.p, FcFalse, nullptr, &result))
        {
            for (int i = 0; i < sorted->nfont && face == nullptr; ++i)
            {
                FcCharSet* has = nullptr;
                // Tests fontconfig's own character set first, which avoids loading the files of
                // fonts that lack the character.
                if (FcPatternGetCharSet (sorted->fonts[i], FC_CHARSET, 0, &has) != FcResultMatch
                    || ! FcCharSetHasChar (has, static_cast<FcChar32> (character)))
                    continue;
                // The loaded typeface has the last word: if it has no glyph for the character, the
                // search goes on to the next font.
                if (auto t = typefaceFor (sorted->fonts[i], style); t != nullptr && t->hasGlyph (character)) face = t;
            }
            FcFontSetDestroy (sorted);
        }
        // The table grows with the distinct characters looked up; a text
        // of unusual characters cannot make it grow without bound.
        if (characterMatches.size() > 8192) characterMatches.clear();
        // Emptying the table happens before the insertion, so it holds at most 8193 entries. It
        // costs only new searches; the typefaces stay in faces and weighted.
        characterMatches.emplace (key, face);
        return face;
    }

private:
    // The caller owns the result and hands it to a PatternHandle. A null or empty name adds no
    // family, leaving the choice to the configuration.
    FcPattern* makePattern (const char* familyName, const FontStyle& style) const
    {
        FcPattern* p = FcPatternCreate();
        if (familyName != nullptr && familyName[0] != '\0')
            FcPatternAddString (p, FC_FAMILY, reinterpret_cast<const FcChar8*> (familyName));
        // fontconfig has its own weight scale, so the value is converted: 400 becomes 80 and 700
        // becomes 200.
        FcPatternAddInteger (p, FC_WEIGHT, FcWeightFromOpenType (std::clamp (style.weight, 1, 1000)));
        FcPatternAddInteger (p, FC_WIDTH, fcWidth (style.width));
        FcPatternAddInteger (p, FC_SLANT, fcSlant (style.slant));
        return p;
    }

    static bool hasFamily (FcPattern* font, const std::string& family)
    {
        FcChar8* name = nullptr;
        // A font can carry several family names, for example in different languages, so all are
        // tried until fontconfig reports no more.
        for (int i = 0; FcPatternGetString (font, FC_FAMILY, i, &name) == FcResultMatch; ++i)
            if (equalsIgnoringCase (reinterpret_cast<const char*> (name), family)) return true;
        return false;
    }

    // One typeface per (file, face, named instance), and for a variable face
    // that is not a named instance one per requested weight.
    std::shared_ptr<const Typeface> typefaceFor (FcPattern* font, const FontStyle& style) const
    {
        FcChar8* file = nullptr;
        if (FcPatternGetString (font, FC_FILE, 0, &file) != FcResultMatch || file == nullptr) return nullptr;
        int index = 0;
        FcPatternGetInteger (font, FC_INDEX, 0, &index);
        // The file name belongs to the pattern, which is destroyed after the lookup, so the key
        // needs its own copy.
        const std::string path (reinterpret_cast<const char*> (file));

        const auto key = std::make_pair (path, index);
        auto it = faces.find (key);
        // A failed load is stored as null too, so an unreadable file is not opened again on each
        // lookup.
        if (it == faces.end()) it = faces.emplace (key, loadFace (path, index)).first;
        // This reference stays valid because inserting into a std::map does not move its other
        // entries.
        const std::shared_ptr<const Typeface>& base = it->second;
        if (base == nullptr || (index >> 16) != 0) return base;

        bool hasWeightAxis = false;
        for (const auto& axis : base->variationAxes())
            hasWeightAxis = hasWeightAxis || axis.tag == fourCharTag ('w', 'g', 'h', 't');
        // Without a weight axis the requested weight has only influenced the match, and one
        // typeface serves all weights.
        if (! hasWeightAxis) return base;

        const int weight = std::clamp (style.weight, 1, 1000);
        // Requests for 400 and 700 give two clones of one base, each made once. The clamp comes
        // first, so 1000 and 1200 share an entry.
        const auto weightKey = std::make_tuple (path, index, weight);
        if (auto w = weighted.find (weightKey); w != weighted.end()) return w->second;
        auto clone = base->makeClone ({ { fourCharTag ('w', 'g', 'h', 't'), static_cast<float> (weight) } });
        weighted.emplace (weightKey, clone);
        return clone;
    }

    // The face of a file; fontconfig's index carries a named instance in
    // its upper bits, whose coordinates the typeface then takes.
    static std::shared_ptr<const Typeface> loadFace (const std::string& path, int index)
    {
        // For index 0x00020001 the low half selects face 1 and the high half instance 2.
        auto t = Typeface::makeFromFile (path, index & 0xFFFF);
        const int instance = index >> 16;
        if (t == nullptr || instance <= 0) return t;
        // Borrowed from the typeface's font, so it must not be destroyed here and is valid only
        // while t is alive.
        hb_face_t* hbFace = hb_font_get_face (t->harfBuzzFont());
        unsigned count = hb_ot_var_get_axis_count (hbFace);
        std::vector<float> values (count);
        // HarfBuzz numbers instances from 0 and fontconfig from 1, hence the subtraction. count
        // goes in as the room in values and comes back as the number written.
        hb_ot_var_named_instance_get_design_coords (hbFace, static_cast<unsigned> (instance - 1), &count,
                                                    values.data());
        const auto axes = t->variationAxes();
        std::vector<VariationCoordinate> coords;
        // Values and axes are paired by position, so variationAxes must list them in HarfBuzz's
        // order; the loop stops at the shorter of the two.
        for (unsigned a = 0; a < count && a < axes.size(); ++a)
            coords.push_back ({ axes[a].tag, values[a] });
        return coords.empty() ? t : t->makeClone (coords);
    }

    // Fills the family list on first use; the caller holds the mutex. The list is not refreshed
    // later, so an index keeps its meaning between countFamilies and getFamilyName.
    void loadFamilies() const
    {
        if (familiesLoaded || config == nullptr) return;
        familiesLoaded = true;
        PatternHandle all (FcPatternCreate());
        FcObjectSet* objects = FcObjectSetBuild (FC_FAMILY, nullptr);
        // Many fonts share a family; the set removes the repeats and leaves the names in byte
        // order.
        std::set<std::string> names;
        if (FcFontSet* set = FcFontList (config, all.p, objects))
        {
            for (int i = 0; i < set->nfont; ++i)
            {
                FcChar8* name = nullptr;
                // Only a font's first family name is listed, though hasFamily also accepts its
                // others. The name is copied here because it goes away with the font set.
                if (FcPatternGetString (set->fonts[i], FC_FAMILY, 0, &name) == FcResultMatch)
                    names.insert (reinterpret_cast<const char*> (name));
            }
            FcFontSetDestroy (set);
        }
        FcObjectSetDestroy (objects);
        families.assign (names.begin(), names.end());
    }

    FcConfig* config = nullptr;
    mutable std::mutex mutex;
    mutable bool familiesLoaded = false;
    mutable std::vector<std::string> families;
    // Keyed by file and fontconfig's full index, so instances of one file are separate entries.
    // They live as long as the manager.
    mutable std::map<std::pair<std::string, int>, std::shared_ptr<const Typeface>> faces;
    mutable std::map<std::tuple<std::string, int, int>, std::shared_ptr<const Typeface>> weighted;
    // The key is family, weight, width and slant.
    mutable std::map<std::tuple<std::string, int, int, int>, std::shared_ptr<const Typeface>> familyMatches;
    mutable std::map<std::tuple<std::string, int, int, int, std::string, Unichar>, std::shared_ptr<const Typeface>>
        characterMatches;
};

} // namespace

std::shared_ptr<FontMgr> FontMgr::refDefault()
{
    // Created on the first call, which C++ makes safe between threads. Callers share one manager
    // and therefore its tables and its lock.
    static const std::shared_ptr<FontMgr> manager = std::make_shared<FontconfigMgr>();
    return manager;
}

} // namespace gfx
