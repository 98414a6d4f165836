// Text layer speed: shaping a 28-glyph control label (with a typeface used
// before, and with one shaping for the first time), drawing three lines of
// shaped text, and a 10-line paragraph (built and laid out, and laid out
// again at another width).
//
// The label goes through the same steps as the editor's text runs: BiDi,
// script, language and font-fallback runs, 'tnum' and 'kern', a handler that
// builds a text blob.
#include "platform/gfx/FontMgr.h"
#include "platform/gfx/Shaper.h"
#include "platform/gfx/Surface.h"
#include "platform/gfx/TextBlob.h"
#include "platform/gfx/para/FontCollection.h"
#include "platform/gfx/para/ParagraphBuilder.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{

const std::string label = "Threshold -12.5 dB Ratio 4:1"; // 28 glyphs

const std::vector<unsigned char>& interBytes()
{
    // The font file is read on the first call and kept for the life of the process, so later
    // typefaces cost no disk access. A file that cannot be opened gives an empty vector, with no
    // error raised here.
    static const std::vector<unsigned char> bytes = [] {
        std::ifstream in (std::string (OSTREL_FONTS_DIR) + "/Inter.var.ttf", std::ios::binary);
        return std::vector<unsigned char> (std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>());
    }();
    return bytes;
}

// Each call makes a new typeface and clone. shapeLabelCold relies on this: a cached typeface would
// already have shaped text by its second iteration.
std::shared_ptr<const gfx::Typeface> roleTypeface()
{
    const auto& bytes = interBytes();
    return gfx::Typeface::makeFromMemory (bytes.data(), bytes.size())
        ->makeClone ({ { gfx::fourCharTag ('w', 'g', 'h', 't'), 600 }, { gfx::fourCharTag ('w', 'd', 't', 'h'), 90 } });
}

// Collects the shaped runs of one line into a blob. For each run the shaper asks for a buffer,
// fills it and commits it; `pen` carries the position from one run to the next.
struct BlobHandler final : gfx::Shaper::RunHandler
{
    gfx::TextBlobBuilder builder;
    gfx::Point pen;
    // Only the pen is reset, not the builder, and no line height is added. A second line would be
    // placed over the first, so the handler suits text that stays on one line.
    void beginLine() override { pen = {}; }
    void runInfo (const RunInfo&) override {}
    void commitRunInfo() override {}
    Buffer runBuffer (const RunInfo& info) override
    {
        // The shaper is handed the builder's own storage, so its results land in the blob without
        // a copy here. Glyph and byte counts are passed separately because they can differ, for
        // instance with multi-byte characters.
        const auto& b = builder.allocRunTextPos (info.font, static_cast<int> (info.glyphCount),
                                                 static_cast<int> (info.utf8Range.size));
        return { b.glyphs, b.points, nullptr, b.clusters, pen };
    }
    // Moving the pen has to wait until the run is committed: runBuffer() has already given this
    // run its start, and the next run begins where this one ends.
    void commitRunBuffer (const RunInfo& info) override { pen = pen + info.advance; }
    void commitLine() override {}
};

// The shaper, iterators and handler are made afresh on every call, so their setup is part of what
// the label benchmarks measure.
std::shared_ptr<const gfx::TextBlob> shapeLabel (const std::string& text, const gfx::Font& font)
{
    const char* utf8 = text.data();
    const std::size_t bytes = text.size();
    const auto shaper = gfx::Shaper::make();
    auto bidi = gfx::Shaper::makeBiDiRunIterator (utf8, bytes, 254);
    // `language` must exist before `fonts`, which is given a raw pointer to it, and stay alive
    // until shape() has returned.
    auto language = gfx::Shaper::makeStdLanguageRunIterator (utf8, bytes);
    auto script = gfx::Shaper::makeScriptRunIterator (utf8, bytes, gfx::fourCharTag ('Z', 'y', 'y', 'y'));
    auto fonts =
        gfx::Shaper::makeFontMgrRunIterator (utf8, bytes, font, gfx::FontMgr::refDefault(), "Times",
                                             gfx::FontStyle (700, 5, gfx::FontStyle::Slant::upright), language.get());
    // Both ranges reach past the longest text shaped here, 38 bytes. A text of more than 100 bytes
    // would have 'tnum' on its first part only.
    const gfx::Shaper::Feature features[] = { { gfx::fourCharTag ('t', 'n', 'u', 'm'), 1, 0, 100 },
                                              { gfx::fourCharTag ('k', 'e', 'r', 'n'), 1, 0, 1000 } };
    BlobHandler handler;
    // The 2 is the number of entries in `features` and must change with the array.
    shaper->shape (utf8, bytes, *fonts, *bidi, *script, *language, features, 2, 5000, &handler);
    return handler.builder.make();
}

void shapeLabelWarm (benchmark::State& state)
{
    const gfx::Font font (roleTypeface(), 14.0f);
    // One untimed pass, its blob dropped, lets this typeface do its first-use work before the
    // loop. The loop keeps the same font, so that work stays out of the figure.
    shapeLabel (label, font);
    for (auto _ : state)
        benchmark::DoNotOptimize (shapeLabel (label, font));
}
BENCHMARK (shapeLabelWarm)->Unit (benchmark::kMicrosecond);

// A typeface shaping for the first time: HarfBuzz loads the tables it needs
// and plans the shaping for this font, script and features.
void shapeLabelCold (benchmark::State& state)
{
    for (auto _ : state)
    {
        // The typeface must be new in each iteration, but making it is not what is measured, so
        // the clock stops for it.
        state.PauseTiming();
        const gfx::Font font (roleTypeface(), 14.0f);
        state.ResumeTiming();
        benchmark::DoNotOptimize (shapeLabel (label, font));
    }
}
BENCHMARK (shapeLabelCold)->Unit (benchmark::kMicrosecond);

void drawThreeLines (benchmark::State& state)
{
    const gfx::Font font (roleTypeface(), 14.0f);
    // The lines are shaped before the loop, which leaves clearing, glyph drawing and the flush to
    // be timed.
    const std::shared_ptr<const gfx::TextBlob> lines[] = { shapeLabel ("Attack 12.0 ms Release 250 ms Knee", font),
                                                           shapeLabel ("Input -18.2 dB Output -6.0 dB Mix 100%", font),
                                                           shapeLabel ("Lookahead 1.5 ms Ceiling -0.3 dBTP", font) };
    auto surface = gfx::Surface::makeRaster (gfx::ImageInfo::makeNative (300, 64));
    gfx::Paint paint (0xff202020u);
    for (auto _ : state)
    {
        surface->canvas()->clear (gfx::colors::transparent);
        // The y positions are 16, 36 and 56, so all three lines fit the surface's height of 64.
        for (int i = 0; i < 3; ++i)
            surface->canvas()->drawTextBlob (lines[i], 4.0f, 16.0f + 20.0f * static_cast<float> (i), paint);
        surface->flush();
        benchmark::DoNotOptimize (surface->pixel (10, 10));
    }
}
BENCHMARK (drawThreeLines)->Unit (benchmark::kMicrosecond);

std::shared_ptr<gfx::para::FontCollection> collection()
{
    // Built on first use and shared by both paragraph benchmarks, so the typeface is registered
    // once, outside their loops.
    static const auto fonts = [] {
        auto provider = std::make_shared<gfx::para::TypefaceFontProvider>();
        // This name has to match the family set in paragraphBuilder(), or the paragraph would not
        // find this typeface.
        provider->registerTypeface (roleTypeface(), "Text");
        auto c = std::make_shared<gfx::para::FontCollection>();
        c->setAssetFontManager (provider);
        c->setDefaultFontManager (gfx::FontMgr::refDefault());
        return c;
    }();
    return fonts;
}

const std::string paragraphText =
    "A preset note that runs on for a while, describing how the compressor was set up for a mix bus: slow "
    "attack, auto release, a gentle ratio and the soft clipper catching the last peaks before the limiter, "
    "with the sidechain filter keeping the low end from pumping and the link set to stereo so the image stays "
    "put.";

std::unique_ptr<gfx::para::ParagraphBuilder> paragraphBuilder()
{
    gfx::para::TextStyle style;
    style.setFontFamilies ({ "Text" });
    style.setFontSize (14.0f);
    style.addFontFeature ("tnum", 1);
    gfx::para::ParagraphStyle paragraphStyle;
    paragraphStyle.setTextStyle (style);
    auto builder = gfx::para::ParagraphBuilder::make (paragraphStyle, collection());
    builder->addText (paragraphText);
    return builder;
}

void paragraphTenLines (benchmark::State& state)
{
    // The builder already holds the text and serves every iteration, so the loop times build() and
    // layout() but not the adding of text.
    const auto builder = paragraphBuilder();
    std::size_t lines = 0;
    for (auto _ : state)
    {
        auto p = builder->build();
        p->layout (200.0f);
        lines = p->lineNumber();
        benchmark::DoNotOptimize (p->getHeight());
    }
    // The line count is reported with the time because the work depends on it: a change in font or
    // wrapping shows up here.
    state.counters["lines"] = static_cast<double> (lines);
}
BENCHMARK (paragraphTenLines)->Unit (benchmark::kMicrosecond);

void paragraphRelayout (benchmark::State& state)
{
    auto p = paragraphBuilder()->build();
    float width = 200.0f;
    for (auto _ : state)
    {
        // The width differs from the previous one each time, so a layout cannot be answered by
        // keeping the last result. The first pass uses 201, the next 200. Both are exact as
        // floats, which makes the == comparison reliable.
        width = width == 200.0f ? 201.0f : 200.0f;
        p->layout (width);
        benchmark::DoNotOptimize (p->getHeight());
    }
    state.counters["lines"] = static_cast<double> (p->lineNumber());
}
BENCHMARK (paragraphRelayout)->Unit (benchmark::kMicrosecond);

} // namespace
