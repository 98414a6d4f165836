#pragma once

// The editor's font roles and where their typefaces come from.
//
// The roles (QWKFontRole), each known to paragraphs under a family name;
// one table in QWKTypefaces.cpp gives each role its source:
// - the text roles clone the text font (Inter, variable; embedded, see
//   resources/CMakeLists.txt) with their weight, width and slant; Inter has no
//   width axis, so the width is a horizontal scale of the glyphs (gfx/Typeface.h);
// - QWKSymbols, QWKNumbers and QWKNumbersNarrow are our numbers-and-symbols
//   font, QWKPluginSymbols the product's emblem font and QWKCustomEmbed the
//   embedded text font, all used in place from the product's embedded
//   resources (BinaryData);
// - QWKTextVariable is the text font as stored, without variation.
//
// Every typeface is made once per process on first use and shared; they
// are immutable, so the message thread and the render thread use them
// alike. A font that cannot be loaded gives a null typeface, which text
// drawing replaces with the system's default typeface.

#include "platform/gfx/Typeface.h"
#include "platform/gfx/para/FontCollection.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

enum QWKFontRole : std::int32_t
{
    QWKTextRegular = 0,
    QWKTextItalic = 1,
    QWKTextBold = 2,
    QWKSymbols = 3,
    QWKNumbers = 4,
    QWKNumbersNarrow = 5,
    QWKPluginSymbols = 6,
    QWKTextBoldNarrow = 7,
    QWKTextBoldNumbers = 8,
    QWKTextNarrowest = 9,
    QWKTextTableNumbers = 10,
    QWKSwissNumbers = 11,
    QWKCustomEmbed = 12,
    QWKTextVariable = 13
};

// The family name paragraphs know the role by; a value that is no role
// gives QWKTextRegular's.
const char* fontRoleFamilyName (std::int32_t role);

// The role's typeface; a value that is no role gives QWKTextRegular's.
std::shared_ptr<const gfx::Typeface> getTypeface (std::int32_t role);

// How many coordinate sets of one role getTypeface (role, coordinates)
// keeps. The styles ask for a handful (the layout tables' and the views'
// constants).
constexpr std::size_t clonesKeptPerRole = 32;

// The role's typeface at other variation coordinates, made once per role
// and coordinates and shared from then on, like the roles' own. A text
// style asks for one whenever it is made (a control's value text, a
// readout, every frame), and a clone is a new typeface to everything that
// keys by typeface: the glyph cache renders the glyphs anew and keeps them
// until its budget runs out. What is kept stays for the process; past
// clonesKeptPerRole sets of a role, a new set gets a clone of its own that
// is not kept, so a caller with ever-new coordinates cannot grow the cache
// nor push the shared ones out. Null where getTypeface (role) is.
std::shared_ptr<const gfx::Typeface> getTypeface (std::int32_t role,
                                                  const std::vector<gfx::VariationCoordinate>& coordinates);

// The text font cloned with the three coordinates (in this order: weight,
// width, slant). Null when the text font cannot be loaded.
std::shared_ptr<const gfx::Typeface> makeVariableTextTypeface (float wght, float wdth, float slnt);

// A typeface over embedded bytes, used where they are (no copy), face 0.
std::shared_ptr<const gfx::Typeface> makeTypefaceFromMemory (const void* bytes, std::size_t size);

// The paragraphs' font collection, made once per process: the role
// typefaces registered under their family names (every role but
// QWKTextTableNumbers and QWKCustomEmbed, which paragraphs do not use) and
// the system font manager as the default (and fallback) manager.
std::shared_ptr<gfx::para::FontCollection> getSharedFontCollection();
