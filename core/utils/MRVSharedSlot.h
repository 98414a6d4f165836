#pragma once

// A shared (or weak) pointer that one side replaces while any thread takes
// copies of it, without a lock on the reading side.
//
// Copying a std::shared_ptr object while another thread assigns to it is a
// data race: the reader may copy a control-block pointer whose count the
// writer is just releasing, and then use a freed object. The usual remedy,
// std::atomic<std::shared_ptr>, guards the pointer with a spin lock, which
// an audio thread may then spin on. Here the pointer lives in one of two
// places instead; an atomic index names the current one, and a count of
// readers per place tells the writer when nobody copies from a place any
// more. Readers never wait (they start over only when the index flips under
// them) and allocate nothing. Only the writing side ever waits, and only for
// readers that are in the middle of one copy.
//
// Writing happens in three steps, which may run on different threads as long
// as each step happens after the previous one (handed over through a queue,
// a mutex or an atomic flag), and one change at a time:
//   stage()      stores the next pointer in the spare place, once no reader
//                copies from there (may wait briefly);
//   flip()       makes it current: one atomic store, no wait, no
//                allocation, nothing released, so an audio thread may do it;
//   takeSpare()  once no reader copies the previous pointer any more, moves
//                it out to the caller, who decides where it is released
//                (may wait briefly).
// exchange() does all three on one thread.
//
// releaseWhenSole() completes the picture for objects that must be destroyed
// on a particular thread: it drops a reference only once it is the last one.

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <utility>

template <typename Pointer>
class MRVSharedSlot
{
public:
    MRVSharedSlot() = default;

    MRVSharedSlot (const MRVSharedSlot&) = delete;
    MRVSharedSlot& operator= (const MRVSharedSlot&) = delete;

    // Any thread: a copy of the current pointer. No lock, no wait, no
    // allocation.
    Pointer read() const noexcept
    {
        for (;;)
        {
            const int i = mCurrent.load();
            mReaders[i].fetch_add (1);
            // The writer waits for this place's readers only after it stopped
            // naming it current; a reader that still finds it current may
            // therefore copy from it safely.
            if (mCurrent.load() == i)
            {
                Pointer copy = mPlaces[i];
                mReaders[i].fetch_sub (1);
                return copy;
            }
            mReaders[i].fetch_sub (1);
        }
    }

    // Writing side, step 1: the next pointer goes to the spare place. What
    // the spare place held is released here.
    void stage (Pointer next)
    {
        const int spare = 1 - mCurrent.load();
        waitForReaders (spare);
        mPlaces[spare] = std::move (next);
    }

    // Writing side, step 2: the staged pointer becomes current.
    void flip() noexcept { mCurrent.store (1 - mCurrent.load()); }

    // Writing side, step 3: the pointer that was current before the flip,
    // moved out of the slot once no reader copies it.
    Pointer takeSpare()
    {
        const int spare = 1 - mCurrent.load();
        waitForReaders (spare);
        return std::exchange (mPlaces[spare], Pointer {});
    }

    // All three steps on the calling thread; returns the replaced pointer.
    Pointer exchange (Pointer next)
    {
        stage (std::move (next));
        flip();
        return takeSpare();
    }

private:
    void waitForReaders (int place) const noexcept
    {
        // A reader holds a place for the length of one pointer copy.
        while (mReaders[place].load() != 0)
            std::this_thread::yield();
    }

    Pointer mPlaces[2] {};
    std::atomic<int> mCurrent { 0 };
    mutable std::atomic<int> mReaders[2] { 0, 0 };
};

// Drops owner's reference once it is the only one left, so that the object
// is destroyed here, on the calling thread, and never on whichever other
// thread happens to let go of its copy last. Waits while other references
// exist; use it only for objects that nobody can newly reach any more
// (taken out of every MRVSharedSlot), whose remaining holders let go soon.
template <typename T>
void releaseWhenSole (std::shared_ptr<T>& owner)
{
    using namespace std::chrono_literals;
    // use_count() is exact here: no new reference can appear, so once it
    // reads 1 it stays 1.
    while (owner != nullptr && owner.use_count() > 1)
        std::this_thread::sleep_for (100us);
    owner.reset();
}
