#pragma once

// How a paragraph is laid out as a whole.

#include "platform/gfx/para/TextStyle.h"

#include <cstddef>
#include <limits>
#include <string>

namespace gfx::para
{

enum class TextAlign
{
    left,
    right,
    center,
    justify, // laid out as start: this layer does not stretch lines
    start,
    end
};

enum class TextDirection
{
    rtl,
    ltr
};

class ParagraphStyle
{
public:
    static constexpr std::size_t unlimited = std::numeric_limits<std::size_t>::max();

    // The style of text added outside any pushed style.
    const TextStyle& getTextStyle() const { return textStyle; }
    void setTextStyle (const TextStyle& s) { textStyle = s; }

    TextAlign getTextAlign() const { return align; }
    void setTextAlign (TextAlign a) { align = a; }
    // Start and end resolved by the direction; justify as start.
    TextAlign effectiveAlign() const;

    TextDirection getTextDirection() const { return direction; }
    void setTextDirection (TextDirection d) { direction = d; }

    std::size_t getMaxLines() const { return maxLines; }
    void setMaxLines (std::size_t n) { maxLines = n == 0 ? unlimited : n; }
    bool unlimitedLines() const { return maxLines == unlimited; }

    // UTF-8 shown where text is cut. With an ellipsis and no line limit the
    // paragraph is a one-line label: text that does not fit the width ends
    // in the ellipsis. With a line limit, the last line gets it when text
    // is left over.
    const std::string& getEllipsis() const { return ellipsis; }
    void setEllipsis (std::string e) { ellipsis = std::move (e); }
    bool ellipsized() const { return ! ellipsis.empty(); }

private:
    TextStyle textStyle;
    TextAlign align = TextAlign::start;
    TextDirection direction = TextDirection::ltr;
    std::size_t maxLines = unlimited;
    std::string ellipsis;
};

inline TextAlign ParagraphStyle::effectiveAlign() const
{
    const bool rtl = direction == TextDirection::rtl;
    switch (align)
    {
        case TextAlign::start:
        case TextAlign::justify: return rtl ? TextAlign::right : TextAlign::left;
        case TextAlign::end: return rtl ? TextAlign::left : TextAlign::right;
        case TextAlign::left:
        case TextAlign::right:
        case TextAlign::center: break;
    }
    return align;
}

} // namespace gfx::para
