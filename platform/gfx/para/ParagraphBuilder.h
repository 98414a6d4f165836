#pragma once

// Collects styled text for a paragraph. Styles nest: pushStyle applies to
// the text added until the matching pop; text added outside any pushed
// style takes the paragraph style's text style.
//
// build() shapes what was added so far into a new paragraph; the builder
// keeps its text, so it can build again (for instance at another width).

#include "platform/gfx/para/FontCollection.h"
#include "platform/gfx/para/Paragraph.h"
#include "platform/gfx/para/ParagraphStyle.h"
#include "platform/gfx/para/TextStyle.h"

#include <memory>
#include <string>
#include <vector>

namespace gfx::para
{

class ParagraphBuilder
{
public:
    static std::unique_ptr<ParagraphBuilder> make (const ParagraphStyle& style,
                                                   std::shared_ptr<FontCollection> fontCollection);

    void pushStyle (const TextStyle& style);
    // Does nothing when no style is pushed.
    void pop();
    TextStyle peekStyle() const;

    void addText (const std::string& utf8);
    void addText (const char* utf8, std::size_t bytes);

    std::unique_ptr<Paragraph> build() const;
    // Drops the text and the pushed styles.
    void reset();

    const ParagraphStyle& getParagraphStyle() const { return style; }
    const std::string& getText() const { return text; }

private:
    ParagraphBuilder (const ParagraphStyle& s, std::shared_ptr<FontCollection> c);

    struct Block
    {
        std::size_t start, end; // bytes
        TextStyle style;
    };

    ParagraphStyle style;
    std::shared_ptr<FontCollection> fonts;
    std::string text;
    std::vector<Block> blocks;
    std::vector<TextStyle> stack;
};

} // namespace gfx::para
