#pragma once

// Font managers: where typefaces come from by family name, and which
// typeface to fall back to for a character a font lacks.
//
// FontMgr::refDefault() is the system's manager, on fontconfig. It is made
// once per process and may be used from any thread (its fontconfig calls
// are serialised internally). It hands out one typeface object per font
// file and face, so repeated look-ups compare equal by pointer, and it
// remembers character fallbacks it has found.
//
// Other managers (a provider of registered typefaces for paragraphs, see
// gfx/para/FontCollection.h) derive from FontMgr.

#include "platform/gfx/Typeface.h"

#include <memory>
#include <string>

namespace gfx
{

class FontMgr
{
public:
    virtual ~FontMgr();

    // The system font manager (fontconfig), shared by the process.
    static std::shared_ptr<FontMgr> refDefault();

    virtual int countFamilies() const = 0;
    virtual std::string getFamilyName (int index) const = 0;

    // The face of the family closest to the style; null when the manager
    // has no such family. A null family name asks for the default family
    // (then the result is null only when there is no font at all).
    virtual std::shared_ptr<const Typeface> matchFamilyStyle (const char* familyName, const FontStyle& style) const = 0;

    // A face that has a glyph for the character, preferring the family
    // (which need not exist), the style and the languages (BCP 47 tags,
    // most important last); null when no font has the character.
    virtual std::shared_ptr<const Typeface> matchFamilyStyleCharacter (const char* familyName, const FontStyle& style,
                                                                       const char* bcp47[], int bcp47Count,
                                                                       Unichar character) const = 0;

    // matchFamilyStyle, falling back to the default family when the family
    // is unknown.
    std::shared_ptr<const Typeface> legacyMakeTypeface (const char* familyName, const FontStyle& style) const;

    std::shared_ptr<const Typeface> makeFromFile (const std::string& path, int faceIndex = 0) const;
    std::shared_ptr<const Typeface> makeFromMemory (const void* data, std::size_t size, int faceIndex = 0) const;
};

} // namespace gfx
