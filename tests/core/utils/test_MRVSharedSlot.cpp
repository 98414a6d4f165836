#include "core/utils/MRVSharedSlot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace
{

// Records the thread that destroyed it.
struct Tracked
{
    explicit Tracked (int v, std::atomic<std::thread::id>* diedOn = nullptr) : value (v), deathThread (diedOn) {}
    ~Tracked()
    {
        if (deathThread != nullptr) deathThread->store (std::this_thread::get_id());
    }
    int value;
    std::atomic<std::thread::id>* deathThread;
};

TEST (SharedSlot, ReadGivesTheCurrentPointerThroughEveryStep)
{
    MRVSharedSlot<std::shared_ptr<Tracked>> slot;
    EXPECT_EQ (nullptr, slot.read());

    auto first = std::make_shared<Tracked> (1);
    EXPECT_EQ (nullptr, slot.exchange (first));
    EXPECT_EQ (first, slot.read());

    // Staged but not flipped: readers still get the first.
    auto second = std::make_shared<Tracked> (2);
    slot.stage (second);
    EXPECT_EQ (first, slot.read());
    slot.flip();
    EXPECT_EQ (second, slot.read());
    // The slot no longer holds the first one once it is taken out.
    EXPECT_EQ (2, first.use_count()); // here and in the slot's spare place
    EXPECT_EQ (first, slot.takeSpare());
    EXPECT_EQ (1, first.use_count());
    EXPECT_EQ (nullptr, slot.takeSpare());
}

TEST (SharedSlot, WeakPointersLockToNothingOnceTheObjectIsGone)
{
    MRVSharedSlot<std::weak_ptr<Tracked>> slot;
    EXPECT_EQ (nullptr, slot.read().lock());
    auto owner = std::make_shared<Tracked> (7);
    slot.exchange (owner);
    ASSERT_NE (nullptr, slot.read().lock());
    EXPECT_EQ (7, slot.read().lock()->value);
    owner.reset();
    EXPECT_EQ (nullptr, slot.read().lock());
}

// The object dies on the thread that calls releaseWhenSole, even though
// another thread held a reference when the call began and let go later.
TEST (SharedSlot, ReleaseWhenSoleDestroysOnTheReleasingThread)
{
    std::atomic<std::thread::id> diedOn;
    auto owner = std::make_shared<Tracked> (1, &diedOn);
    auto borrowed = owner;
    std::atomic<bool> releasing { false };

    std::thread releaser ([&] {
        releasing = true;
        releaseWhenSole (owner);
    });
    while (! releasing.load())
        std::this_thread::yield();
    // Whether or not the releaser is already waiting, this reference keeps
    // the object alive.
    EXPECT_EQ (std::thread::id(), diedOn.load());
    const auto releaserId = releaser.get_id();
    borrowed.reset();
    releaser.join();
    EXPECT_EQ (releaserId, diedOn.load());
}

// Readers copy while the writer replaces the pointer over and over; the
// ThreadSanitizer build checks the hand-over. Every object a reader gets is
// complete, and none dies on a reader thread.
TEST (SharedSlot, ReadersAndAWriterRunTogether)
{
    MRVSharedSlot<std::shared_ptr<Tracked>> slot;
    std::atomic<std::thread::id> lastDeath;
    slot.exchange (std::make_shared<Tracked> (0, &lastDeath));

    std::atomic<bool> done { false };
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r)
        readers.emplace_back ([&] {
            long sum = 0;
            while (! done.load())
                if (auto p = slot.read()) sum += p->value;
            EXPECT_GE (sum, 0);
        });

    for (int i = 1; i <= 2000; ++i)
    {
        auto previous = slot.exchange (std::make_shared<Tracked> (i, &lastDeath));
        releaseWhenSole (previous);
        EXPECT_EQ (std::this_thread::get_id(), lastDeath.load());
    }
    done = true;
    for (auto& t : readers)
        t.join();
    EXPECT_EQ (2000, slot.read()->value);
}

} // namespace
