/*
 * Turns family names and a style into typefaces. A provider keeps registered faces by family and
 * scores them against the wanted style; a collection asks its managers in a fixed order for each
 * family and caches the answer under the names and style. Both classes guard their state with a
 * mutex that is not recursive, so the collection copies the manager pointers under the lock and
 * calls the managers after releasing it. Replacing a manager drops the cached answers.
 */
#include "platform/gfx/para/FontCollection.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace gfx::para
{

namespace
{

// Folds case byte by byte, not by character, so it is meant for plain letters. The length test
// comes first so that the loop can index both strings.
bool sameName (const std::string& a, const char* b)
{
    const std::size_t n = std::char_traits<char>::length (b);
    if (a.size() != n) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::tolower (static_cast<unsigned char> (a[i])) != std::tolower (static_cast<unsigned char> (b[i])))
            return false;
    return true;
}

// All slants other than upright rank alike, so they stand in for each other at no cost in the
// score.
int slantRank (FontStyle::Slant s) { return s == FontStyle::Slant::upright ? 0 : 1; }

} // namespace

// ------------------------------------------------------- typeface provider

int TypefaceFontProvider::registerTypeface (std::shared_ptr<const Typeface> typeface, const std::string& familyName)
{
    if (typeface == nullptr) return 0;
    // The name has to be read from the typeface before the pointer is moved into the list below.
    const std::string name = familyName.empty() ? typeface->familyName() : familyName;
    const std::lock_guard<std::mutex> lock (mutex);
    // Names differing in case share one family, which keeps the spelling it was first registered
    // with.
    for (auto& f : families)
        if (sameName (f.first, name.c_str()))
        {
            f.second.push_back (std::move (typeface));
            return static_cast<int> (f.second.size());
        }
    families.push_back ({ name, { std::move (typeface) } });
    return 1;
}

int TypefaceFontProvider::countFamilies() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return static_cast<int> (families.size());
}

std::string TypefaceFontProvider::getFamilyName (int index) const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return index >= 0 && index < static_cast<int> (families.size()) ? families[static_cast<std::size_t> (index)].first
                                                                    : std::string();
}

std::shared_ptr<const Typeface> TypefaceFontProvider::matchFamilyStyle (const char* familyName,
                                                                        const FontStyle& style) const
{
    if (familyName == nullptr) return nullptr;
    const std::lock_guard<std::mutex> lock (mutex);
    for (const auto& f : families)
    {
        if (! sameName (f.first, familyName)) continue;
        std::shared_ptr<const Typeface> best;
        long bestScore = 0;
        for (const auto& t : f.second)
        {
            const FontStyle s = t->fontStyle();
            // One unit of weight costs 10000, a slant mismatch 1000 and one width step 1. For a
            // wanted upright 400, a slanted 400 scores 1000 and an upright 500 scores 1000000, so
            // the slanted face wins.
            const long score = 10000L * std::abs (s.weight - style.weight)
                               + 1000L * std::abs (slantRank (s.slant) - slantRank (style.slant))
                               + std::abs (s.width - style.width);
            // The strict comparison keeps the face registered first when scores tie.
            if (best == nullptr || score < bestScore) best = t, bestScore = score;
        }
        return best;
    }
    return nullptr;
}

// ------------------------------------------------------------- collection

FontCollection::FontCollection() = default;

void FontCollection::setAssetFontManager (std::shared_ptr<FontMgr> manager)
{
    const std::lock_guard<std::mutex> lock (mutex);
    assetManager = std::move (manager);
    // Cached answers may hold faces of the manager just replaced, or lack families the new one
    // has.
    typefaceCache.clear();
}

void FontCollection::setDynamicFontManager (std::shared_ptr<FontMgr> manager)
{
    const std::lock_guard<std::mutex> lock (mutex);
    dynamicManager = std::move (manager);
    typefaceCache.clear();
}

void FontCollection::setDefaultFontManager (std::shared_ptr<FontMgr> manager, const std::string& defaultFamilyName)
{
    const std::lock_guard<std::mutex> lock (mutex);
    defaultManager = std::move (manager);
    // The family name matters to the cache as well: answers for unknown families were made with
    // it.
    defaultFamily = defaultFamilyName;
    typefaceCache.clear();
}

std::shared_ptr<FontMgr> FontCollection::getFallbackManager() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return defaultManager;
}

std::size_t FontCollection::getFontManagersCount() const { return managersInOrder().size(); }

void FontCollection::enableFontFallback()
{
    const std::lock_guard<std::mutex> lock (mutex);
    // The flag governs the per-character fallback alone. Cached family look-ups do not depend on
    // it, so they stay.
    fallbackEnabled = true;
}

void FontCollection::disableFontFallback()
{
    const std::lock_guard<std::mutex> lock (mutex);
    fallbackEnabled = false;
}

bool FontCollection::fontFallbackEnabled() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return fallbackEnabled;
}

std::vector<std::shared_ptr<FontMgr>> FontCollection::managersInOrder() const
{
    // The returned copies share ownership, so a manager stays alive for the caller even if it is
    // replaced after the lock is released.
    const std::lock_guard<std::mutex> lock (mutex);
    std::vector<std::shared_ptr<FontMgr>> result;
    for (const auto& m : { dynamicManager, assetManager, defaultManager })
        if (m != nullptr) result.push_back (m);
    return result;
}

std::vector<std::shared_ptr<const Typeface>> FontCollection::findTypefaces (const std::vector<std::string>& familyNames,
                                                                            FontStyle style) const
{
    const auto key = std::make_tuple (familyNames, style.weight, style.width, static_cast<int> (style.slant));
    {
        const std::lock_guard<std::mutex> lock (mutex);
        if (auto it = typefaceCache.find (key); it != typefaceCache.end()) return it->second;
    }

    // Managers are asked outside the lock (the system manager locks itself).
    std::vector<std::shared_ptr<const Typeface>> found;
    // managersInOrder() takes the mutex itself, so it must be called with the lock released.
    const auto managers = managersInOrder();
    for (const auto& family : familyNames)
        for (const auto& m : managers)
            if (auto t = m->matchFamilyStyle (family.c_str(), style))
            {
                found.push_back (std::move (t));
                break;
            }
    // The default family steps in when none of the names matched. One known name is enough to
    // leave it out.
    if (found.empty())
    {
        std::string family;
        std::shared_ptr<FontMgr> fallbackManager;
        {
            const std::lock_guard<std::mutex> lock (mutex);
            family = defaultFamily;
            fallbackManager = defaultManager;
        }
        if (fallbackManager != nullptr)
            if (auto t = fallbackManager->legacyMakeTypeface (family.empty() ? nullptr : family.c_str(), style))
                found.push_back (std::move (t));
    }

    const std::lock_guard<std::mutex> lock (mutex);
    // Empty results are cached too. If another thread has stored the same key meanwhile, emplace
    // keeps that entry and this caller still returns its own result.
    typefaceCache.emplace (key, found);
    return found;
}

std::shared_ptr<const Typeface> FontCollection::defaultFallback (Unichar character, FontStyle style,
                                                                 const std::string& locale) const
{
    std::shared_ptr<FontMgr> manager;
    {
        const std::lock_guard<std::mutex> lock (mutex);
        if (! fallbackEnabled) return nullptr;
        manager = defaultManager;
    }
    if (manager == nullptr) return nullptr;
    // The array points into locale, which lives through the call. An empty locale passes no
    // languages at all.
    const char* languages[] = { locale.c_str() };
    return manager->matchFamilyStyleCharacter (nullptr, style, locale.empty() ? nullptr : languages,
                                               locale.empty() ? 0 : 1, character);
}

std::shared_ptr<const Typeface> FontCollection::defaultFallback() const
{
    // With no family names the search loop finds nothing, so this goes straight to the default
    // manager's default family.
    const auto found = findTypefaces ({}, {});
    return found.empty() ? nullptr : found.front();
}

void FontCollection::clearCaches()
{
    const std::lock_guard<std::mutex> lock (mutex);
    // Registering a typeface with a provider does not touch this cache, so a family looked up
    // earlier keeps its old answer until this is called.
    typefaceCache.clear();
}

} // namespace gfx::para
