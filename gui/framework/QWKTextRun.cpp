/*
 * Turns a UTF-8 string into a positioned text blob with bounds, and draws or outlines the result.
 * shapeTextBlob splits the text by direction, language, script and font, and the shaper feeds the
 * resulting runs to the handler, which fills a blob builder while tracking the pen and cap height.
 * Those two measurements become the run's bounds, on which alignment, unions and side-by-side
 * placement all rest. Shaping therefore has to come before drawing or measuring.
 */
#include "gui/framework/QWKTextRun.h"

#include "platform/gfx/FontMgr.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace
{

constexpr std::uint32_t tnum = gfx::fourCharTag ('t', 'n', 'u', 'm');
constexpr std::uint32_t kern = gfx::fourCharTag ('k', 'e', 'r', 'n');
constexpr std::uint32_t ss01 = gfx::fourCharTag ('s', 's', '0', '1');

// A run iterator that could not be made is reported and replaced by one
// run over the whole text, so shaping goes on.
void report (const char* what) { std::printf ("%s\n", what); }

} // namespace

QWKTextRun::QWKTextRun() = default;
QWKTextRun::QWKTextRun (const juce::QWKTextStyle& s) : font (s.font), style (s) {}
QWKTextRun::~QWKTextRun() = default;
QWKTextRun::QWKTextRun (const QWKTextRun&) = default;
QWKTextRun& QWKTextRun::operator= (const QWKTextRun&) = default;
QWKTextRun::QWKTextRun (QWKTextRun&&) noexcept = default;
QWKTextRun& QWKTextRun::operator= (QWKTextRun&&) noexcept = default;

// Works out the baseline start for the blob, so bounds.left and bounds.top are subtracted to bring
// the bounds, not the baseline, to the rectangle's corner. With bounds (0, -17, 40, 0) in a 100 by
// 30 rectangle at zero, centring gives x = 30 and y = 17 + 6.5 = 23.5. An empty rectangle leaves
// the given position as it is. The moved bounds are returned even when the canvas or blob is null,
// so a call can also just measure.
gfx::Rect QWKTextRun::drawInRect (gfx::Canvas* canvas, gfx::Point position, gfx::Point topLeft,
                                  gfx::Point bottomRight) const
{
    if (bottomRight.x > topLeft.x && bottomRight.y > topLeft.y)
    {
        const float width = bottomRight.x - topLeft.x, height = bottomRight.y - topLeft.y;
        switch (style.alignment)
        {
            case 0: position.x = topLeft.x - bounds.left; break;
            case 2: position.x = bottomRight.x - bounds.right; break;
            default: position.x = topLeft.x - bounds.left + (width - bounds.width()) / 2.0f; break;
        }
        position.y = topLeft.y - bounds.top + (height - bounds.height()) / 2.0f;
    }
    if (canvas != nullptr && blob != nullptr)
    {
        // A stroke is centred on the glyph edge and the fill then covers its inner half, so a
        // width of 4 shows about 2 pixels outside an opaque fill. Drawn after the fill, it would
        // eat into the letters.
        if (style.flags > 0)
        {
            gfx::Paint outline (style.secondColour);
            outline.setAntiAlias (true);
            outline.setStyle (gfx::Paint::Style::stroke);
            outline.setStrokeWidth (static_cast<float> (style.flags));
            canvas->drawTextBlob (*blob, position.x, position.y, outline);
        }
        gfx::Paint fill (style.colour);
        fill.setAntiAlias (true);
        canvas->drawTextBlob (*blob, position.x, position.y, fill);
    }
    return bounds.offset (position.x, position.y);
}

// Overwrites text, style, font, blob and bounds of the run, so a run can be shaped again. The
// iterators are walked together by the shaper, and each one that can't be made is replaced by a
// trivial one covering the whole text.
void shapeTextBlob (QWKTextRun& run, std::string text, const juce::QWKTextStyle& style, gfx::Point origin)
{
    run.text = std::move (text);
    run.style = style;
    run.font = style.font;
    gfx::Shaper::purgeCaches();

    // Points into run.text, which must stay unchanged until shaping ends: the iterators and the
    // handler read from it.
    const char* utf8 = run.text.data();
    const std::size_t bytes = run.text.size();
    juce::QWKSkTextBlobBuilderRunHandler handler (utf8);
    const auto shaper = gfx::Shaper::make();

    auto bidi = gfx::Shaper::makeBiDiRunIterator (utf8, bytes, 254);
    if (bidi == nullptr)
    {
        report ("no bidi");
        bidi = gfx::Shaper::makeTrivialBiDiRunIterator (0, bytes);
    }
    // Made before the font iterator, which is given this one as an argument.
    auto language = gfx::Shaper::makeStdLanguageRunIterator (utf8, bytes);
    if (language == nullptr)
    {
        report ("no lang");
        language = gfx::Shaper::makeTrivialLanguageRunIterator ("en", bytes);
    }
    auto script = gfx::Shaper::makeScriptRunIterator (utf8, bytes, gfx::fourCharTag ('Z', 'y', 'y', 'y'));
    if (script == nullptr)
    {
        report ("no script");
        script = gfx::Shaper::makeTrivialScriptRunIterator (gfx::fourCharTag ('Z', 'y', 'y', 'y'), bytes);
    }
    auto fonts =
        gfx::Shaper::makeFontMgrRunIterator (utf8, bytes, run.font, gfx::FontMgr::refDefault(), "Times",
                                             gfx::FontStyle (700, 5, gfx::FontStyle::Slant::upright), language.get());
    if (fonts == nullptr)
    {
        report ("no font");
        fonts = gfx::Shaper::makeTrivialFontRunIterator (run.font, bytes);
    }

    std::vector<gfx::Shaper::Feature> features;
    if (style.typefaceId == 5)
        features.push_back ({ ss01, 1, 0, 100 });
    else
    {
        features.push_back ({ tnum, 1, 0, 100 });
        features.push_back ({ kern, 1, 0, 1000 });
    }

    shaper->shape (utf8, bytes, *fonts, *bidi, *script, *language, features.data(), features.size(), 5000.0f, &handler);
    run.blob = handler.makeBlob();
    // The height comes from the cap height rather than from the glyphs' real extent, so descenders
    // hang below the bounds and texts of one font share a height. Origin (10, 0), cap height 17
    // and advance 40 give left 10, top -17, right 50, bottom 0.
    run.bounds =
        gfx::Rect::fromLTRB (origin.x, origin.y - handler.capHeight(), origin.x + handler.endPoint().x, origin.y);
}

// Shapes on each call and keeps nothing, so a text drawn repeatedly is cheaper as a kept
// QWKTextRun. Null text counts as empty. Unlike drawInRect, it aligns even in an empty rectangle:
// with zero width, a centred 40-wide text starts 20 left of the edge.
void drawTextInRect (gfx::Canvas* canvas, const char* utf8, const juce::QWKTextStyle& style, int verticalMode,
                     gfx::Point topLeft, gfx::Point bottomRight)
{
    QWKTextRun run;
    shapeTextBlob (run, utf8 != nullptr ? std::string (utf8) : std::string(), style, { 0.0f, 0.0f });
    const float width = bottomRight.x - topLeft.x, height = bottomRight.y - topLeft.y;
    gfx::Point at;
    switch (style.alignment)
    {
        case 0: at.x = topLeft.x - run.bounds.left; break;
        case 2: at.x = bottomRight.x - run.bounds.right; break;
        default: at.x = topLeft.x - run.bounds.left + (width - run.bounds.width()) / 2.0f; break;
    }
    // The run was shaped at origin zero, so bounds.bottom is 0 and mode 2 puts the baseline
    // exactly on the lower edge.
    at.y = verticalMode == 2 ? bottomRight.y - run.bounds.bottom
                             : topLeft.y - run.bounds.top + (height - run.bounds.height()) / 2.0f;
    // The two equal corners form an empty rectangle, which makes drawInRect keep this position
    // instead of aligning again.
    run.drawInRect (canvas, at, {}, {});
}

gfx::Rect unionOfRunBounds (const QWKTextRun* first, const QWKTextRun* end)
{
    // An empty vector may hand over null pointers, so this test comes before the first run is
    // read.
    if (first == nullptr || first == end) return {};
    gfx::Rect r = first->bounds;
    for (const QWKTextRun* it = first + 1; it != end; ++it)
    {
        // Joined like rectangles are: an empty one adds nothing.
        r = r.joined (it->bounds);
    }
    return r;
}

// Relies on being called once per glyph in glyph order, since the context's position pointer is
// the sole link between a glyph and its place.
void appendGlyphOutline (const gfx::Path* glyphPathOrNull, const gfx::Matrix& glyphMatrix, void* context)
{
    auto* c = static_cast<QWKGlyphOutlineContext*> (context);
    if (c == nullptr || c->position == nullptr) return;
    // The glyph matrix applies first, then the move: position (12, 0) with origin (100, 50) shifts
    // the outline by (112, 50).
    if (glyphPathOrNull != nullptr && c->path != nullptr)
        c->path->addPath (
            *glyphPathOrNull,
            gfx::Matrix::translate (c->position->x + c->originX, c->position->y + c->originY).preConcat (glyphMatrix));
    // Steps on for a glyph without an outline too; otherwise each later glyph would land one place
    // too early.
    ++c->position;
}

gfx::Path textBlobOutline (const gfx::TextBlob& blob, gfx::Point origin)
{
    gfx::Path path;
    for (const auto& run : blob.runs())
    {
        // A fresh context for each run starts again at that run's first position; the path is
        // shared and keeps growing.
        QWKGlyphOutlineContext context { &path, origin.x, origin.y, run.positions.data() };
        run.font.getPaths (run.glyphs.data(), static_cast<int> (run.glyphs.size()), appendGlyphOutline, &context);
    }
    return path;
}

namespace juce
{

QWKSkTextBlobBuilderRunHandler::QWKSkTextBlobBuilderRunHandler (const char* utf8Text) : text (utf8Text) {}
QWKSkTextBlobBuilderRunHandler::~QWKSkTextBlobBuilderRunHandler() = default;

// Resets the measurements but not the builder, so endPoint and capHeight describe the line begun
// last.
void QWKSkTextBlobBuilderRunHandler::beginLine()
{
    pen = {};
    largestCapHeight = 0.0f;
}

void QWKSkTextBlobBuilderRunHandler::runInfo (const RunInfo& info)
{
    gfx::FontMetrics metrics;
    info.font.getMetrics (&metrics);
    // Font fallback can mix fonts in a line; heights 14 and 17 give 17 for the whole line.
    largestCapHeight = std::max (largestCapHeight, metrics.capHeight);
}

void QWKSkTextBlobBuilderRunHandler::commitRunInfo() {}

// Reserves the run's space in the blob and hands it to the shaper to fill. The run's own bytes are
// copied in, which is why the text pointer has to stay valid during shaping. The pen is passed
// along so that this run starts where the previous one ended.
gfx::Shaper::RunHandler::Buffer QWKSkTextBlobBuilderRunHandler::runBuffer (const RunInfo& info)
{
    glyphCount = static_cast<int> (std::min<std::size_t> (info.glyphCount, INT_MAX));
    const int textBytes = static_cast<int> (std::min<std::size_t> (info.utf8Range.size, INT_MAX));
    const auto& b = builder.allocRunTextPos (info.font, glyphCount, textBytes);
    if (b.utf8text != nullptr && text != nullptr)
        std::memcpy (b.utf8text, text + info.utf8Range.begin(), static_cast<std::size_t> (textBytes));
    // Remembered for commitRunBuffer, because the shaper writes the clusters after this call
    // returns.
    clusters = b.clusters;
    clusterOffset = static_cast<int> (std::min<std::size_t> (info.utf8Range.begin(), INT_MAX));
    return { b.glyphs, b.points, nullptr, b.clusters, pen };
}

void QWKSkTextBlobBuilderRunHandler::commitRunBuffer (const RunInfo& info)
{
    // The shaper counts clusters from the start of the whole text, while the blob holds the run's
    // bytes alone. In a run starting at byte 6, cluster 8 becomes 2.
    if (clusters != nullptr)
        for (int i = 0; i < glyphCount; ++i)
            clusters[i] -= static_cast<std::uint32_t> (clusterOffset);
    // Moved after the run is filled, ready for the next runBuffer call.
    pen = pen + info.advance;
}

void QWKSkTextBlobBuilderRunHandler::commitLine() {}

std::shared_ptr<const gfx::TextBlob> QWKSkTextBlobBuilderRunHandler::makeBlob() { return builder.make(); }

float QWKTextData::appendRun (std::size_t list, std::string text, const QWKTextStyle& style)
{
    QWKTextList& l = lists.at (list);
    l.runs.emplace_back();
    QWKTextRun& run = l.runs.back();
    // Using the width so far as origin places the bounds in a row: advances of 30 and 12 give 0 to
    // 30, then 30 to 42, and 42 is returned. Appending can move the vector's storage, so
    // references to earlier runs don't survive this call.
    shapeTextBlob (run, std::move (text), style, { l.totalWidth, 0.0f });
    l.totalWidth += run.bounds.right - run.bounds.left;
    return l.totalWidth;
}

void QWKTextData::clear() { lists[0].runs.clear(); }

} // namespace juce
