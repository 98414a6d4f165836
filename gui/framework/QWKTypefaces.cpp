/*
 * Supplies the typeface for each font role, from the embedded text font, a variation of it or a
 * named embedded resource. A constant table drives everything: the faces are built from it once on
 * first use, then served by getTypeface, varied on request and registered by family name for
 * paragraphs. Faces, clones and the font collection live in function-local statics, so they are
 * shared across the program. A font that can't be loaded shows up as a null face, which callers
 * must expect.
 */
#include "gui/framework/QWKTypefaces.h"

#include "platform/gfx/FontMgr.h"
#include "gui/framework/QWKEmbeddedResources.h"

#include <QWTextFonts.h>

#include <array>
#include <iterator>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace
{

constexpr std::uint32_t tagWght = gfx::fourCharTag ('w', 'g', 'h', 't');
constexpr std::uint32_t tagWdth = gfx::fourCharTag ('w', 'd', 't', 'h');
constexpr std::uint32_t tagSlnt = gfx::fourCharTag ('s', 'l', 'n', 't');

// Where a role's typeface comes from.
enum class Source
{
    textFontAsStored, // the text font without variation
    textFontClone,    // the text font at the row's weight, width and slant
    embedded          // a font of the product's embedded resources, in place
};

// The source decides which fields count: a clone reads weight, width and slant, an embedded font
// reads the resource name, and the stored text font reads neither.
struct RoleRow
{
    QWKFontRole role;
    const char* family;
    Source source;
    const char* resource; // the embedded font's resource name
    float weight, width, slant;
    // Registered with the paragraphs' font collection under its family.
    bool inCollection;
};

// One row per role, in role order.
constexpr RoleRow roleTable[] = {
    { QWKTextRegular, "QWKTextRegular", Source::textFontClone, nullptr, 600, 90, 0, true },
    { QWKTextItalic, "QWKTextItalic", Source::textFontClone, nullptr, 500, 90, -10, true },
    { QWKTextBold, "QWKTextBold", Source::textFontClone, nullptr, 800, 100, 0, true },
    { QWKSymbols, "QWKSymbols", Source::embedded, "MrvNumbersCompressed_ttf", 0, 0, 0, true },
    { QWKNumbers, "QWKNumbers", Source::embedded, "MrvNumbersCompressed_ttf", 0, 0, 0, true },
    { QWKNumbersNarrow, "QWKNumbersNarrow", Source::embedded, "MrvNumbersCompressed_ttf", 0, 0, 0, true },
    { QWKPluginSymbols, "QWKPluginSymbols", Source::embedded, "PluginSymbols_otf", 0, 0, 0, true },
    { QWKTextBoldNarrow, "QWKTextBoldNarrow", Source::textFontClone, nullptr, 800, 60, 0, true },
    { QWKTextBoldNumbers, "QWKTextBoldNumbers", Source::textFontClone, nullptr, 800, 50, 0, true },
    { QWKTextNarrowest, "QWKTextNarrowest", Source::textFontClone, nullptr, 500, 50, -10, true },
    // Not registered: paragraphs do not use it.
    { QWKTextTableNumbers, "QWKTextTableNumbers", Source::textFontClone, nullptr, 550, 80, 0, false },
    { QWKSwissNumbers, "QWKSwissNumbers", Source::textFontClone, nullptr, 700, 50, 0, true },
    // Not registered: paragraphs do not use it.
    { QWKCustomEmbed, "QWKCustomEmbed", Source::embedded, "CustomEmbedFont_ttf", 0, 0, 0, false },
    { QWKTextVariable, "QWKTextVariable", Source::textFontAsStored, nullptr, 0, 0, 0, true },
};

constexpr std::size_t roleCount = std::size (roleTable);

// Lookups index the table directly by role number, so a row inserted out of order would hand out
// the wrong font. Checking at compile time turns that slip into a build error.
constexpr bool rowsInRoleOrder()
{
    for (std::size_t i = 0; i < roleCount; ++i)
        if (static_cast<std::size_t> (roleTable[i].role) != i) return false;
    return true;
}
static_assert (rowsInRoleOrder(), "the role table lists every role once, in role order");

// A role outside the table stands for the first row's.
std::size_t rowIndexOf (std::int32_t role)
{
    // With 14 rows, roles 0 to 13 map to themselves, while -1 and 14 both give row 0.
    return role >= 0 && static_cast<std::size_t> (role) < roleCount ? static_cast<std::size_t> (role) : 0;
}

// The text font as stored: Inter, embedded with every product.
std::shared_ptr<const gfx::Typeface> textFont()
{
    // Initialised once even when several threads arrive together. A null result is kept as well,
    // so a failed load is not tried again.
    static const std::shared_ptr<const gfx::Typeface> face =
        makeTypefaceFromMemory (QWTextFonts::Inter_var_ttf, static_cast<std::size_t> (QWTextFonts::Inter_var_ttfSize));
    return face;
}

std::shared_ptr<const gfx::Typeface> embedded (const char* name)
{
    int size = 0;
    const char* data = BinaryData::getNamedResource (name, size);
    // A missing or empty resource gives null rather than an attempt to parse it.
    return data != nullptr && size > 0 ? makeTypefaceFromMemory (data, static_cast<std::size_t> (size)) : nullptr;
}

using RoleFaces = std::array<std::shared_ptr<const gfx::Typeface>, roleCount>;

// Every role's typeface; rows over the same embedded font share its face.
RoleFaces makeRoleFaces()
{
    // Entries start as null and stay so where loading fails, without stopping the other roles.
    RoleFaces faces;
    std::map<std::string, std::shared_ptr<const gfx::Typeface>> byResource;
    for (std::size_t i = 0; i < roleCount; ++i)
    {
        const RoleRow& row = roleTable[i];
        switch (row.source)
        {
            case Source::textFontAsStored: faces[i] = textFont(); break;
            case Source::textFontClone: faces[i] = makeVariableTextTypeface (row.weight, row.width, row.slant); break;
            case Source::embedded:
            {
                // An embedded row needs a resource name, since a null pointer can't become the
                // map's string key. Symbols, Numbers and NumbersNarrow name the same resource, so
                // the first one loads the face and the other two reuse it.
                auto& face = byResource[row.resource];
                if (face == nullptr) face = embedded (row.resource);
                faces[i] = face;
                break;
            }
        }
    }
    return faces;
}

// Made once, on first use, by whichever thread asks first.
const RoleFaces& roleFaces()
{
    // Nothing called while this is being built may ask for roleFaces again, as re-entering a
    // static's initialisation is undefined. That is why the text clones start from textFont and
    // not from getTypeface.
    static const RoleFaces faces = makeRoleFaces();
    return faces;
}

} // namespace

const char* fontRoleFamilyName (std::int32_t role) { return roleTable[rowIndexOf (role)].family; }

std::shared_ptr<const gfx::Typeface> makeTypefaceFromMemory (const void* bytes, std::size_t size)
{
    return gfx::Typeface::makeFromMemory (bytes, size, 0);
}

// Makes a new clone on each call and caches nothing; the role table's clones last because
// roleFaces holds them. Returns null when the text font itself is missing.
std::shared_ptr<const gfx::Typeface> makeVariableTextTypeface (float wght, float wdth, float slnt)
{
    const auto base = textFont();
    if (base == nullptr) return nullptr;
    return base->makeClone ({ { tagWght, wght }, { tagWdth, wdth }, { tagSlnt, slnt } });
}

std::shared_ptr<const gfx::Typeface> getTypeface (std::int32_t role) { return roleFaces()[rowIndexOf (role)]; }

// Returns the role's shared face when there are no coordinates, and otherwise a clone looked up by
// its exact axis values. Unknown roles use row 0 and share its clones.
std::shared_ptr<const gfx::Typeface> getTypeface (std::int32_t role,
                                                  const std::vector<gfx::VariationCoordinate>& coordinates)
{
    const std::size_t row = rowIndexOf (role);
    const auto& face = roleFaces()[row];
    if (face == nullptr || coordinates.empty()) return face;

    using Key = std::vector<std::pair<std::uint32_t, float>>;
    // The key keeps the caller's order, so weight then width and width then weight count as two
    // different entries, even with equal values.
    Key key;
    for (const auto& c : coordinates)
        key.emplace_back (c.axis, c.value);

    static std::mutex mutex;
    static std::array<std::map<Key, std::shared_ptr<const gfx::Typeface>>, roleCount> clones;
    // Held while cloning too, so two threads asking for the same variation don't both build it;
    // the price is that requests for other variations wait.
    const std::lock_guard<std::mutex> lock (mutex);
    auto& kept = clones[row];
    if (const auto found = kept.find (key); found != kept.end()) return found->second;
    auto clone = face->makeClone (coordinates);
    // Once a role has its full number of clones, further variations are still made and returned
    // but not stored, so repeated requests build them again. Entries are never evicted, which
    // bounds the memory when a value varies continuously.
    if (kept.size() < clonesKeptPerRole) kept.emplace (std::move (key), clone);
    return clone;
}

// Built on the first call, after which callers share one collection object. It triggers the
// loading of all role faces if that hasn't happened yet.
std::shared_ptr<gfx::para::FontCollection> getSharedFontCollection()
{
    static const std::shared_ptr<gfx::para::FontCollection> collection = [] {
        auto provider = std::make_shared<gfx::para::TypefaceFontProvider>();
        // Rows without a face are skipped, so their family name stays unregistered. The name used
        // is the string fontRoleFamilyName returns for that role, which lets paragraphs find the
        // face by it. One face may be registered under several names, as with the roles sharing a
        // resource.
        for (std::size_t i = 0; i < roleCount; ++i)
            if (roleTable[i].inCollection && roleFaces()[i] != nullptr)
                provider->registerTypeface (roleFaces()[i], roleTable[i].family);
        auto c = std::make_shared<gfx::para::FontCollection>();
        c->setAssetFontManager (std::move (provider));
        // Gives the collection the default font manager besides the registered faces, for families
        // the provider doesn't hold.
        c->setDefaultFontManager (gfx::FontMgr::refDefault());
        return c;
    }();
    return collection;
}
