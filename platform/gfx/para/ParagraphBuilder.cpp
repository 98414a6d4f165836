/*
 * Collects UTF-8 text with its styles and turns it into a Paragraph. Each added piece takes the
 * style on top of the stack at that moment, so a style must be pushed before its text. Blocks are
 * kept as byte ranges that follow one another without gaps, and are converted to code points only
 * when building.
 */
#include "platform/gfx/para/ParagraphBuilder.h"

#include "platform/gfx/detail/Utf.h"
#include "platform/gfx/para/ParagraphData.h"

#include <cstring>

namespace gfx::para
{

ParagraphBuilder::ParagraphBuilder (const ParagraphStyle& s, std::shared_ptr<FontCollection> c)
    : style (s), fonts (std::move (c))
{}

std::unique_ptr<ParagraphBuilder> ParagraphBuilder::make (const ParagraphStyle& style,
                                                          std::shared_ptr<FontCollection> fontCollection)
{
    return std::unique_ptr<ParagraphBuilder> (new ParagraphBuilder (style, std::move (fontCollection)));
}

void ParagraphBuilder::pushStyle (const TextStyle& s) { stack.push_back (s); }

void ParagraphBuilder::pop()
{
    if (! stack.empty()) stack.pop_back();
}

// With nothing pushed, or everything popped, the paragraph's own text style applies.
TextStyle ParagraphBuilder::peekStyle() const { return stack.empty() ? style.getTextStyle() : stack.back(); }

void ParagraphBuilder::addText (const std::string& utf8) { addText (utf8.data(), utf8.size()); }

void ParagraphBuilder::addText (const char* utf8, std::size_t bytes)
{
    if (utf8 == nullptr || bytes == 0) return;
    const std::size_t start = text.size();
    text.append (utf8, bytes);
    const TextStyle current = peekStyle();
    // Equal neighbouring styles share a block: "ab" then "cd" gives one block [0, 4).
    if (! blocks.empty() && blocks.back().end == start && blocks.back().style.equals (current))
        blocks.back().end = text.size();
    else
        blocks.push_back ({ start, text.size(), current });
}

std::unique_ptr<Paragraph> ParagraphBuilder::build() const
{
    auto data = std::make_unique<ParagraphData>();
    data->paragraphStyle = style;
    data->fonts = fonts;
    data->text = text;
    // Blocks by code point; a block boundary inside a UTF-8 sequence (text
    // added in pieces that split a character) goes with the code point.
    detail::DecodedText decoded;
    decoded.decode (text.data(), text.size());
    for (const Block& b : blocks)
    {
        const std::size_t s = decoded.codePointOfByte[b.start], e = decoded.codePointOfByte[b.end];
        // A two-byte character added one byte at a time gives two blocks, one of which maps to an
        // empty range and is dropped.
        if (e > s) data->blocks.push_back ({ s, e, b.style });
    }
    // Empty text still gets one block, [0, 0), in the paragraph's default style even if another is
    // pushed.
    if (data->blocks.empty()) data->blocks.push_back ({ 0, decoded.size(), style.getTextStyle() });
    return std::unique_ptr<Paragraph> (new Paragraph (std::move (data)));
}

void ParagraphBuilder::reset()
{
    text.clear();
    blocks.clear();
    stack.clear();
}

} // namespace gfx::para
