#pragma once

// The inside of a paragraph (see Paragraph.cpp). Not part of the interface.

#include "platform/gfx/Font.h"
#include "platform/gfx/detail/Shaping.h"
#include "platform/gfx/detail/Utf.h"
#include "platform/gfx/para/FontCollection.h"
#include "platform/gfx/para/ParagraphStyle.h"
#include "platform/gfx/para/TextStyle.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace gfx::para
{

struct ParagraphData
{
    struct Block
    {
        std::size_t cpStart, cpEnd;
        TextStyle style;
    };

    // One stretch shaped at once: one style block, typeface, level, script.
    struct Segment
    {
        std::size_t cpStart = 0, cpEnd = 0;
        std::size_t block = 0;
        std::shared_ptr<const Typeface> face;
        std::uint8_t level = 0;
        std::uint32_t script = 0;
        Font font;
        FontMetrics metrics;
    };

    // The smallest unit of layout: code points HarfBuzz kept together.
    struct Cluster
    {
        std::size_t cpStart = 0, cpEnd = 0;
        std::size_t segment = 0;
        float advance = 0.0f;
        std::size_t glyphStart = 0, glyphCount = 0; // glyphs left to right
        bool whitespace = false;
        bool separator = false; // holds a line separator: no width, no glyphs
    };

    struct Piece
    {
        std::size_t clusterBegin, clusterEnd; // logical
        int segment;                          // -1: the ellipsis
        std::uint8_t level;
    };

    struct DrawRun
    {
        Font font;
        const TextStyle* style = nullptr;
        std::vector<GlyphID> glyphs;
        std::vector<Point> positions; // from the line's baseline start
        bool isEllipsis = false;
    };

    struct Line
    {
        std::size_t clusterBegin = 0, clusterEnd = 0, hiddenEnd = 0;
        std::size_t cpStart = 0, cpEnd = 0, cpContentEnd = 0, cpEndNoSeparator = 0;
        bool hard = false;
        float width = 0.0f, offsetX = 0.0f;
        float top = 0.0f, ascent = 0.0f, descent = 0.0f, leading = 0.0f, height = 0.0f, baseline = 0.0f;
        std::vector<Piece> pieces; // visual order
        bool hasEllipsis = false;
        detail::ShapedRun ellipsis;
        float ellipsisX = 0.0f;
        std::vector<DrawRun> draws;
    };

    ParagraphStyle paragraphStyle;
    std::shared_ptr<FontCollection> fonts;
    std::string text;
    std::vector<Block> blocks;

    // Shaping results.
    detail::DecodedText decoded;
    std::uint8_t baseLevel = 0;
    std::vector<Segment> segments;
    std::vector<Cluster> clusters;
    std::vector<GlyphID> glyphs;
    std::vector<Point> glyphOffsets; // from the cluster's left edge
    std::vector<std::size_t> clusterOfCp;
    std::vector<bool> breakAt, hardAt, graphemeStart;
    float minIntrinsic = 0.0f, maxIntrinsic = 0.0f;

    // Layout results.
    bool laidOut = false;
    bool exceeded = false;
    float layoutWidth = 0.0f, height = 0.0f, longest = 0.0f;
    std::vector<Line> lines;
    std::vector<float> clusterX;  // left edge on its line, before alignment
    std::vector<int> clusterLine; // -1: on no line (cut by a line limit)

    void shape();
    void layout (float width);
    void realign();

    float advanceOf (std::size_t fromCluster, std::size_t toCluster) const;
    detail::ShapedRun shapeEllipsis (std::size_t segment) const;
    void buildLine (std::size_t begin, std::size_t visibleEnd, std::size_t hiddenEnd, bool hard,
                    const detail::ShapedRun* ellipsis, float& y);
    std::vector<std::size_t> graphemeBounds (const Cluster& c) const;
};

} // namespace gfx::para
