#include "core/utils/MRVDataMover.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace
{

struct Record
{
    int a = 0;
    int b = 0;
    std::string text = "default";
};

TEST (MRVDataMover, NeverWrittenReadsTheDefaultRecord)
{
    MRVDataMover<Record> mover;
    const Record& r = mover.read();
    EXPECT_EQ (r.a, 0);
    EXPECT_EQ (r.text, "default");
}

TEST (MRVDataMover, ReadTakesTheLatestPublishAndKeepsIt)
{
    MRVDataMover<Record> mover;
    mover.write()->a = 1;
    mover.write()->a = 2;

    const Record* first = &mover.read();
    EXPECT_EQ (first->a, 2);

    // Nothing new: the same record, in the same slot.
    const Record* second = &mover.read();
    EXPECT_EQ (second, first);
    EXPECT_EQ (second->a, 2);

    // The writer now fills a slot other than the one the reader holds.
    mover.write()->a = 3;
    EXPECT_EQ (first->a, 2);
    EXPECT_EQ (mover.read().a, 3);
}

TEST (MRVDataMover, HandlePublishesTheWholePendingRecord)
{
    MRVDataMover<Record> mover;
    {
        auto h = mover.write();
        h->a = 5;
        h->text = "kept";
    }
    {
        auto h = mover.write();
        h->b = 7; // fields set through the earlier handle stay
        EXPECT_EQ (mover.read().b, 0) << "nothing is published before the handle goes";
    }

    const Record& r = mover.read();
    EXPECT_EQ (r.a, 5);
    EXPECT_EQ (r.b, 7);
    EXPECT_EQ (r.text, "kept");
}

// Counts the copies made by publishing.
struct Counted
{
    static inline int copies = 0;
    Counted() = default;
    Counted (const Counted&) = default;
    Counted& operator= (const Counted&)
    {
        ++copies;
        return *this;
    }
};

TEST (MRVDataMover, MovedFromHandlePublishesNothing)
{
    MRVDataMover<Counted> mover;
    Counted::copies = 0;
    {
        auto h = mover.write();
        auto moved = std::move (h);
    }
    EXPECT_EQ (Counted::copies, 1);
}

// One writer publishes increasing sequence numbers while one reader reads.
// Every record carries its number in every element, so a record the writer
// was still copying into would show mixed numbers. Run under ThreadSanitizer
// in CI.
TEST (MRVDataMover, ReaderNeverGoesBackNorSeesATornRecord)
{
    struct Sequence
    {
        std::array<std::uint64_t, 32> values {};
    };

    MRVDataMover<Sequence> mover;
    std::atomic<bool> stop { false };
    std::atomic<std::uint64_t> published { 0 };

    std::thread writer ([&] {
        for (std::uint64_t n = 1; ! stop.load (std::memory_order_relaxed); ++n)
        {
            {
                auto h = mover.write();
                h->values.fill (n);
            }
            published.store (n, std::memory_order_relaxed);
        }
    });

    std::uint64_t last = 0, reads = 0, fresh = 0, backwards = 0, torn = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (2);

    while (std::chrono::steady_clock::now() < end)
    {
        const auto& r = mover.read();
        const auto n = r.values[0];

        for (auto v : r.values)
            torn += v != n ? 1 : 0;

        backwards += n < last ? 1 : 0;
        fresh += n > last ? 1 : 0;
        last = n;
        ++reads;
    }

    stop = true;
    writer.join();

    EXPECT_EQ (torn, 0u);
    EXPECT_EQ (backwards, 0u);
    EXPECT_GT (fresh, 100u) << "the reader must actually see new records (" << reads << " reads)";

    // After the writer stopped, one read takes its very last record.
    EXPECT_EQ (mover.read().values[0], published.load());
}

} // namespace
