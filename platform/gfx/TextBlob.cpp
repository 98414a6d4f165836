/*
 * Collects runs of glyphs and turns them into one immutable blob with conservative bounds. Each
 * alloc call adds a pending run and returns pointers into its arrays, which the caller fills.
 * make() then places the runs that go by advances, joins the bounds and moves the runs into the
 * blob. All runs share the one buffer member for those pointers, so a run has to be filled before
 * the next is allocated.
 */
#include "platform/gfx/TextBlob.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace gfx
{

namespace
{
// Starts at 1, so a finished blob does not begin with the 0 of an unset id; atomic because blobs
// may be made on several threads.
std::atomic<std::uint32_t> nextBlobID { 1 };
}

TextBlobBuilder::TextBlobBuilder() = default;
TextBlobBuilder::~TextBlobBuilder() = default;

TextBlobBuilder::RunBuffer& TextBlobBuilder::alloc (const Font& font, int count, int textBytes, bool positioned)
{
    const auto n = static_cast<std::size_t> (count > 0 ? count : 0);
    // Growing the vector can relocate earlier runs. A short text lives inside its std::string
    // object and changes address with it, so pointers from an earlier call end here.
    pending.emplace_back();
    Pending& p = pending.back();
    p.run.font = font;
    p.run.glyphs.assign (n, 0);
    p.run.positions.assign (n, Point {});
    p.positionsFromAdvances = ! positioned;
    if (textBytes > 0)
    {
        p.run.text.assign (static_cast<std::size_t> (textBytes), '\0');
        p.run.clusters.assign (n, 0);
    }
    buffer.glyphs = p.run.glyphs.data();
    buffer.points = positioned ? p.run.positions.data() : nullptr;
    buffer.utf8text = textBytes > 0 ? p.run.text.data() : nullptr;
    buffer.clusters = textBytes > 0 ? p.run.clusters.data() : nullptr;
    return buffer;
}

const TextBlobBuilder::RunBuffer& TextBlobBuilder::allocRun (const Font& font, int count, float x, float y)
{
    RunBuffer& b = alloc (font, count, 0, false);
    pending.back().origin = { x, y };
    return b;
}

const TextBlobBuilder::RunBuffer& TextBlobBuilder::allocRunPos (const Font& font, int count)
{
    return alloc (font, count, 0, true);
}

const TextBlobBuilder::RunBuffer& TextBlobBuilder::allocRunTextPos (const Font& font, int count, int textByteCount)
{
    return alloc (font, count, textByteCount, true);
}

std::shared_ptr<const TextBlob> TextBlobBuilder::make()
{
    std::shared_ptr<TextBlob> blob (new TextBlob());
    for (auto& p : pending)
    {
        if (p.run.glyphs.empty()) continue;
        // Done only now because the advances depend on glyph ids, which the caller writes after
        // the allocation.
        if (p.positionsFromAdvances)
            p.run.font.getPos (p.run.glyphs.data(), static_cast<int> (p.run.glyphs.size()), p.run.positions.data(),
                               p.origin);
        // Conservative: the font's box of all glyphs (head table) at the
        // extreme positions, without touching any glyph's outline.
        FontMetrics m;
        p.run.font.getMetrics (&m);
        float minX = p.run.positions[0].x, maxX = minX, minY = p.run.positions[0].y, maxY = minY;
        for (const Point& q : p.run.positions)
        {
            minX = std::min (minX, q.x), maxX = std::max (maxX, q.x);
            minY = std::min (minY, q.y), maxY = std::max (maxY, q.y);
        }
        // A skewed font leans its tops and bottoms sideways.
        const float lean1 = p.run.font.skewX() * m.top, lean2 = p.run.font.skewX() * m.bottom;
        // With a skew of -0.25, a top of -16 and a bottom of 4, the leans are 4 and -1, so the box
        // grows by 4 to the right and 1 to the left.
        const Rect fontBox = Rect::fromLTRB (std::min (m.xMin, 0.0f) + std::min ({ 0.0f, lean1, lean2 }), m.top,
                                             std::max (m.xMax, 0.0f) + std::max ({ 0.0f, lean1, lean2 }), m.bottom);
        blob->blobBounds = blob->blobBounds.joined (
            Rect::fromLTRB (minX + fontBox.left, minY + fontBox.top, maxX + fontBox.right, maxY + fontBox.bottom));
        blob->blobRuns.push_back (std::move (p.run));
    }
    // The runs have been moved out, so the old buffer pointers are cleared along with them.
    pending.clear();
    buffer = {};
    if (blob->blobRuns.empty()) return nullptr;
    blob->id = nextBlobID.fetch_add (1);
    return blob;
}

std::shared_ptr<const TextBlob> TextBlob::makeFromText (const void* text, std::size_t byteLength, const Font& font,
                                                        TextEncoding encoding)
{
    const auto glyphs = font.textToGlyphs (text, byteLength, encoding);
    if (glyphs.empty()) return nullptr;
    TextBlobBuilder builder;
    const auto& b = builder.allocRun (font, static_cast<int> (glyphs.size()), 0, 0);
    // The ids must be in place before make(), which reads them to compute the positions.
    std::memcpy (b.glyphs, glyphs.data(), glyphs.size() * sizeof (GlyphID));
    return builder.make();
}

std::shared_ptr<const TextBlob> TextBlob::makeFromString (const char* utf8, const Font& font)
{
    return utf8 != nullptr ? makeFromText (utf8, std::strlen (utf8), font, TextEncoding::utf8) : nullptr;
}

} // namespace gfx
