#pragma once

// Helpers for the text layer's tests: the committed fonts, and FreeType as an
// independent reader of the same files (the layer itself reads fonts with
// HarfBuzz only, so FreeType's numbers are a second opinion, not a restatement).

#include "platform/gfx/Typeface.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MULTIPLE_MASTERS_H
#include FT_OUTLINE_H
#include FT_BBOX_H
#include FT_TRUETYPE_TABLES_H

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace texttest
{

inline std::string fontPath (const std::string& name) { return std::string (OSTREL_FONTS_DIR) + "/" + name; }

inline std::shared_ptr<const gfx::Typeface> loadFont (const std::string& name)
{
    return gfx::Typeface::makeFromFile (fontPath (name));
}

inline std::shared_ptr<const gfx::Typeface> inter() { return loadFont ("Inter.var.ttf"); }
inline std::shared_ptr<const gfx::Typeface> numbers() { return loadFont ("MrvNumbersCompressed.ttf"); }

inline std::vector<unsigned char> readBytes (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
}

struct FreeTypeLibrary
{
    FT_Library library = nullptr;
    FreeTypeLibrary() { FT_Init_FreeType (&library); }
    ~FreeTypeLibrary() { FT_Done_FreeType (library); }
};

inline FT_Library freeType()
{
    static FreeTypeLibrary lib;
    return lib.library;
}

struct FaceDeleter
{
    void operator() (FT_Face face) const { FT_Done_Face (face); }
};
using FTFace = std::unique_ptr<std::remove_pointer_t<FT_Face>, FaceDeleter>;

inline FTFace openFace (const std::string& path)
{
    FT_Face face = nullptr;
    if (FT_New_Face (freeType(), path.c_str(), 0, &face) != 0) return nullptr;
    return FTFace (face);
}

// Sets design coordinates by axis tag (axes not given keep their defaults).
inline void setDesignCoordinates (FT_Face face, const std::vector<std::pair<std::uint32_t, float>>& coords)
{
    FT_MM_Var* mm = nullptr;
    if (FT_Get_MM_Var (face, &mm) != 0) return;
    std::vector<FT_Fixed> values (mm->num_axis);
    for (FT_UInt a = 0; a < mm->num_axis; ++a)
    {
        values[a] = mm->axis[a].def;
        for (const auto& c : coords)
            if (mm->axis[a].tag == c.first) values[a] = static_cast<FT_Fixed> (c.second * 65536.0f);
    }
    FT_Set_Var_Design_Coordinates (face, mm->num_axis, values.data());
    FT_Done_MM_Var (freeType(), mm);
}

// Advance of the character's glyph in font units (unhinted, unscaled, with
// the face's current variation).
inline long advanceUnits (FT_Face face, char32_t c)
{
    const FT_UInt glyph = FT_Get_Char_Index (face, c);
    if (FT_Load_Glyph (face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return 0;
    return face->glyph->metrics.horiAdvance;
}

inline FT_BBox outlineBox (FT_Face face, char32_t c)
{
    FT_BBox box {};
    const FT_UInt glyph = FT_Get_Char_Index (face, c);
    if (FT_Load_Glyph (face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0)
        FT_Outline_Get_BBox (&face->glyph->outline, &box);
    return box;
}

// sCapHeight and sxHeight of the OS/2 table, in font units.
inline std::pair<int, int> os2CapAndXHeight (FT_Face face)
{
    const auto* os2 = static_cast<const TT_OS2*> (FT_Get_Sfnt_Table (face, FT_SFNT_OS2));
    if (os2 == nullptr || os2->version < 2) return { 0, 0 };
    return { os2->sCapHeight, os2->sxHeight };
}

} // namespace texttest
