// Paragraph shaping and layout (see Paragraph.h for the behaviour).
//
// The text is shaped once into clusters (the smallest pieces HarfBuzz
// keeps together, in logical order, each with its glyphs and advance);
// layout only breaks the cluster sequence into lines and places clusters
// visually, so laying out again at another width does no shaping.

#include "platform/gfx/para/Paragraph.h"

#include "platform/gfx/para/FontCollection.h"
#include "platform/gfx/detail/Shaping.h"
#include "platform/gfx/detail/TextAnalysis.h"
#include "platform/gfx/detail/Utf.h"
#include "platform/gfx/para/ParagraphData.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace gfx::para
{

namespace
{

// Marks "no break opportunity seen yet" in layout().
constexpr std::size_t npos = std::numeric_limits<std::size_t>::max();
constexpr float widthSlack = 1.0e-3f; // rounding of summed advances must not push a word to the next line

// Joiners, variation selectors and combining marks modify the character before them. shape() gives
// them its typeface, since a change of face would start a new segment and part them from their
// base.
bool staysWithPrevious (char32_t c)
{
    return c == 0x200C || c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF)
           || detail::isMark (c);
}

Font makeFont (std::shared_ptr<const Typeface> typeface, float size)
{
    Font f (std::move (typeface), size);
    f.setEdging (FontEdging::antiAlias);
    f.setSubpixel (true);
    f.setHinting (FontHinting::none);
    return f;
}

} // namespace

// ------------------------------------------------------------------ shape

void ParagraphData::shape()
{
    // The steps depend on each other in this order: level, script and face of each code point,
    // then segments, then clusters, then break flags, and last the intrinsic widths summed from
    // clusters. layout() reads these results and does not change them.
    decoded.decode (text.data(), text.size());
    const std::size_t n = decoded.size();
    // The base level comes from the style's direction and is not detected from the text.
    baseLevel = paragraphStyle.getTextDirection() == TextDirection::rtl ? 1 : 0;

    std::vector<std::uint8_t> levels;
    // If ICU fails, the whole text runs in the base direction.
    if (! detail::bidiLevels (decoded, baseLevel, levels)) levels.assign (n, baseLevel);
    const auto scripts = detail::resolvedScripts (decoded, fourCharTag ('Z', 'y', 'y', 'y'));
    graphemeStart = detail::graphemeStarts (decoded);

    // Block and typeface of every code point.
    std::vector<std::size_t> blockOf (n, 0);
    // Code points outside all blocks stay with block 0; where blocks overlap, the later one wins.
    // The test against n guards ranges that reach past the text.
    for (std::size_t b = 0; b < blocks.size(); ++b)
        for (std::size_t i = blocks[b].cpStart; i < blocks[b].cpEnd && i < n; ++i)
            blockOf[i] = b;

    std::vector<std::vector<std::shared_ptr<const Typeface>>> blockFaces (blocks.size());
    // Families are looked up once per block, not once per character. Without a collection the
    // lists stay empty.
    for (std::size_t b = 0; b < blocks.size(); ++b)
        if (fonts != nullptr)
            blockFaces[b] = fonts->findTypefaces (blocks[b].style.getFontFamilies(), blocks[b].style.getFontStyle());

    std::vector<std::shared_ptr<const Typeface>> faceOf (n);
    // Remembering the last fallback saves asking the collection for each character, and keeps a
    // stretch of such characters in one face and therefore in fewer segments.
    std::shared_ptr<const Typeface> lastFallback;
    for (std::size_t i = 0; i < n; ++i)
    {
        const char32_t c = decoded.codePoints[i];
        const std::size_t b = blockOf[i];
        static const std::vector<std::shared_ptr<const Typeface>> none;
        const auto& faces = b < blockFaces.size() ? blockFaces[b] : none;
        const std::shared_ptr<const Typeface> primary = faces.empty() ? nullptr : faces.front();
        const bool follows = i > 0 && blockOf[i - 1] == b;
        // Taking over the face is limited to the same block, because a new block brings its own
        // families. A line feed inside a word's block thus does not split the segment by face.
        if (follows && (staysWithPrevious (c) || detail::isLineSeparator (c) || detail::isControl (c)))
        {
            faceOf[i] = faceOf[i - 1];
            continue;
        }
        // At the start of a block there is no face to take over. The primary face is used without
        // a glyph test, as fonts often lack glyphs for these characters.
        if (detail::isLineSeparator (c) || detail::isControl (c))
        {
            faceOf[i] = primary;
            continue;
        }
        const auto u = static_cast<Unichar> (c);
        // The first family that has the character wins, in the order the style names them.
        for (const auto& f : faces)
            if (f->hasGlyph (u))
            {
                faceOf[i] = f;
                break;
            }
        if (faceOf[i] != nullptr) continue;
        // The order of the attempts matters: the style's own faces, then the last fallback, then a
        // fresh question to the collection.
        if (lastFallback != nullptr && lastFallback->hasGlyph (u))
            faceOf[i] = lastFallback;
        else if (fonts != nullptr)
            if (auto f = fonts->defaultFallback (u, blocks[b].style.getFontStyle(), blocks[b].style.getLocale()))
                faceOf[i] = lastFallback = std::move (f);
        // No face has the character, so it stays with the primary face, which is null when the
        // block found none.
        if (faceOf[i] == nullptr) faceOf[i] = primary;
    }

    // Segments: stretches of one block, typeface, level and script.
    segments.clear();
    for (std::size_t i = 0; i < n; ++i)
    {
        // A shaping run has one font, direction and script, so a change in any of these cuts the
        // text, as does a new block. "ab" followed by two Hebrew letters makes two segments even
        // in one typeface.
        const bool same = ! segments.empty() && segments.back().block == blockOf[i] && faceOf[i] == segments.back().face
                          && segments.back().level == levels[i] && segments.back().script == scripts[i];
        if (same)
        {
            segments.back().cpEnd = i + 1;
            continue;
        }
        Segment s;
        s.cpStart = i;
        s.cpEnd = i + 1;
        s.block = blockOf[i];
        s.face = faceOf[i];
        s.level = levels[i];
        s.script = scripts[i];
        s.font = makeFont (faceOf[i], blocks.empty() ? 14.0f : blocks[blockOf[i]].style.getFontSize());
        // Kept per segment so that line heights and selection boxes need not ask the font again.
        s.font.getMetrics (&s.metrics);
        segments.push_back (std::move (s));
    }

    // Clusters, in logical order.
    clusters.clear();
    glyphs.clear();
    glyphOffsets.clear();
    for (std::size_t si = 0; si < segments.size(); ++si)
    {
        Segment& seg = segments[si];
        const TextStyle& style = blocks[seg.block].style;
        const std::size_t byteStart = decoded.byteOfCodePoint[seg.cpStart];
        const std::size_t byteEnd = decoded.byteOfCodePoint[seg.cpEnd];
        std::vector<Shaper::Feature> features;
        // A feature whose name gives tag 0 is skipped, and negative values become 0. Each one
        // covers just this segment's bytes.
        for (const auto& f : style.getFontFeatures())
            if (const std::uint32_t tag = fourCharTag (f.name); tag != 0)
                features.push_back ({ tag, static_cast<std::uint32_t> (std::max (0, f.value)), byteStart, byteEnd });
        const std::string language = style.getLocale().empty() ? detail::defaultLanguageTag() : style.getLocale();
        const detail::ShapedRun run =
            detail::shapeStretch (text.data(), text.size(), byteStart, byteEnd, seg.font, seg.level, seg.script,
                                  language.c_str(), features.data(), features.size());

        // Groups of glyphs sharing a cluster value, in HarfBuzz's (visual) order.
        struct Group
        {
            std::uint32_t cluster;
            std::size_t first, count;
        };
        // Neighbouring glyphs with one cluster value belong together. Values 4, 2, 2, 0 from a
        // right-to-left run make the groups 4, (2, 2) and 0.
        std::vector<Group> groups;
        for (std::size_t g = 0; g < run.glyphs.size(); ++g)
            if (! groups.empty() && groups.back().cluster == run.clusters[g])
                ++groups.back().count;
            else
                groups.push_back ({ run.clusters[g], g, 1 });
        // Odd levels are right-to-left and arrive in visual order, so reversing the groups gives
        // logical order. Glyphs inside a group keep their order, since they are still drawn from
        // left to right.
        if (seg.level & 1) std::reverse (groups.begin(), groups.end());

        const std::size_t firstCluster = clusters.size();
        for (const Group& grp : groups)
        {
            Cluster c;
            // Cluster values are byte offsets into the whole text, not into the segment.
            c.cpStart = decoded.codePointOfByte[std::min<std::size_t> (grp.cluster, text.size())];
            c.segment = si;
            c.glyphStart = glyphs.size();
            float pen = 0.0f;
            for (std::size_t g = grp.first; g < grp.first + grp.count; ++g)
            {
                glyphs.push_back (run.glyphs[g]);
                // Offsets are stored relative to the cluster's left edge, so layout can move a
                // cluster by changing its x alone. After a glyph with advance 10, a mark with
                // offset -4 is stored at 6.
                glyphOffsets.push_back ({ pen + run.offsets[g].x, run.offsets[g].y });
                pen += run.advances[g].x;
            }
            c.glyphCount = grp.count;
            c.advance = pen;
            clusters.push_back (c);
        }
        // A segment HarfBuzz returned nothing for (no font at all) still
        // needs its code points covered.
        if (clusters.size() == firstCluster)
        {
            Cluster c;
            c.cpStart = seg.cpStart;
            c.segment = si;
            c.glyphStart = glyphs.size();
            clusters.push_back (c);
        }
        // The ends below are taken from the next cluster's start, which requires ascending starts.
        std::sort (clusters.begin() + static_cast<std::ptrdiff_t> (firstCluster), clusters.end(),
                   [] (const Cluster& a, const Cluster& b) { return a.cpStart < b.cpStart; });
        // Stretches the first cluster back to the segment's start, so that no code point before
        // the first reported cluster is left out.
        clusters[firstCluster].cpStart = seg.cpStart;
        // Later segments have not been appended yet, so the last cluster ends where its segment
        // does. Starts 0 and 2 in a segment [0, 3) give [0, 2) and [2, 3); the first could be an
        // "fi" ligature.
        for (std::size_t k = firstCluster; k < clusters.size(); ++k)
            clusters[k].cpEnd = k + 1 < clusters.size() ? clusters[k + 1].cpStart : seg.cpEnd;
    }

    // The extra entry for the text's end maps to clusters.size(), one past the last cluster.
    clusterOfCp.assign (n + 1, clusters.size());
    for (std::size_t k = 0; k < clusters.size(); ++k)
    {
        Cluster& c = clusters[k];
        bool allSpace = true, separator = false;
        for (std::size_t i = c.cpStart; i < c.cpEnd; ++i)
        {
            clusterOfCp[i] = k;
            allSpace = allSpace && detail::isWhitespace (decoded.codePoints[i]);
            separator = separator || detail::isLineSeparator (decoded.codePoints[i]);
        }
        // The second test keeps a cluster without code points from counting as whitespace, as
        // allSpace starts out true.
        c.whitespace = allSpace && c.cpEnd > c.cpStart;
        c.separator = separator;
        if (separator)
        {
            // Line separators take no room and draw nothing.
            c.advance = 0.0f;
            // The glyphs remain in the shared arrays; lowering the count hides them without
            // shifting the glyphStart of other clusters.
            c.glyphCount = 0;
        }
    }

    // Break opportunities.
    breakAt.assign (n + 1, false);
    // Both tables are indexed by the code point a new line would start at, with one more entry for
    // the text's end.
    hardAt.assign (n + 1, false);
    // One locale serves the whole text here: that of the first block, even if later blocks name
    // another.
    const std::string locale = blocks.empty() ? std::string() : blocks.front().style.getLocale();
    for (const auto& b : detail::lineBreaks (decoded, locale))
    {
        breakAt[b.position] = true;
        hardAt[b.position] = hardAt[b.position] || b.hard;
    }

    // Intrinsic widths.
    maxIntrinsic = minIntrinsic = 0.0f;
    // Each pair holds the full width and the width up to the last cluster that is not a space.
    // With "ab cd" and advances of 10, the first word is 30 wide but 20 visible, so the minimum is
    // 20 and the maximum 50.
    float lineWidth = 0.0f, lineVisible = 0.0f, wordWidth = 0.0f, wordVisible = 0.0f;
    for (const Cluster& c : clusters)
    {
        lineWidth += c.advance;
        wordWidth += c.advance;
        if (! c.whitespace) lineVisible = lineWidth, wordVisible = wordWidth;
        if (breakAt[c.cpEnd])
        {
            minIntrinsic = std::max (minIntrinsic, wordVisible);
            wordWidth = wordVisible = 0.0f;
        }
        // The same test as in layout(), so the widest line here ends where layout would force a
        // break.
        if (c.separator && hardAt[c.cpEnd])
        {
            maxIntrinsic = std::max (maxIntrinsic, lineVisible);
            lineWidth = lineVisible = 0.0f;
        }
    }
    // The last line has no separator to close it, so it is counted here.
    maxIntrinsic = std::max (maxIntrinsic, lineVisible);
    minIntrinsic = std::max (minIntrinsic, wordVisible);
}

// ----------------------------------------------------------------- layout

float ParagraphData::advanceOf (std::size_t from, std::size_t to) const
{
    float w = 0.0f;
    for (std::size_t k = from; k < to; ++k)
        w += clusters[k].advance;
    return w;
}

detail::ShapedRun ParagraphData::shapeEllipsis (std::size_t segmentIndex) const
{
    const std::string& e = paragraphStyle.getEllipsis();
    // The ellipsis starts from the font of the segment it will follow, so it matches the text
    // beside it.
    Font font = segments.empty() ? makeFont (nullptr, 14.0f) : segments[segmentIndex].font;
    // The ellipsis in the run's font, or in a font that has it.
    detail::DecodedText dt;
    dt.decode (e.data(), e.size());
    const auto face = font.typefaceOrDefault();
    bool covered = face != nullptr;
    for (const char32_t c : dt.codePoints)
        covered = covered && face->hasGlyph (static_cast<Unichar> (c));
    // One missing character is enough to look for another font, but the search is made with the
    // first character alone. If nothing is found, the segment's font stays.
    if (! covered && fonts != nullptr && ! dt.codePoints.empty())
        if (auto f = fonts->defaultFallback (static_cast<Unichar> (dt.codePoints.front()),
                                             face != nullptr ? face->fontStyle() : FontStyle {}, {}))
            font.setTypeface (std::move (f));
    return detail::shapeStretch (e.data(), e.size(), 0, e.size(), font, baseLevel, fourCharTag ('Z', 'y', 'y', 'y'),
                                 nullptr, nullptr, 0);
}

// Breaks the clusters greedily into lines and lets buildLine place each one and move y down.
// Results of an earlier layout are cleared first, so it can be repeated at any width; shape() must
// have run before.
void ParagraphData::layout (float width)
{
    layoutWidth = width;
    laidOut = true;
    exceeded = false;
    lines.clear();
    height = longest = 0.0f;
    clusterX.assign (clusters.size(), 0.0f);
    // -1 stands for "on no line", which remains so for clusters cut off by the line limit without
    // an ellipsis.
    clusterLine.assign (clusters.size(), -1);

    const std::size_t count = clusters.size();
    // An ellipsis without a line limit means a single line, cut where the text would otherwise
    // wrap or break.
    const bool label = paragraphStyle.ellipsized() && paragraphStyle.unlimitedLines();
    const std::size_t maxLines = paragraphStyle.getMaxLines();
    float y = 0.0f;

    std::size_t i = 0;
    while (i < count)
    {
        if (! paragraphStyle.unlimitedLines() && lines.size() >= maxLines)
        {
            exceeded = true;
            break;
        }
        const bool lastAllowed = label || (! paragraphStyle.unlimitedLines() && lines.size() + 1 == maxLines);

        // Greedy: as far as the width allows, back to the last break
        // opportunity; a single word too wide is cut between clusters.
        std::size_t end = count, lastBreak = npos;
        bool hard = false;
        float sum = 0.0f;
        // With width 50 and advances of 10, "abc def" records a break after the space (4
        // clusters), accepts "d" at exactly 50 and overflows at "e". The line goes back to 4
        // clusters and the next begins with "def".
        for (std::size_t j = i; j < count; ++j)
        {
            const Cluster& c = clusters[j];
            // Tested before the width, so a separator stays on the line it ends however full that
            // line is.
            if (c.separator && hardAt[c.cpEnd])
            {
                end = j + 1;
                hard = true;
                break;
            }
            // Spaces do not overflow a line; they hang past its edge. The test j > i leaves at
            // least one cluster on the line, without which a very narrow width would make the loop
            // stand still.
            if (! c.whitespace && j > i && sum + c.advance > width + widthSlack)
            {
                end = lastBreak != npos && lastBreak > i ? lastBreak : j;
                break;
            }
            sum += c.advance;
            // Recorded after the cluster has been accepted, so the break lies behind it. The
            // text's end is left out because end already starts as count.
            if (breakAt[c.cpEnd] && j + 1 < count) lastBreak = j + 1;
        }

        std::size_t visibleEnd = end, hiddenEnd = end;
        bool withEllipsis = false;
        detail::ShapedRun ellipsis;
        if (lastAllowed && end < count)
        {
            if (paragraphStyle.ellipsized())
            {
                // Everything from here on is this line's: keep what fits
                // with the ellipsis (never past a line separator).
                std::size_t limit = i;
                while (limit < count && ! clusters[limit].separator)
                    ++limit;
                std::size_t keep = i;
                // The ellipsis width depends on its font, and the font on the last cluster kept.
                // The first pass measures with the font at the line's start, the second with the
                // font where the first pass stopped.
                for (int attempt = 0; attempt < 2; ++attempt)
                {
                    const std::size_t fontCluster = keep > i ? keep - 1 : i;
                    ellipsis = shapeEllipsis (clusters[std::min (fontCluster, count - 1)].segment);
                    keep = i;
                    float kept = 0.0f;
                    // With width 50, advances of 10 and an ellipsis of 15, three clusters are
                    // kept: 30 + 15 fits, 40 + 15 does not.
                    while (keep < limit && kept + clusters[keep].advance + ellipsis.advance.x <= width + widthSlack)
                        kept += clusters[keep++].advance;
                    // Drops spaces before the cut so that the ellipsis follows the last word
                    // directly.
                    while (keep > i && clusters[keep - 1].whitespace)
                        --keep;
                }
                visibleEnd = keep;
                // The rest of the text is hidden on this line, so its code points still belong to
                // a line and have a position.
                hiddenEnd = count;
                exceeded = true;
                // An ellipsis wider than the line, or one without glyphs, is left out.
                withEllipsis = ellipsis.advance.x <= width + widthSlack && ! ellipsis.glyphs.empty();
            }
            else
                exceeded = true;
        }

        buildLine (i, visibleEnd, hiddenEnd, hard, withEllipsis ? &ellipsis : nullptr, y);
        // Continues after the hidden clusters too, which ends the loop once an ellipsis has taken
        // the rest.
        i = hiddenEnd;
        if (lastAllowed && i < count) exceeded = true;
        if (lastAllowed) break;
    }

    // A text ending in a line separator has an empty last line (where a
    // caret after the separator goes).
    if (count > 0 && clusters.back().separator && i >= count && ! lines.empty() && lines.back().hard
        && (paragraphStyle.unlimitedLines() ? ! label : lines.size() < maxLines))
        buildLine (count, count, count, false, nullptr, y);

    // Each buildLine call has added its line's height to y, so y is now the bottom of the last
    // line.
    height = y;
    for (const Line& l : lines)
        longest = std::max (longest, l.width);
}

// Clusters in [begin, visibleEnd) are placed, and those in [visibleEnd, hiddenEnd) belong to the
// line without taking room. begin may equal the cluster count, which makes the empty line after a
// final separator. A non-null ellipsis is copied into the line, so the caller's may go away.
void ParagraphData::buildLine (std::size_t begin, std::size_t visibleEnd, std::size_t hiddenEnd, bool hard,
                               const detail::ShapedRun* ellipsis, float& y)
{
    Line line;
    const auto index = static_cast<int> (lines.size());
    line.clusterBegin = begin;
    line.clusterEnd = visibleEnd;
    line.hiddenEnd = hiddenEnd;
    line.hard = hard;
    line.cpStart = begin < clusters.size() ? clusters[begin].cpStart : decoded.size();
    line.cpEnd = hiddenEnd > begin ? clusters[hiddenEnd - 1].cpEnd : line.cpStart;

    // Content, then the spaces (and separator) that hang at its end.
    std::size_t contentEnd = visibleEnd;
    while (contentEnd > begin && (clusters[contentEnd - 1].whitespace || clusters[contentEnd - 1].separator))
        --contentEnd;
    line.cpContentEnd = contentEnd > begin ? clusters[contentEnd - 1].cpEnd : line.cpStart;
    // Three ends are kept apart. For "ab \n" the content ends at code point 2, the spaces at 3 and
    // the line at 4.
    std::size_t spacesEnd = visibleEnd;
    while (spacesEnd > contentEnd && clusters[spacesEnd - 1].separator)
        --spacesEnd;
    line.cpEndNoSeparator = spacesEnd > begin ? clusters[spacesEnd - 1].cpEnd : line.cpStart;

    // Pieces in logical order, then visual.
    std::vector<Piece> logical;
    for (std::size_t j = begin; j < visibleEnd; ++j)
    {
        // Spaces at the line's end take the base level whatever text they follow, so they land on
        // the outer side of the line: right in left-to-right paragraphs, left in right-to-left
        // ones.
        const std::uint8_t level = j < contentEnd ? segments[clusters[j].segment].level : baseLevel;
        const int seg = static_cast<int> (clusters[j].segment);
        if (! logical.empty() && logical.back().segment == seg && logical.back().level == level)
            logical.back().clusterEnd = j + 1;
        else
            logical.push_back ({ j, j + 1, seg, level });
    }
    // Segment -1 marks the ellipsis, and code that walks the pieces must test for it before
    // indexing segments. It comes last in logical order and in the base direction.
    if (ellipsis != nullptr) logical.push_back ({ 0, 0, -1, baseLevel });
    std::vector<std::uint8_t> levels;
    for (const Piece& p : logical)
        levels.push_back (p.level);
    for (const int v : detail::visualOrder (levels))
        line.pieces.push_back (logical[static_cast<std::size_t> (v)]);

    // Horizontal placement.
    float pen = 0.0f;
    for (const Piece& p : line.pieces)
    {
        if (p.segment < 0)
        {
            line.ellipsisX = pen;
            pen += ellipsis->advance.x;
            continue;
        }
        const bool rtl = (p.level & 1) != 0;
        for (std::size_t k = 0; k < p.clusterEnd - p.clusterBegin; ++k)
        {
            // A right-to-left piece is filled from its last cluster back: clusters 3, 4, 5 are
            // placed as 5, 4, 3.
            const std::size_t j = rtl ? p.clusterEnd - 1 - k : p.clusterBegin + k;
            // Positions are relative to the line's own start; offsetX is added by whoever reads
            // them.
            clusterX[j] = pen;
            clusterLine[j] = index;
            pen += clusters[j].advance;
        }
    }
    const float trailing = advanceOf (contentEnd, visibleEnd);
    // Hanging spaces do not count towards the width, but the ellipsis does.
    line.width = pen - trailing;
    // Hidden clusters sit, without width, where the text was cut.
    for (std::size_t j = visibleEnd; j < hiddenEnd; ++j)
    {
        clusterLine[j] = index;
        clusterX[j] = ellipsis != nullptr ? line.ellipsisX : pen;
    }

    // In a right-to-left paragraph the hanging spaces lie left of the content, so the offset must
    // also cancel them. Right-aligned at 100 with content 60 and spaces 5, the offset is 35 and
    // the content spans 40 to 100.
    const float contentLeft = baseLevel & 1 ? trailing : 0.0f;
    switch (paragraphStyle.effectiveAlign())
    {
        case TextAlign::right: line.offsetX = layoutWidth - line.width - contentLeft; break;
        case TextAlign::center: line.offsetX = (layoutWidth - line.width) / 2.0f - contentLeft; break;
        default: line.offsetX = -contentLeft; break;
    }

    // Vertical metrics: every font on the line (an empty line takes its
    // separator's, or the last font's).
    auto take = [&line] (const FontMetrics& m) {
        // Font ascents are negative above the baseline, while the line keeps its own as a positive
        // height, hence the sign change.
        line.ascent = std::max (line.ascent, -m.ascent);
        line.descent = std::max (line.descent, m.descent);
        line.leading = std::max (line.leading, m.leading);
    };
    // Counts at least the line's first cluster, so a line on which nothing fitted still gets a
    // height.
    const std::size_t metricsEnd = std::max (visibleEnd, std::min (begin + 1, clusters.size()));
    for (std::size_t j = begin; j < metricsEnd; ++j)
        take (segments[clusters[j].segment].metrics);
    if (begin >= clusters.size() && ! segments.empty()) take (segments.back().metrics);
    if (ellipsis != nullptr)
    {
        FontMetrics m;
        // The ellipsis may be in a fallback font taller than the text, so it takes part in the
        // line's height.
        ellipsis->font.getMetrics (&m);
        take (m);
        line.ellipsis = *ellipsis;
        line.hasEllipsis = true;
    }
    line.top = y;
    line.height = line.ascent + line.descent + line.leading;
    // Half of the leading goes above the text and half below. Ascent 10, descent 3 and leading 2
    // at y = 0 give a height of 15 and a baseline at 11.
    line.baseline = y + line.leading / 2.0f + line.ascent;
    y += line.height;

    // What paint draws.
    for (const Piece& p : line.pieces)
    {
        DrawRun run;
        if (p.segment < 0)
        {
            run.font = ellipsis->font;
            run.isEllipsis = true;
            // The ellipsis is coloured like the last visible cluster, or like the line's first
            // cluster when none is visible.
            const std::size_t styleBlock =
                visibleEnd > begin ? segments[clusters[visibleEnd - 1].segment].block
                                   : (begin < clusters.size() ? segments[clusters[begin].segment].block : 0);
            run.style = blocks.empty() ? nullptr : &blocks[styleBlock].style;
            float x = line.ellipsisX;
            for (std::size_t g = 0; g < ellipsis->glyphs.size(); ++g)
            {
                run.glyphs.push_back (ellipsis->glyphs[g]);
                run.positions.push_back ({ x + ellipsis->offsets[g].x, ellipsis->offsets[g].y });
                x += ellipsis->advances[g].x;
            }
        }
        else
        {
            const Segment& seg = segments[static_cast<std::size_t> (p.segment)];
            run.font = seg.font;
            // Points into blocks, so that vector must not be reallocated while the lines exist.
            run.style = &blocks[seg.block].style;
            const bool rtl = (p.level & 1) != 0;
            for (std::size_t k = 0; k < p.clusterEnd - p.clusterBegin; ++k)
            {
                const std::size_t j = rtl ? p.clusterEnd - 1 - k : p.clusterBegin + k;
                const Cluster& c = clusters[j];
                for (std::size_t g = c.glyphStart; g < c.glyphStart + c.glyphCount; ++g)
                {
                    run.glyphs.push_back (glyphs[g]);
                    // Stored relative to the line's start and baseline, so painting elsewhere
                    // needs no new positions.
                    run.positions.push_back ({ clusterX[j] + glyphOffsets[g].x, glyphOffsets[g].y });
                }
            }
        }
        // Pieces without glyphs, such as a lone separator, leave no run to draw.
        if (! run.glyphs.empty()) line.draws.push_back (std::move (run));
    }

    lines.push_back (std::move (line));
}

void ParagraphData::realign()
{
    // Before the first layout there is no width to repeat; the new alignment then takes effect
    // when layout() is called.
    if (! laidOut) return;
    layout (layoutWidth);
}

// -------------------------------------------------------------- positions

std::vector<std::size_t> ParagraphData::graphemeBounds (const Cluster& c) const
{
    // Gives the cluster's start, the graphemes starting inside it and its end: an "ffi" ligature
    // over [4, 7) gives 4, 5, 6, 7. There are at least two entries, so callers can divide by the
    // size minus one.
    std::vector<std::size_t> b { c.cpStart };
    for (std::size_t i = c.cpStart + 1; i < c.cpEnd; ++i)
        if (graphemeStart[i]) b.push_back (i);
    b.push_back (c.cpEnd);
    return b;
}

// ------------------------------------------------------------- Paragraph

Paragraph::Paragraph (std::unique_ptr<ParagraphData> data) : d (std::move (data)) { d->shape(); }
// Defined here because unique_ptr needs the complete ParagraphData to delete it.
Paragraph::~Paragraph() = default;

void Paragraph::layout (float width)
{
    // Infinity and NaN both become the largest float, so the width comparisons in layout() work as
    // usual.
    if (! std::isfinite (width)) width = std::numeric_limits<float>::max();
    d->layout (width);
}

void Paragraph::paint (Canvas* canvas, float x, float y) const
{
    if (canvas == nullptr) return;
    for (const auto& line : d->lines)
        for (const auto& run : line.draws)
        {
            Paint paint;
            // A foreground paint replaces the style's colour altogether. Black serves for runs
            // without a style.
            if (run.style != nullptr && run.style->hasForeground())
                paint = run.style->getForeground();
            else
                paint.setColor (run.style != nullptr ? run.style->getColor() : colors::black);
            canvas->drawGlyphs (static_cast<int> (run.glyphs.size()), run.glyphs.data(), run.positions.data(),
                                { x + line.offsetX, y + line.baseline }, run.font, paint);
        }
}

float Paragraph::getMaxWidth() const { return d->layoutWidth; }
float Paragraph::getHeight() const { return d->height; }
// Both intrinsic widths come from shape(), so they can be read before any layout.
float Paragraph::getMinIntrinsicWidth() const { return d->minIntrinsic; }
float Paragraph::getMaxIntrinsicWidth() const { return d->maxIntrinsic; }
float Paragraph::getAlphabeticBaseline() const { return d->lines.empty() ? 0.0f : d->lines.front().baseline; }
float Paragraph::getLongestLine() const { return d->longest; }
bool Paragraph::didExceedMaxLines() const { return d->exceeded; }
std::size_t Paragraph::lineNumber() const { return d->lines.size(); }
std::size_t Paragraph::codePointCount() const { return d->decoded.size(); }

void Paragraph::setTextAlign (TextAlign align)
{
    d->paragraphStyle.setTextAlign (align);
    d->realign();
}

std::vector<LineMetrics> Paragraph::getLineMetrics() const
{
    std::vector<LineMetrics> result;
    for (std::size_t k = 0; k < d->lines.size(); ++k)
    {
        const auto& l = d->lines[k];
        LineMetrics m;
        m.startIndex = l.cpStart;
        // On a line cut by an ellipsis this is the end of the visible text, while
        // endIncludingNewline also covers the hidden rest.
        m.endIndex = l.cpEndNoSeparator;
        m.endExcludingWhitespaces = l.cpContentEnd;
        m.endIncludingNewline = l.cpEnd;
        m.hardBreak = l.hard;
        m.ascent = l.ascent;
        m.descent = l.descent;
        m.height = l.height;
        m.width = l.width;
        m.left = l.offsetX;
        m.baseline = l.baseline;
        m.lineNumber = k;
        result.push_back (m);
    }
    return result;
}

std::vector<TextBox> Paragraph::getRectsForRange (std::size_t start, std::size_t end, RectHeightStyle heightStyle,
                                                  RectWidthStyle) const
{
    std::vector<TextBox> boxes;
    if (start >= end) return boxes;
    for (std::size_t li = 0; li < d->lines.size(); ++li)
    {
        const auto& line = d->lines[li];
        // Remembers where this line's boxes begin, so that a box is not merged with one from the
        // line above.
        const std::size_t firstBox = boxes.size();
        for (const auto& piece : line.pieces)
        {
            if (piece.segment < 0) continue;
            const bool rtl = (piece.level & 1) != 0;
            const auto& metrics = d->segments[static_cast<std::size_t> (piece.segment)].metrics;
            // The tight style uses the metrics of the piece's own font, so boxes on one line may
            // differ in height. The ascent is negative, so adding it moves up.
            const float top = heightStyle == RectHeightStyle::max ? line.top : line.baseline + metrics.ascent;
            const float bottom =
                heightStyle == RectHeightStyle::max ? line.top + line.height : line.baseline + metrics.descent;
            for (std::size_t k = 0; k < piece.clusterEnd - piece.clusterBegin; ++k)
            {
                const std::size_t j = rtl ? piece.clusterEnd - 1 - k : piece.clusterBegin + k;
                const auto& c = d->clusters[j];
                const std::size_t s = std::max (start, c.cpStart), e = std::min (end, c.cpEnd);
                if (s >= e) continue;
                const auto bounds = d->graphemeBounds (c);
                const std::size_t m = bounds.size() - 1;
                // Narrows the cluster to the graphemes the range touches; one touched in part
                // counts whole. For bounds 4, 5, 6, 7 and the range [4, 5), g0 is 0 and g1 is 1.
                std::size_t g0 = 0, g1 = m;
                while (g0 + 1 < m && bounds[g0 + 1] <= s)
                    ++g0;
                while (g1 > g0 + 1 && bounds[g1 - 1] >= e)
                    --g1;
                const float unit = c.advance / static_cast<float> (m);
                // Graphemes share the advance equally, and in right-to-left text they count from
                // the right edge. With an advance of 30, the first of three covers 0 to 10
                // left-to-right but 20 to 30 right-to-left.
                const float a = rtl ? c.advance - unit * static_cast<float> (g1) : unit * static_cast<float> (g0);
                const float b = rtl ? c.advance - unit * static_cast<float> (g0) : unit * static_cast<float> (g1);
                const float x0 = line.offsetX + d->clusterX[j] + a, x1 = line.offsetX + d->clusterX[j] + b;
                const TextDirection dir = rtl ? TextDirection::rtl : TextDirection::ltr;
                if (boxes.size() > firstBox)
                {
                    TextBox& last = boxes.back();
                    // Boxes join when they touch and agree in direction and height, so a range
                    // within one piece gives one box, not one per cluster.
                    if (last.direction == dir && std::fabs (last.rect.right - x0) < 1.0e-3f && last.rect.top == top
                        && last.rect.bottom == bottom)
                    {
                        last.rect.right = x1;
                        continue;
                    }
                }
                boxes.push_back ({ Rect::fromLTRB (x0, top, x1, bottom), dir });
            }
        }
    }
    return boxes;
}

PositionWithAffinity Paragraph::getGlyphPositionAtCoordinate (float dx, float dy) const
{
    if (d->lines.empty()) return {};
    // Starts at the last line, which therefore answers for points below the text; points above it
    // fall to the first line in the loop.
    const ParagraphData::Line* line = &d->lines.back();
    for (const auto& l : d->lines)
        if (dy < l.top + l.height)
        {
            line = &l;
            break;
        }
    const float x = dx - line->offsetX;

    // Visible clusters in visual order.
    struct Visual
    {
        std::size_t cluster;
        bool rtl;
    };
    std::vector<Visual> order;
    for (const auto& piece : line->pieces)
    {
        if (piece.segment < 0) continue;
        const bool rtl = (piece.level & 1) != 0;
        for (std::size_t k = 0; k < piece.clusterEnd - piece.clusterBegin; ++k)
        {
            const std::size_t j = rtl ? piece.clusterEnd - 1 - k : piece.clusterBegin + k;
            // Separators are left out, so a point beyond the line's end gives a position before
            // the line feed, not after it.
            if (! d->clusters[j].separator) order.push_back ({ j, rtl });
        }
    }
    if (order.empty()) return { line->cpStart, Affinity::downstream };

    // At a left-to-right cluster the left edge is its logical start; at a right-to-left one it is
    // the logical end. The affinity names the side of the position on which the cluster lies.
    // rightEdge mirrors this.
    auto leftEdge = [this] (const Visual& v) -> PositionWithAffinity {
        const auto& c = d->clusters[v.cluster];
        return v.rtl ? PositionWithAffinity { c.cpEnd, Affinity::upstream }
                     : PositionWithAffinity { c.cpStart, Affinity::downstream };
    };
    auto rightEdge = [this] (const Visual& v) -> PositionWithAffinity {
        const auto& c = d->clusters[v.cluster];
        return v.rtl ? PositionWithAffinity { c.cpStart, Affinity::downstream }
                     : PositionWithAffinity { c.cpEnd, Affinity::upstream };
    };

    if (x < d->clusterX[order.front().cluster]) return leftEdge (order.front());
    for (const Visual& v : order)
    {
        const auto& c = d->clusters[v.cluster];
        const float left = d->clusterX[v.cluster];
        if (x >= left + c.advance) continue;
        const auto bounds = d->graphemeBounds (c);
        const std::size_t m = bounds.size() - 1;
        const float unit = c.advance > 0.0f ? c.advance / static_cast<float> (m) : 1.0f;
        // Clamped because rounding could otherwise reach m. With an advance of 30, three graphemes
        // and x 17 past the left edge, the index is 1 and the remaining 7 lies in the right half,
        // so the position is bounds[2].
        const auto visualIndex = std::min (m - 1, static_cast<std::size_t> (std::max (0.0f, (x - left) / unit)));
        const bool leftHalf = x - left - unit * static_cast<float> (visualIndex) < unit / 2.0f;
        if (! v.rtl)
            return leftHalf ? PositionWithAffinity { bounds[visualIndex], Affinity::downstream }
                            : PositionWithAffinity { bounds[visualIndex + 1], Affinity::upstream };
        // Counts graphemes from the right. The same point in right-to-left text has logical index
        // 1, and its right half is that grapheme's start, bounds[1].
        const std::size_t logical = m - 1 - visualIndex;
        return leftHalf ? PositionWithAffinity { bounds[logical + 1], Affinity::upstream }
                        : PositionWithAffinity { bounds[logical], Affinity::downstream };
    }
    return rightEdge (order.back());
}

TextRange Paragraph::getWordBoundary (std::size_t offset) const
{
    // Needs just the decoded text, so it works before layout().
    const auto [s, e] = detail::wordBoundary (d->decoded, offset);
    return { s, e };
}

void Paragraph::visit (const std::function<void (const GlyphRunInfo&)>& visitor) const
{
    // The glyph and position pointers handed out belong to the stored lines. They hold until the
    // next layout, which setTextAlign() also triggers, so the visitor must not cause one.
    if (! visitor) return;
    for (std::size_t li = 0; li < d->lines.size(); ++li)
    {
        const auto& line = d->lines[li];
        for (const auto& run : line.draws)
            visitor ({ li,
                       run.font,
                       { line.offsetX, line.baseline },
                       static_cast<int> (run.glyphs.size()),
                       run.glyphs.data(),
                       run.positions.data(),
                       run.isEllipsis,
                       run.style != nullptr ? run.style->getColor() : colors::black });
    }
}

} // namespace gfx::para
