// Shaping on HarfBuzz with ICU's BiDi, script and character properties.

#include "platform/gfx/Shaper.h"

#include "platform/gfx/detail/Shaping.h"
#include "platform/gfx/detail/TextAnalysis.h"
#include "platform/gfx/detail/Utf.h"

#include <hb.h>
#include <unicode/ubidi.h>

#include <algorithm>
#include <limits>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace gfx
{

Shaper::RunIterator::~RunIterator() = default;
Shaper::RunHandler::~RunHandler() = default;

namespace
{

// An iterator over runs worked out in advance: (end byte, value) pairs.
template <typename Base, typename Value>
class ListIterator : public Base
{
public:
    void consume() override
    {
        // The first call wraps current from none, the largest std::size_t, round to 0, which is
        // the first run. At the last run the call changes nothing.
        if (! atEnd()) ++current;
    }
    std::size_t endOfCurrentRun() const override { return current < runs.size() ? runs[current].first : 0; }
    // True while the last run is still current, not only after it: with three runs it turns true
    // once current is 2. Callers must therefore read the current run before taking this as the end
    // of the text.
    bool atEnd() const override { return runs.empty() || (current != none && current + 1 >= runs.size()); }

protected:
    const Value& value() const
    {
        // Stands in before the first consume(). It is static because currentFont() hands out a
        // reference, which must outlive the call.
        static const Value nothing {};
        return current < runs.size() ? runs[current].second : nothing;
    }
    // Appends a run, merging it into the last one when the value is the same.
    void add (std::size_t end, Value v, bool (*same) (const Value&, const Value&))
    {
        // Merging keeps the text from being cut where nothing changes: (3, a) followed by (7, a)
        // becomes the single run (7, a). Ends must be added in rising order, as only the last run
        // is looked at.
        if (! runs.empty() && same (runs.back().second, v))
            runs.back().first = end;
        else
            runs.emplace_back (end, std::move (v));
    }

    static constexpr std::size_t none = std::numeric_limits<std::size_t>::max();
    std::vector<std::pair<std::size_t, Value>> runs;
    std::size_t current = none;
};

template <typename T>
bool equalValues (const T& a, const T& b)
{
    return a == b;
}

class BiDiList final : public ListIterator<Shaper::BiDiRunIterator, std::uint8_t>
{
public:
    explicit BiDiList (const std::vector<std::pair<std::size_t, std::uint8_t>>& list)
    {
        for (const auto& r : list)
            add (r.first, r.second, equalValues<std::uint8_t>);
    }
    std::uint8_t currentLevel() const override { return value(); }
};

class ScriptList final : public ListIterator<Shaper::ScriptRunIterator, std::uint32_t>
{
public:
    explicit ScriptList (const std::vector<std::pair<std::size_t, std::uint32_t>>& list)
    {
        for (const auto& r : list)
            add (r.first, r.second, equalValues<std::uint32_t>);
    }
    std::uint32_t currentScript() const override { return value(); }
};

class LanguageList final : public ListIterator<Shaper::LanguageRunIterator, std::string>
{
public:
    LanguageList (std::string language, std::size_t bytes) : lang (std::move (language))
    {
        if (bytes > 0) add (bytes, lang, equalValues<std::string>);
    }
    // Answers from lang rather than from the run list, so the language can be read before the
    // first consume(). makeFontMgrRunIterator depends on that.
    const char* currentLanguage() const override { return lang.c_str(); }

private:
    std::string lang;
};

bool sameFont (const Font& a, const Font& b) { return a == b; }

class FontList final : public ListIterator<Shaper::FontRunIterator, Font>
{
public:
    void push (std::size_t end, const Font& f) { add (end, f, sameFont); }
    const Font& currentFont() const override { return value(); }
};

// Characters that belong with the character before them, whatever font
// has them: marks, joiners, variation selectors.
bool staysWithPrevious (char32_t c)
{
    // A font change here would put the character in another stretch than its base, and HarfBuzz
    // could then neither place the mark on the base nor join across it.
    return c == 0x200C || c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF)
           || detail::isMark (c);
}

// HarfBuzz keeps one process-wide list of languages, extended on first
// sight of a tag. Tags pass through here under one lock, so the thread that
// adds one is ordered before every thread that later shapes with it.
hb_language_t internedLanguage (const char* tag)
{
    static std::mutex mutex;
    static std::map<std::string, hb_language_t> known;
    const std::lock_guard<std::mutex> lock (mutex);
    auto it = known.find (tag);
    // The length -1 marks the tag as null-terminated. HarfBuzz keeps its languages for the life of
    // the process, so the handles can stay in the map, which gains one entry per distinct tag.
    if (it == known.end()) it = known.emplace (tag, hb_language_from_string (tag, -1)).first;
    return it->second;
}

struct ThreadBuffer
{
    hb_buffer_t* buffer = hb_buffer_create();
    ~ThreadBuffer() { hb_buffer_destroy (buffer); }
};

// Gives the calling thread its one buffer, emptied. The glyph arrays read from it last only until
// the next call on the same thread, so shapeStretch copies them out before returning.
hb_buffer_t* threadBuffer()
{
    thread_local ThreadBuffer holder;
    hb_buffer_clear_contents (holder.buffer);
    return holder.buffer;
}

} // namespace

// Shapes the bytes [start, end), over which font, level, script and language are constant, and
// returns glyphs, advances and offsets scaled to the font's size. The caller must keep bytes
// within the int range, since the lengths are cast for HarfBuzz.
detail::ShapedRun detail::shapeStretch (const char* utf8, std::size_t bytes, std::size_t start, std::size_t end,
                                        const Font& font, std::uint8_t level, std::uint32_t script,
                                        const char* language, const Shaper::Feature* features, std::size_t featureCount)
{
    ShapedRun run;
    run.font = font;
    run.level = level;
    run.start = start;
    run.end = end;
    const auto face = font.typefaceOrDefault();
    // Without a face the run keeps its byte range but has no glyphs, so the handler still hears of
    // it.
    if (face == nullptr) return run;

    hb_buffer_t* buffer = threadBuffer();
    // HarfBuzz gets the whole text and shapes only the stretch. The bytes around it serve as
    // context, so Arabic letters can take joining forms across a cut, and clusters come out as
    // offsets into the whole text, not into the stretch.
    hb_buffer_add_utf8 (buffer, utf8, static_cast<int> (bytes), static_cast<unsigned> (start),
                        static_cast<int> (end - start));
    hb_buffer_set_direction (buffer, (level & 1) ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    if (language != nullptr && language[0] != '\0') hb_buffer_set_language (buffer, internedLanguage (language));
    const auto hbScript = static_cast<hb_script_t> (script);
    // Common, inherited and unknown name no script to shape by, so they are left unset for the
    // guess below.
    if (hbScript != HB_SCRIPT_COMMON && hbScript != HB_SCRIPT_INHERITED && hbScript != HB_SCRIPT_UNKNOWN
        && hbScript != HB_SCRIPT_INVALID)
        hb_buffer_set_script (buffer, hbScript);
    // Must follow the setters, because it fills in only what is still unset.
    hb_buffer_guess_segment_properties (buffer);
    unsigned flags = HB_BUFFER_FLAG_DEFAULT;
    // Only a stretch that touches an end of the text is marked as its beginning or end. For text
    // cut into 0-4 and 4-10, the first gets BOT and the second EOT.
    if (start == 0) flags |= HB_BUFFER_FLAG_BOT;
    if (end == bytes) flags |= HB_BUFFER_FLAG_EOT;
    hb_buffer_set_flags (buffer, static_cast<hb_buffer_flags_t> (flags));

    std::vector<hb_feature_t> hbFeatures;
    for (std::size_t i = 0; i < featureCount; ++i)
    {
        const auto& f = features[i];
        // Offsets are narrowed from std::size_t, and the default end of -1 is capped to
        // HB_FEATURE_GLOBAL_END, which means up to the end. Ranges count bytes of the whole text,
        // as the clusters do.
        hbFeatures.push_back ({ f.tag, f.value,
                                static_cast<unsigned> (std::min<std::size_t> (f.start, HB_FEATURE_GLOBAL_END)),
                                static_cast<unsigned> (std::min<std::size_t> (f.end, HB_FEATURE_GLOBAL_END)) });
    }
    {
        // The HarfBuzz font belongs to the typeface and is shared between threads, so shaping with
        // one face happens one call at a time. The buffer is the thread's own, so results are read
        // after the lock is released.
        const std::lock_guard<std::mutex> lock (face->harfBuzzMutex());
        hb_shape (face->harfBuzzFont(), buffer, hbFeatures.data(), static_cast<unsigned> (hbFeatures.size()));
    }

    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos (buffer, &count);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions (buffer, &count);
    // The typeface's HarfBuzz font is in units of emScale per em (its x
    // scale already carries a synthetic width).
    const float sx = font.size() * font.scaleX() / static_cast<float> (Typeface::emScale);
    // An advance of half of emScale at size 20 comes out as 10. scaleX stretches only the
    // horizontal values.
    const float sy = font.size() / static_cast<float> (Typeface::emScale);
    run.glyphs.resize (count);
    run.advances.resize (count);
    run.offsets.resize (count);
    run.clusters.resize (count);
    for (unsigned i = 0; i < count; ++i)
    {
        // After shaping, codepoint holds a glyph index. One that does not fit 16 bits becomes
        // glyph 0 instead of being cut down to some unrelated glyph.
        run.glyphs[i] = static_cast<GlyphID> (info[i].codepoint <= 0xFFFF ? info[i].codepoint : 0);
        run.clusters[i] = info[i].cluster;
        // HarfBuzz's y axis points up and this layer's points down, hence the minus on y.
        run.advances[i] = { static_cast<float> (pos[i].x_advance) * sx, -static_cast<float> (pos[i].y_advance) * sy };
        run.offsets[i] = { static_cast<float> (pos[i].x_offset) * sx, -static_cast<float> (pos[i].y_offset) * sy };
        run.advance = run.advance + run.advances[i];
    }
    return run;
}

namespace
{
std::string processLanguage() { return detail::defaultLanguageTag(); }
} // namespace

// ------------------------------------------------------------- iterators

std::unique_ptr<Shaper::BiDiRunIterator> Shaper::makeBiDiRunIterator (const char* utf8, std::size_t bytes,
                                                                      std::uint8_t level)
{
    std::vector<std::pair<std::size_t, std::uint8_t>> runs;
    // A failed analysis gives null rather than an empty list. The convenience shape() answers it
    // with a single run.
    if (! detail::bidiRuns (utf8, bytes, level, runs)) return nullptr;
    return std::make_unique<BiDiList> (runs);
}

std::unique_ptr<Shaper::ScriptRunIterator> Shaper::makeScriptRunIterator (const char* utf8, std::size_t bytes,
                                                                          std::uint32_t defaultScript)
{
    std::vector<std::pair<std::size_t, std::uint32_t>> runs;
    detail::scriptRuns (utf8, bytes, defaultScript, runs);
    return std::make_unique<ScriptList> (runs);
}

std::unique_ptr<Shaper::LanguageRunIterator> Shaper::makeStdLanguageRunIterator (const char*, std::size_t bytes)
{
    return std::make_unique<LanguageList> (processLanguage(), bytes);
}

std::unique_ptr<Shaper::LanguageRunIterator> Shaper::makeTrivialLanguageRunIterator (const char* language,
                                                                                     std::size_t bytes)
{
    // A std::string cannot be built from a null pointer.
    return std::make_unique<LanguageList> (language != nullptr ? language : "", bytes);
}

std::unique_ptr<Shaper::BiDiRunIterator> Shaper::makeTrivialBiDiRunIterator (std::uint8_t level, std::size_t bytes)
{
    std::vector<std::pair<std::size_t, std::uint8_t>> runs;
    // Zero bytes give a list without runs, which is at its end from the start, so shape() reports
    // an empty line.
    if (bytes > 0) runs.emplace_back (bytes, level);
    return std::make_unique<BiDiList> (runs);
}

std::unique_ptr<Shaper::ScriptRunIterator> Shaper::makeTrivialScriptRunIterator (std::uint32_t script,
                                                                                 std::size_t bytes)
{
    std::vector<std::pair<std::size_t, std::uint32_t>> runs;
    if (bytes > 0) runs.emplace_back (bytes, script);
    return std::make_unique<ScriptList> (runs);
}

std::unique_ptr<Shaper::FontRunIterator> Shaper::makeTrivialFontRunIterator (const Font& font, std::size_t bytes)
{
    auto list = std::make_unique<FontList>();
    if (bytes > 0) list->push (bytes, font);
    return list;
}

// Picks a font for each character and lets push() merge equal neighbours. If the font lacks only
// the middle character of three, taking 1, 2 and 1 bytes, the runs end at 1 (font), 3 (fallback)
// and 4 (font).
std::unique_ptr<Shaper::FontRunIterator> Shaper::makeFontMgrRunIterator (
    const char* utf8, std::size_t bytes, const Font& font, std::shared_ptr<FontMgr> fallback, const char* requestName,
    FontStyle requestStyle, const LanguageRunIterator* language)
{
    auto list = std::make_unique<FontList>();
    if (utf8 == nullptr || bytes == 0) return list;

    const auto primary = font.typefaceOrDefault();
    const char* lang = language != nullptr ? language->currentLanguage() : nullptr;
    const char* langs[] = { lang };
    Font current = font, lastFallback;
    bool haveFallback = false;

    auto choose = [&] (Unichar u) -> Font {
        if (primary == nullptr || primary->hasGlyph (u)) return font;
        // The last fallback face is tried before the manager is asked again, so a stretch of
        // missing characters tends to stay in one face and one run. haveFallback is set only along
        // with a face, so the typeface is there to ask.
        if (haveFallback && lastFallback.typeface()->hasGlyph (u)) return lastFallback;
        auto face = fallback != nullptr ? fallback->matchFamilyStyleCharacter (
                        requestName, requestStyle, lang != nullptr ? langs : nullptr, lang != nullptr ? 1 : 0, u)
                                        : nullptr;
        if (face == nullptr) return font;
        // Copying the requested font keeps its size and other settings; only the typeface is
        // replaced.
        lastFallback = font;
        lastFallback.setTypeface (std::move (face));
        haveFallback = true;
        return lastFallback;
    };

    const auto* text = reinterpret_cast<const unsigned char*> (utf8);
    for (std::size_t i = 0; i < bytes;)
    {
        // Taken before decoding moves i. A mark that opens the text has no character before it and
        // must choose a font itself.
        const bool first = i == 0;
        // Moves i past the character, which is the loop's only step. Afterwards i is the
        // character's end, as push() needs it.
        const char32_t c = detail::decodeUtf8 (text, bytes, i);
        if (first || ! staysWithPrevious (c)) current = choose (static_cast<Unichar> (c));
        list->push (i, current);
    }
    return list;
}

// ----------------------------------------------------------------- shaper

Shaper::Shaper (std::shared_ptr<FontMgr> fallback) : fallbackManager (std::move (fallback)) {}
Shaper::~Shaper() = default;

std::unique_ptr<Shaper> Shaper::make (std::shared_ptr<FontMgr> fallback)
{
    // The constructor is private, so std::make_unique could not reach it.
    return std::unique_ptr<Shaper> (new Shaper (std::move (fallback)));
}

void Shaper::purgeCaches() {}

// Cuts the text wherever one of the four iterators changes, shapes each piece, then reports the
// pieces in visual order. Shaping is finished before the handler is first called, as runInfo needs
// each run's advance and glyph count. The iterators must be fresh, since they are moved onto their
// first runs here and used up.
void Shaper::shape (const char* utf8, std::size_t bytes, FontRunIterator& font, BiDiRunIterator& bidi,
                    ScriptRunIterator& script, LanguageRunIterator& language, const Feature* features,
                    std::size_t featureCount, float, RunHandler* handler) const
{
    if (handler == nullptr) return;
    std::vector<detail::ShapedRun> runs;

    RunIterator* iterators[] = { &font, &bidi, &script, &language };
    // The upper limit keeps the int casts in shapeStretch within range. Text that is null, empty
    // or too long still gets beginLine, commitRunInfo and commitLine, only without runs.
    bool ready = utf8 != nullptr && bytes > 0 && bytes <= static_cast<std::size_t> (std::numeric_limits<int>::max());
    for (RunIterator* it : iterators)
    {
        if (! ready) break;
        if (it->atEnd())
            ready = false;
        else
            it->consume();
    }

    for (std::size_t start = 0; ready && start < bytes;)
    {
        // The nearest end decides. With font runs ending at 4 and 10 and script runs at 6 and 10,
        // the stretches are 0-4, 4-6 and 6-10.
        std::size_t end = bytes;
        for (RunIterator* it : iterators)
            end = std::min (end, it->endOfCurrentRun());
        if (end <= start) break; // an iterator that does not cover the text
        runs.push_back (detail::shapeStretch (utf8, bytes, start, end, font.currentFont(), bidi.currentLevel(),
                                              script.currentScript(), language.currentLanguage(), features,
                                              featureCount));
        for (RunIterator* it : iterators)
            if (it->endOfCurrentRun() == end && ! it->atEnd()) it->consume();
        start = end;
    }

    // Visual order of the runs by their levels.
    std::vector<UBiDiLevel> levels;
    for (const auto& r : runs)
        levels.push_back (r.level);
    std::vector<int32_t> visual (runs.size());
    // visual[i] is the logical index of the run shown at place i: levels 0, 1, 1, 0 give 0, 2, 1,
    // 3. Glyphs inside a right-to-left run need no turning, as HarfBuzz already returns them from
    // left to right.
    if (! runs.empty()) ubidi_reorderVisual (levels.data(), static_cast<int32_t> (runs.size()), visual.data());

    handler->beginLine();
    for (const int32_t index : visual)
    {
        const detail::ShapedRun& r = runs[static_cast<std::size_t> (index)];
        handler->runInfo ({ r.font, r.level, r.advance, r.glyphs.size(), { r.start, r.end - r.start } });
    }
    handler->commitRunInfo();
    for (const int32_t index : visual)
    {
        const detail::ShapedRun& r = runs[static_cast<std::size_t> (index)];
        // RunInfo refers to the font inside runs, which no longer grows at this point, so the
        // reference holds through both handler calls.
        const RunHandler::RunInfo info { r.font, r.level, r.advance, r.glyphs.size(), { r.start, r.end - r.start } };
        const RunHandler::Buffer buffer = handler->runBuffer (info);
        Point pen = buffer.point;
        for (std::size_t g = 0; g < r.glyphs.size(); ++g)
        {
            if (buffer.glyphs != nullptr) buffer.glyphs[g] = r.glyphs[g];
            // A handler that takes offsets gets bare pen positions and adds the offsets itself;
            // otherwise they are already added in. Doing both would shift marks twice.
            if (buffer.positions != nullptr) buffer.positions[g] = buffer.offsets != nullptr ? pen : pen + r.offsets[g];
            if (buffer.offsets != nullptr) buffer.offsets[g] = r.offsets[g];
            if (buffer.clusters != nullptr) buffer.clusters[g] = r.clusters[g];
            // Offsets never move the pen, only advances do. The pen restarts from the handler's
            // point for each run, so placing runs one after another is up to the handler.
            pen = pen + r.advances[g];
        }
        handler->commitRunBuffer (info);
    }
    handler->commitLine();
}

void Shaper::shape (const char* utf8, std::size_t bytes, const Font& font, bool leftToRight, float width,
                    RunHandler* handler) const
{
    auto bidi = makeBiDiRunIterator (utf8, bytes, leftToRight ? 0 : 1);
    // If the analysis fails, the whole text is shaped as one run in the requested direction.
    if (bidi == nullptr) bidi = makeTrivialBiDiRunIterator (leftToRight ? 0 : 1, bytes);
    // Text made only of common characters keeps the tag Zyyy, for which shapeStretch sets no
    // script.
    auto script = makeScriptRunIterator (utf8, bytes, fourCharTag ('Z', 'y', 'y', 'y'));
    auto language = makeStdLanguageRunIterator (utf8, bytes);
    const auto face = font.typefaceOrDefault();
    // Created after the language iterator, whose language guides the choice of fallback faces.
    // Without a manager the whole text stays in the given font, and characters it lacks show as
    // its missing glyph.
    auto fonts = fallbackManager != nullptr
                     ? makeFontMgrRunIterator (utf8, bytes, font, fallbackManager, nullptr,
                                               face != nullptr ? face->fontStyle() : FontStyle {}, language.get())
                     : makeTrivialFontRunIterator (font, bytes);
    shape (utf8, bytes, *fonts, *bidi, *script, *language, nullptr, 0, width, handler);
}

} // namespace gfx
