#pragma once

// Where paragraphs find their typefaces.
//
// A collection asks its font managers, in the order dynamic, asset,
// default, for each family a style names; the first family found gives the
// style its typefaces. A style whose families are all unknown uses the
// default manager's default family (or the family named with it). For a
// character none of those typefaces has, the default manager's character
// fallback chooses one (unless fallback is disabled).
//
// A collection is shared by every paragraph built on it, on any thread: its
// look-ups are cached under a mutex. Set the managers up before sharing it.

#include "platform/gfx/FontMgr.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

namespace gfx::para
{

// A font manager of typefaces registered under family names: the fonts an
// application brings along. They are found by family name only (never as
// a character fallback).
class TypefaceFontProvider final : public FontMgr
{
public:
    // Registers the typeface under the name (its own family name when the
    // name is empty); returns how many typefaces the family now has.
    int registerTypeface (std::shared_ptr<const Typeface> typeface, const std::string& familyName = {});

    int countFamilies() const override;
    std::string getFamilyName (int index) const override;
    // The registered face of the family (compared without case) closest to
    // the style: weight first, then slant, then width. Null for a family
    // not registered, and for a null name.
    std::shared_ptr<const Typeface> matchFamilyStyle (const char* familyName, const FontStyle& style) const override;
    std::shared_ptr<const Typeface> matchFamilyStyleCharacter (const char*, const FontStyle&, const char*[], int,
                                                               Unichar) const override
    {
        return nullptr;
    }

private:
    mutable std::mutex mutex;
    std::vector<std::pair<std::string, std::vector<std::shared_ptr<const Typeface>>>> families;
};

class FontCollection
{
public:
    FontCollection();

    void setAssetFontManager (std::shared_ptr<FontMgr> manager);
    void setDynamicFontManager (std::shared_ptr<FontMgr> manager);
    // The default manager also serves the default family and the
    // character fallback. An empty name means the manager's own default.
    void setDefaultFontManager (std::shared_ptr<FontMgr> manager, const std::string& defaultFamilyName = {});
    std::shared_ptr<FontMgr> getFallbackManager() const;
    std::size_t getFontManagersCount() const;

    void enableFontFallback();
    void disableFontFallback();
    bool fontFallbackEnabled() const;

    // The typefaces of the families found (first family first); never
    // empty while any font exists.
    std::vector<std::shared_ptr<const Typeface>> findTypefaces (const std::vector<std::string>& familyNames,
                                                                FontStyle style) const;
    // A typeface with the character, from the default manager; null when
    // fallback is off or no font has it.
    std::shared_ptr<const Typeface> defaultFallback (Unichar character, FontStyle style,
                                                     const std::string& locale) const;
    // The default family's typeface.
    std::shared_ptr<const Typeface> defaultFallback() const;

    void clearCaches();

private:
    std::vector<std::shared_ptr<FontMgr>> managersInOrder() const;

    mutable std::mutex mutex;
    std::shared_ptr<FontMgr> dynamicManager, assetManager, defaultManager;
    std::string defaultFamily;
    bool fallbackEnabled = true;
    mutable std::map<std::tuple<std::vector<std::string>, int, int, int>, std::vector<std::shared_ptr<const Typeface>>>
        typefaceCache;
};

} // namespace gfx::para
