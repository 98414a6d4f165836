// The parameters' hand-off slots while a restore drops the gestures waiting
// and another thread keeps gestures at full speed: what survives a drop is
// what was kept after it, never a part of it. Also run under
// ThreadSanitizer.

#include "plugin/ParameterHandOffSlots.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <random>
#include <utility>
#include <thread>
#include <vector>

namespace
{

// One round: a keeper thread keeps a gesture in every slot, in index order,
// each carrying the round's number, while the test's thread drops; then the
// gestures are taken. Whatever the timing, the drop falls at one point of
// the keeper's sequence: the gestures kept after it survive, those before
// do not, so the surviving slots of the round are the last ones of the
// sequence. Cleared slot by slot while the keeper overtook the clearing,
// the first slots survived and the later ones went.
TEST (ParameterHandOffSlots, ADropFallsAtOnePointOfAKeepersSequence)
{
    constexpr std::size_t slots = 4096;
    ParameterHandOffSlots handOff (slots);
    std::atomic<int> round { -1 }, kept { -1 };
    std::atomic<bool> stop { false };
    // Each side starts after a pause of its own, drawn per round, so that
    // the drop falls before, inside and after the sequence, and the keeper
    // sometimes starts behind a drop in progress.
    const auto pause = [] (std::minstd_rand& random) {
        std::atomic<unsigned> spin { (unsigned) (random() % 20000) };
        while (spin.load (std::memory_order_relaxed) > 0)
            spin.fetch_sub (1, std::memory_order_relaxed);
    };
    std::thread keeper ([&] {
        std::minstd_rand random (7);
        for (int r = 0; ! stop.load(); ++r)
        {
            while (round.load() < r && ! stop.load())
                std::this_thread::yield();
            pause (random);
            for (std::size_t i = 0; i < slots; ++i)
                handOff.keepGesture (i, (float) r, false);
            kept.store (r);
        }
    });

    std::minstd_rand random (20261217);
    int splitRounds = 0, brokenRounds = 0;
    constexpr int rounds = 2000;
    for (int r = 0; r < rounds; ++r)
    {
        round.store (r);
        pause (random);
        handOff.dropGestures();
        while (kept.load() < r)
            std::this_thread::yield();
        std::vector<bool> survived (slots, false);
        handOff.takeGestures ([&] (std::size_t i, float value, bool) {
            if (value == (float) r) survived[i] = true;
        });
        // The survivors form a tail: once one survived, every later one did.
        std::size_t first = slots;
        for (std::size_t i = 0; i < slots && first == slots; ++i)
            if (survived[i]) first = i;
        bool tail = true;
        for (std::size_t i = first; i < slots; ++i)
            tail = tail && survived[i];
        if (! tail) ++brokenRounds;
        if (first != 0 && first != slots) ++splitRounds;
    }
    stop = true;
    round.store (1 << 30);
    keeper.join();
    EXPECT_EQ (brokenRounds, 0) << "rounds whose surviving gestures were no tail of the keeper's sequence";
    std::printf ("%d of %d drops fell inside a keeper's sequence\n", splitRounds, rounds);
}

TEST (ParameterHandOffSlots, AGestureKeptBeforeADropIsGoneAndOneAfterItStays)
{
    ParameterHandOffSlots handOff (3);
    handOff.keepGesture (0, 0.25f, true);
    handOff.keepGesture (2, 0.5f, false);
    handOff.dropGestures();
    handOff.keepGesture (2, 0.75f, true);
    std::vector<std::pair<std::size_t, float>> taken;
    handOff.takeGestures ([&] (std::size_t i, float value, bool notify) {
        taken.emplace_back (i, value);
        EXPECT_TRUE (notify);
    });
    EXPECT_EQ (taken, (std::vector<std::pair<std::size_t, float>> { { 2, 0.75f } }));
}

} // namespace
