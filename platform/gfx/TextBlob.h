#pragma once

// Positioned glyphs, ready to draw: runs of glyphs of one font each, with a
// position per glyph relative to the blob's origin (the first baseline
// point), and optionally the UTF-8 text they came from with one cluster
// (byte offset into that text) per glyph.
//
// A blob is immutable once made and shared by pointer; shaping builds one
// on one thread and drawing reads it on another.

#include "platform/gfx/Font.h"
#include "platform/gfx/Geometry.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace gfx
{

class TextBlob
{
public:
    struct Run
    {
        Font font;
        std::vector<GlyphID> glyphs;
        std::vector<Point> positions;
        std::string text;                    // may be empty
        std::vector<std::uint32_t> clusters; // empty, or one per glyph
    };

    const std::vector<Run>& runs() const { return blobRuns; }
    // Conservative bounds of the ink: the font's box of all its glyphs at
    // the outermost glyph positions.
    const Rect& bounds() const { return blobBounds; }
    std::uint32_t uniqueID() const { return id; }

    // The glyphs of the text placed one after the other (unshaped, as
    // Font::measureText counts them). Null for empty text.
    static std::shared_ptr<const TextBlob> makeFromText (const void* text, std::size_t byteLength, const Font& font,
                                                         TextEncoding encoding = TextEncoding::utf8);
    static std::shared_ptr<const TextBlob> makeFromString (const char* utf8, const Font& font);

private:
    friend class TextBlobBuilder;
    TextBlob() = default;

    std::vector<Run> blobRuns;
    Rect blobBounds;
    std::uint32_t id = 0;
};

class TextBlobBuilder
{
public:
    // Where the caller writes a run's data. Valid until the next alloc or make.
    struct RunBuffer
    {
        GlyphID* glyphs = nullptr;
        Point* points = nullptr; // null for allocRun (positions from advances)
        char* utf8text = nullptr;
        std::uint32_t* clusters = nullptr;
    };

    TextBlobBuilder();
    ~TextBlobBuilder();
    TextBlobBuilder (const TextBlobBuilder&) = delete;
    TextBlobBuilder& operator= (const TextBlobBuilder&) = delete;

    // Glyphs set one after the other from (x, y) by their advances.
    const RunBuffer& allocRun (const Font& font, int count, float x, float y);
    // Glyphs with a position each.
    const RunBuffer& allocRunPos (const Font& font, int count);
    // Glyphs with a position each, plus textByteCount bytes of UTF-8 and a
    // cluster per glyph.
    const RunBuffer& allocRunTextPos (const Font& font, int count, int textByteCount);

    // The blob of every run allocated so far (null when there is none or
    // no run has glyphs); the builder starts over empty.
    std::shared_ptr<const TextBlob> make();

private:
    struct Pending
    {
        TextBlob::Run run;
        bool positionsFromAdvances = false;
        Point origin;
    };
    RunBuffer& alloc (const Font& font, int count, int textBytes, bool positioned);

    std::vector<Pending> pending;
    RunBuffer buffer;
};

} // namespace gfx
