// The drawing description across threads: the process-wide weak caches
// taken and dropped from several threads at once, and the language merge
// racing with readers and with itself (readers always see a complete
// document, and the file is merged exactly once). Also run under
// ThreadSanitizer.

#include "gui/framework/QWDrawingJSON.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <atomic>
#include <latch>
#include <thread>
#include <vector>

using namespace juce;
using Json = nlohmann::json;

TEST (QWDrawingJSONConcurrency, SharedCachesFromManyThreads)
{
    constexpr int threads = 4, rounds = 40;
    std::latch start (threads);
    std::atomic<int> failures { 0 };
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back ([&, t] {
            start.arrive_and_wait();
            for (int i = 0; i < rounds; ++i)
            {
                // Alternate the two caches, and let the last holder go now
                // and then so that the next taker builds a new instance.
                auto data = QWDrawingData::getShared();
                auto drawing = (i + t) % 2 == 0 ? QWDrawingJSON::getShared() : data->drawing;
                if (data == nullptr || drawing == nullptr || data->drawing == nullptr)
                    ++failures;
                else if (! drawing->getDocument()->is_object())
                    ++failures;
            }
        });
    for (auto& w : workers)
        w.join();
    EXPECT_EQ (failures.load(), 0);
}

TEST (QWDrawingJSONConcurrency, MergeRacesWithReadersAndItself)
{
    TemporaryFile temp (".gz");
    {
        MemoryOutputStream out;
        {
            GZIPCompressorOutputStream z (out, 9, 15 + 16);
            const std::string text = R"({"clump-labels":{"fr":[{"default":{"fill":["f",2]}}]}})";
            z.write (text.data(), text.size());
        }
        ASSERT_TRUE (temp.getFile().replaceWithData (out.getData(), out.getDataSize()));
    }
    auto drawing = std::make_shared<QWDrawingJSON> (
        Json::parse (R"({"clump-labels":{"en":[{"default":{"fill":["f",1]}}]}})"), temp.getFile());

    constexpr int mergers = 3, readers = 2;
    std::latch start (mergers + readers);
    std::atomic<bool> merged { false };
    std::atomic<int> failures { 0 };
    std::vector<std::thread> workers;
    for (int r = 0; r < readers; ++r)
        workers.emplace_back ([&] {
            start.arrive_and_wait();
            // Read until the merged document shows, then a little longer.
            for (int after = 0; after < 50;)
            {
                const auto doc = drawing->getDocument();
                const auto en =
                    parseDrawingItems (drawingEntry (drawingEntry (*doc, "clump-labels"), "en"), "default", {});
                if (en.items.size() != 1) ++failures;
                if (! drawingEntry (drawingEntry (*doc, "clump-labels"), "fr").is_null()) ++after;
                if (merged.load()
                    && drawingEntry (drawingEntry (*drawing->getDocument(), "clump-labels"), "fr").is_null())
                {
                    ++failures; // a merger returned before the merged document was there
                    break;
                }
            }
        });
    std::vector<std::shared_ptr<const Json>> seen (mergers);
    for (int m = 0; m < mergers; ++m)
        workers.emplace_back ([&, m] {
            start.arrive_and_wait();
            mergeLanguageDrawing (*drawing);
            merged.store (true);
            seen[static_cast<std::size_t> (m)] = drawing->getDocument();
        });
    for (auto& w : workers)
        w.join();
    EXPECT_EQ (failures.load(), 0);
    // Every merger returned after the one merge, and saw its result.
    for (const auto& doc : seen)
        EXPECT_EQ (doc, drawing->getDocument());
}
