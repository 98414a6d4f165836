#include "gui/framework/QWKTypefaces.h"

#include "platform/gfx/FontMgr.h"
#include "gui/framework/QWKEmbeddedResources.h"

#include <QWTextFonts.h>

#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace
{

constexpr std::uint32_t tagWght = gfx::fourCharTag ('w', 'g', 'h', 't');
constexpr std::uint32_t tagWdth = gfx::fourCharTag ('w', 'd', 't', 'h');
constexpr std::uint32_t tagSlnt = gfx::fourCharTag ('s', 'l', 'n', 't');

const char* const familyNames[] = {
    "QWKTextRegular",      "QWKTextItalic",    "QWKTextBold",       "QWKSymbols",         "QWKNumbers",
    "QWKNumbersNarrow",    "QWKPluginSymbols", "QWKTextBoldNarrow", "QWKTextBoldNumbers", "QWKTextNarrowest",
    "QWKTextTableNumbers", "QWKSwissNumbers",  "QWKCustomEmbed",    "QWKTextVariable",
};

// The text font as stored: Inter, embedded with every product.
std::shared_ptr<const gfx::Typeface> textFont()
{
    static const std::shared_ptr<const gfx::Typeface> face =
        makeTypefaceFromMemory (QWTextFonts::Inter_var_ttf, static_cast<std::size_t> (QWTextFonts::Inter_var_ttfSize));
    return face;
}

std::shared_ptr<const gfx::Typeface> embedded (const char* name)
{
    int size = 0;
    const char* data = BinaryData::getNamedResource (name, size);
    return data != nullptr && size > 0 ? makeTypefaceFromMemory (data, static_cast<std::size_t> (size)) : nullptr;
}

} // namespace

const char* fontRoleFamilyName (std::int32_t role)
{
    return role >= 0 && role <= 13 ? familyNames[role] : familyNames[0];
}

std::shared_ptr<const gfx::Typeface> makeTypefaceFromMemory (const void* bytes, std::size_t size)
{
    return gfx::Typeface::makeFromMemory (bytes, size, 0);
}

std::shared_ptr<const gfx::Typeface> makeVariableTextTypeface (float wght, float wdth, float slnt)
{
    const auto base = textFont();
    if (base == nullptr) return nullptr;
    return base->makeClone ({ { tagWght, wght }, { tagWdth, wdth }, { tagSlnt, slnt } });
}

std::shared_ptr<const gfx::Typeface> getTypeface (std::int32_t role)
{
    // One function-local static per source: made once, on first use, by
    // whichever thread asks first.
    switch (role)
    {
        case QWKSymbols:
        case QWKNumbers:
        case QWKNumbersNarrow:
        {
            static const auto face = embedded ("MrvNumbersCompressed_ttf");
            return face;
        }
        case QWKPluginSymbols:
        {
            static const auto face = embedded ("PluginSymbols_otf");
            return face;
        }
        case QWKCustomEmbed:
        {
            static const auto face = embedded ("CustomEmbedFont_ttf");
            return face;
        }
        case QWKTextVariable: return textFont();
        case QWKTextItalic:
        {
            static const auto face = makeVariableTextTypeface (500, 90, -10);
            return face;
        }
        case QWKTextBold:
        {
            static const auto face = makeVariableTextTypeface (800, 100, 0);
            return face;
        }
        case QWKTextBoldNarrow:
        {
            static const auto face = makeVariableTextTypeface (800, 60, 0);
            return face;
        }
        case QWKTextBoldNumbers:
        {
            static const auto face = makeVariableTextTypeface (800, 50, 0);
            return face;
        }
        case QWKTextNarrowest:
        {
            static const auto face = makeVariableTextTypeface (500, 50, -10);
            return face;
        }
        case QWKTextTableNumbers:
        {
            static const auto face = makeVariableTextTypeface (550, 80, 0);
            return face;
        }
        case QWKSwissNumbers:
        {
            static const auto face = makeVariableTextTypeface (700, 50, 0);
            return face;
        }
        default:
        {
            static const auto face = makeVariableTextTypeface (600, 90, 0);
            return face;
        }
    }
}

std::shared_ptr<const gfx::Typeface> getTypeface (std::int32_t role,
                                                  const std::vector<gfx::VariationCoordinate>& coordinates)
{
    auto face = getTypeface (role);
    if (face == nullptr || coordinates.empty()) return face;

    using Key = std::pair<std::int32_t, std::vector<std::pair<std::uint32_t, float>>>;
    Key key { role, {} };
    for (const auto& c : coordinates)
        key.second.emplace_back (c.axis, c.value);
    // The styles' coordinates come from the layout tables and the views'
    // constants, a few dozen in all; the bound only keeps a caller with
    // ever-new ones from growing the map for good.
    constexpr std::size_t bound = 256;
    static std::mutex mutex;
    static std::map<Key, std::shared_ptr<const gfx::Typeface>> clones;
    const std::lock_guard<std::mutex> lock (mutex);
    if (const auto found = clones.find (key); found != clones.end()) return found->second;
    if (clones.size() >= bound) clones.clear();
    auto clone = face->makeClone (coordinates);
    clones.emplace (std::move (key), clone);
    return clone;
}

std::shared_ptr<gfx::para::FontCollection> getSharedFontCollection()
{
    static const std::shared_ptr<gfx::para::FontCollection> collection = [] {
        auto provider = std::make_shared<gfx::para::TypefaceFontProvider>();
        // Roles 10 and 12 are not registered: paragraphs cannot use them.
        for (const std::int32_t role : { 0, 2, 1, 3, 4, 5, 6, 7, 8, 9, 13, 11 })
            if (auto face = getTypeface (role)) provider->registerTypeface (std::move (face), familyNames[role]);
        auto c = std::make_shared<gfx::para::FontCollection>();
        c->setAssetFontManager (std::move (provider));
        c->setDefaultFontManager (gfx::FontMgr::refDefault());
        return c;
    }();
    return collection;
}
