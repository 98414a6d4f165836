// The text layer's thread rules under ThreadSanitizer: one typeface shared
// by a thread that shapes (as the message thread does for controls) and a
// thread that draws (as the render thread does), both filling the
// typeface's outline cache, both asking the system font manager for
// fallbacks, and a paragraph built on one thread and painted on another.
// Each thread does a fixed amount of work; nothing waits on a clock.
#include "tests/platform/gfx/GfxTestSupport.h"
#include "tests/platform/gfx/TextTestSupport.h"

#include "platform/gfx/FontMgr.h"
#include "platform/gfx/Shaper.h"
#include "platform/gfx/TextBlob.h"
#include "platform/gfx/para/FontCollection.h"
#include "platform/gfx/para/ParagraphBuilder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace gfx;

namespace
{

// Collects a shaped line into a blob (what the editor's run handler does).
struct BlobHandler final : Shaper::RunHandler
{
    TextBlobBuilder builder;
    Point pen;
    void beginLine() override { pen = {}; }
    void runInfo (const RunInfo&) override {}
    void commitRunInfo() override {}
    Buffer runBuffer (const RunInfo& info) override
    {
        const auto& b = builder.allocRunPos (info.font, static_cast<int> (info.glyphCount));
        return { b.glyphs, b.points, nullptr, nullptr, pen };
    }
    void commitRunBuffer (const RunInfo& info) override { pen = pen + info.advance; }
    void commitLine() override {}
};

// Both threads start together so their work overlaps.
struct StartLine
{
    std::atomic<int> waiting { 0 };
    void arriveAndWait (int parties)
    {
        waiting.fetch_add (1);
        while (waiting.load() < parties)
            std::this_thread::yield();
    }
};

} // namespace

TEST (TextThreads, ShapingWhileAnotherThreadRasterisesTheSameTypeface)
{
    const auto face = texttest::inter()->makeClone (
        { { fourCharTag ('w', 'g', 'h', 't'), 600 }, { fourCharTag ('w', 'd', 't', 'h'), 90 } });
    ASSERT_NE (face, nullptr);
    const Font font (face, 14.0f);
    const auto shaper = Shaper::make (FontMgr::refDefault());
    StartLine start;
    constexpr int rounds = 40;

    // The shaping thread makes blobs and hands each one over whole; it
    // also measures and draws a little itself (both threads fill the
    // typeface's outline cache and the glyph coverage cache).
    std::vector<std::promise<std::shared_ptr<const TextBlob>>> handOver (rounds);
    std::thread shaping ([&] {
        auto own = Surface::makeRaster (ImageInfo::makeNative (300, 20));
        start.arriveAndWait (2);
        for (int i = 0; i < rounds; ++i)
        {
            const std::string label = "Threshold " + std::to_string (i) + " dB \xe2\x9c\x94 Release";
            BlobHandler handler;
            shaper->shape (label.data(), label.size(), font, true, 5000, &handler);
            auto blob = handler.builder.make();
            Path outline;
            font.getPath (font.unicharToGlyph ('0' + i % 10), &outline);
            own->canvas()->drawTextBlob (blob, 2, 15, Paint (colors::black));
            handOver[static_cast<std::size_t> (i)].set_value (std::move (blob));
        }
    });

    // The drawing thread draws text of its own with the same typeface while
    // the shaping goes on, then the blobs it receives.
    long double coverage = 0;
    std::thread drawing ([&] {
        auto surface = Surface::makeRaster (ImageInfo::makeNative (300, 40));
        start.arriveAndWait (2);
        for (int i = 0; i < rounds; ++i)
        {
            surface->canvas()->clear (colors::transparent);
            surface->canvas()->drawString ("Attack " + std::to_string (rounds - i) + " ms", 4, 16, font,
                                           Paint (colors::black));
            const auto blob = handOver[static_cast<std::size_t> (i)].get_future().get();
            surface->canvas()->drawTextBlob (blob, 4, 34, Paint (colors::black));
        }
        coverage = gfxtest::totalCoverage (*surface);
    });
    shaping.join();
    drawing.join();
    EXPECT_GT (coverage, 100.0L);
}

TEST (TextThreads, ParagraphBuiltOnOneThreadPaintedOnAnother)
{
    auto provider = std::make_shared<para::TypefaceFontProvider>();
    provider->registerTypeface (texttest::inter(), "Text");
    auto collection = std::make_shared<para::FontCollection>();
    collection->setAssetFontManager (provider);
    collection->setDefaultFontManager (FontMgr::refDefault());

    para::TextStyle style;
    style.setFontFamilies ({ "Text" });
    para::ParagraphStyle paragraphStyle;
    paragraphStyle.setTextStyle (style);

    constexpr int rounds = 20;
    std::vector<std::promise<std::shared_ptr<para::Paragraph>>> handOver (rounds);
    StartLine start;
    std::thread building ([&] {
        start.arriveAndWait (2);
        for (int i = 0; i < rounds; ++i)
        {
            auto builder = para::ParagraphBuilder::make (paragraphStyle, collection);
            builder->addText ("Preset " + std::to_string (i) + " \xe2\x80\x94 a note that wraps onto more lines");
            std::shared_ptr<para::Paragraph> p = builder->build();
            p->layout (120.0f);
            handOver[static_cast<std::size_t> (i)].set_value (std::move (p));
        }
    });
    std::size_t lines = 0;
    std::thread painting ([&] {
        auto surface = Surface::makeRaster (ImageInfo::makeNative (130, 120));
        start.arriveAndWait (2);
        for (int i = 0; i < rounds; ++i)
        {
            // Shaping of its own meanwhile, through the same collection.
            auto builder = para::ParagraphBuilder::make (paragraphStyle, collection);
            builder->addText ("meter " + std::to_string (i));
            builder->build()->layout (100.0f);

            const auto p = handOver[static_cast<std::size_t> (i)].get_future().get();
            surface->canvas()->clear (colors::transparent);
            p->paint (surface->canvas(), 0, 0);
            lines = p->lineNumber();
        }
    });
    building.join();
    painting.join();
    EXPECT_GE (lines, 2u);
}
