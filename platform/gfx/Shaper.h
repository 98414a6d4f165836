#pragma once

// Shaping: UTF-8 text into positioned glyphs, on HarfBuzz, with the text cut
// into runs by four iterators:
// - BiDi (ICU's bidirectional algorithm): embedding level per run;
// - script (ICU's script property, common and inherited characters joining
//   the run around them);
// - language;
// - font (the requested font, or for a character it lacks a fallback face
//   from a font manager).
// Each stretch where none of the four changes is shaped on its own with the
// features that cover it, and the runs of the line are handed to a
// RunHandler in visual order (ICU's reordering of the levels).
//
// Thread rules: a Shaper holds no state between calls and may be used from
// several threads at once. Typefaces' HarfBuzz fonts are immutable once made
// and are shared; each call shapes into its own HarfBuzz buffer. The
// iterators belong to the one call they are made for.
//
// The text is laid out as one line: `width` is accepted for the callers that
// pass one, but nothing is wrapped (multi-line text is the paragraph's job,
// gfx/para/Paragraph.h).

#include "platform/gfx/Font.h"
#include "platform/gfx/FontMgr.h"
#include "platform/gfx/Geometry.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace gfx
{

class Shaper
{
public:
    // ---------------------------------------------------------- iterators
    // An iterator starts before its first run: consume() moves to the next
    // run, endOfCurrentRun() is that run's end (a byte offset), and atEnd()
    // tells that no run is left to consume.
    class RunIterator
    {
    public:
        virtual ~RunIterator();
        virtual void consume() = 0;
        virtual std::size_t endOfCurrentRun() const = 0;
        virtual bool atEnd() const = 0;
    };
    class FontRunIterator : public RunIterator
    {
    public:
        virtual const Font& currentFont() const = 0;
    };
    class BiDiRunIterator : public RunIterator
    {
    public:
        // Even levels run left to right, odd ones right to left.
        virtual std::uint8_t currentLevel() const = 0;
    };
    class ScriptRunIterator : public RunIterator
    {
    public:
        // The script as an ISO 15924 tag ('Latn', 'Hebr', 'Zyyy').
        virtual std::uint32_t currentScript() const = 0;
    };
    class LanguageRunIterator : public RunIterator
    {
    public:
        // A BCP 47 tag.
        virtual const char* currentLanguage() const = 0;
    };

    // Null when the text cannot be analysed. Levels: 0 left-to-right,
    // 1 right-to-left, 254 and 255 "detect from the first strong
    // character" with left-to-right or right-to-left as the default.
    static std::unique_ptr<BiDiRunIterator> makeBiDiRunIterator (const char* utf8, std::size_t bytes,
                                                                 std::uint8_t level);
    // Runs of common characters alone take defaultScript.
    static std::unique_ptr<ScriptRunIterator> makeScriptRunIterator (const char* utf8, std::size_t bytes,
                                                                     std::uint32_t defaultScript);
    // One run in the process's language.
    static std::unique_ptr<LanguageRunIterator> makeStdLanguageRunIterator (const char* utf8, std::size_t bytes);
    static std::unique_ptr<LanguageRunIterator> makeTrivialLanguageRunIterator (const char* language,
                                                                                std::size_t bytes);
    static std::unique_ptr<BiDiRunIterator> makeTrivialBiDiRunIterator (std::uint8_t level, std::size_t bytes);
    static std::unique_ptr<ScriptRunIterator> makeTrivialScriptRunIterator (std::uint32_t script, std::size_t bytes);
    static std::unique_ptr<FontRunIterator> makeTrivialFontRunIterator (const Font& font, std::size_t bytes);
    // The font, except for characters its typeface lacks: those take a face
    // from the fallback manager (matchFamilyStyleCharacter with the
    // requested family, style and the language iterator's language). A
    // character no font has stays with the font (drawn as its .notdef).
    // Marks, joiners and variation selectors stay with the character
    // before them.
    static std::unique_ptr<FontRunIterator> makeFontMgrRunIterator (const char* utf8, std::size_t bytes,
                                                                    const Font& font, std::shared_ptr<FontMgr> fallback,
                                                                    const char* requestName, FontStyle requestStyle,
                                                                    const LanguageRunIterator* language);

    // ------------------------------------------------------------ handler
    // Receives one line: beginLine, runInfo for every run then
    // commitRunInfo, runBuffer/commitRunBuffer for every run, commitLine.
    // Runs come in visual order (left to right on the line).
    class RunHandler
    {
    public:
        virtual ~RunHandler();

        struct Range
        {
            std::size_t start = 0;
            std::size_t size = 0;
            std::size_t begin() const { return start; }
            std::size_t end() const { return start + size; }
        };

        struct RunInfo
        {
            const Font& font;
            std::uint8_t bidiLevel;
            Point advance; // of the whole run
            std::size_t glyphCount;
            Range utf8Range; // the run's bytes in the text
        };

        // Where the shaper writes a run: glyphs, positions, and when the
        // handler wants them, offsets (then positions are the pens and
        // offsets are added when drawing) and clusters (byte offsets in the
        // whole text). The first glyph's pen is `point`.
        struct Buffer
        {
            GlyphID* glyphs = nullptr;
            Point* positions = nullptr;
            Point* offsets = nullptr;
            std::uint32_t* clusters = nullptr;
            Point point;
        };

        virtual void beginLine() = 0;
        virtual void runInfo (const RunInfo& info) = 0;
        virtual void commitRunInfo() = 0;
        virtual Buffer runBuffer (const RunInfo& info) = 0;
        virtual void commitRunBuffer (const RunInfo& info) = 0;
        virtual void commitLine() = 0;
    };

    // An OpenType feature on the bytes [start, end) of the text.
    struct Feature
    {
        std::uint32_t tag = 0;
        std::uint32_t value = 1;
        std::size_t start = 0;
        std::size_t end = static_cast<std::size_t> (-1);
    };

    // The fallback manager is used by the convenience shape() below.
    static std::unique_ptr<Shaper> make (std::shared_ptr<FontMgr> fallback = nullptr);
    // Kept for callers that purge before shaping. Nothing this layer caches
    // can become stale (HarfBuzz fonts live in immutable typefaces, fallback
    // choices depend only on the installed fonts), so this does nothing.
    static void purgeCaches();

    ~Shaper();

    void shape (const char* utf8, std::size_t bytes, FontRunIterator& font, BiDiRunIterator& bidi,
                ScriptRunIterator& script, LanguageRunIterator& language, const Feature* features,
                std::size_t featureCount, float width, RunHandler* handler) const;
    // The text with its own iterators: BiDi from the direction, script and
    // language detected, fonts falling back through the shaper's manager
    // (when it has one).
    void shape (const char* utf8, std::size_t bytes, const Font& font, bool leftToRight, float width,
                RunHandler* handler) const;

private:
    explicit Shaper (std::shared_ptr<FontMgr> fallback);
    std::shared_ptr<FontMgr> fallbackManager;
};

} // namespace gfx
