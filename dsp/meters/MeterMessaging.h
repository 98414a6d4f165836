#pragma once

#include "dsp/buffers/MRVAudioBuffer.h"
#include "dsp/meters/AtomicFIFODataStore.h"
#include "dsp/meters/MeterData.h"
#include "dsp/meters/MeterKey.h"
#include "dsp/meters/SharedMeterTypes.h"

#include <atomic>
#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

// The meter registry of one DSP: carries meter elements from the audio
// thread (the producer, the product DSP inside process) to the editor's
// render thread (the consumer).
//
// Consumer protocol, all on the render thread:
//
//   registry->unsubscribeAll();
//   registry->subscribe<SharedMeterTypes::DataPoint<float>> (0, [] (const MeterData& d) {
//       auto& point = static_cast<const SharedMeterTypes::DataPoint<float>&> (d); ... });
//   registry->resume();
//   ... once per rendered frame: registry->deliverToSubscribers();
//
// Each subscription gives its key a fresh ring of fifoCapacity positions of
// preallocated elements. The producer's push takes no lock and allocates
// nothing; it drops the element while the registry is paused, while nobody
// subscribed to its key, and when the key's ring is full (then the next
// delivery pass hands over only the newest element per ring, unless every
// element dropped only repeated the one queued before it).
//
// Replacing a ring is safe while the producer is running: a subscription
// first switches its key off, then waits until every push that may still
// have seen the key switched on has left, and only then destroys the old
// ring. The wait is on the render thread and lasts at most one push; the
// audio thread never waits. A subscription outside the registry's keys is
// rejected, so the key map never changes shape under the producer.
//
// Only deliverToSubscribers() and the destructor take the mutex: the
// subscription calls run on the same thread as the delivery pass.
class MeterMessaging
{
public:
    using Callback = std::function<void (const MeterData&)>;

    static constexpr unsigned fifoCapacity = 46;

    explicit MeterMessaging (unsigned meterIdCount);
    ~MeterMessaging();

    MeterMessaging (const MeterMessaging&) = delete;
    MeterMessaging& operator= (const MeterMessaging&) = delete;

    // Consumer thread. Each adds a callback to the key (id, sub-index) and
    // replaces the key's ring by a new, empty one. They return false and
    // change nothing for an id at or above the meter id count or a
    // sub-index at or above MeterKey::numSubIndices.
    //
    // What asks for a frame (hasUndelivered): by default any element that
    // differs from the one before it. `steps` are the least changes the
    // subscriber's view can show (half a step of its readout's rounding, a
    // fraction of a pixel): with them an element asks only once one of its
    // values has moved that far from the element that last asked (for a
    // block of audio, its channels' peak or mean square by steps[0] dB).
    // With `shown`, elements ask only while it holds: a view that is not on
    // screen has nothing to redraw. Either way the elements still queue and
    // reach the views with the next frame.
    struct FrameRule
    {
        std::vector<float> steps {};
        std::shared_ptr<const std::atomic<bool>> shown {};
    };

    template <typename T>
    requires std::same_as<T, SharedMeterTypes::DataPoint<float>>
    bool subscribe (unsigned id, Callback callback, FrameRule rule = {})
    {
        return subscribeWith<T> ({ id, 0 }, std::move (callback), std::move (rule));
    }

    // Elements hold length floats; steps[i] is value i's step (values past
    // the steps have none; an infinite step never asks).
    template <typename T>
    requires std::same_as<T, SharedMeterTypes::DataArray<float>>
    bool subscribe (unsigned id, unsigned subIndex, Callback callback, const unsigned& length, FrameRule rule = {})
    {
        return subscribeWith<T> ({ id, subIndex }, std::move (callback), std::move (rule), length);
    }

    // Elements hold a zeroed buffer of channels x frames.
    template <typename T>
    requires std::same_as<T, SharedMeterTypes::MRVAudioBufferMeter<float>> || std::same_as<
        T, SharedMeterTypes::MRVAudioBufferMeter<double>>
    bool subscribe (unsigned id, Callback callback, const unsigned& channels, const unsigned& frames,
                    FrameRule rule = {})
    {
        return subscribeWith<T> ({ id, 0 }, std::move (callback), std::move (rule), channels, frames);
    }

    // Consumer thread: the next element of every key that differs from the
    // one before it asks for a frame, whatever the steps: for views that
    // dropped what they showed (a meter reset) and wait for readings.
    void forgetShownValues();

    // Consumer thread: switches every key off, drops every callback and
    // pauses the producers. The rings and their contents stay.
    void unsubscribeAll();

    // Consumer thread: lets the producers push again, after the subscriptions.
    void resume();

    // Consumer thread, once per rendered frame: hands every queued element
    // of a subscribed key to that key's callbacks, oldest first. Elements
    // pushed during the pass wait for the next one. After an overflow only
    // the element that is last in its ring when the pass reaches it is
    // handed over; the others are discarded. Callbacks run under the mutex.
    void deliverToSubscribers();

    // Producer thread (the audio thread). A push to a key whose ring holds
    // another element type is dropped like one to a key without a ring.
    void push (unsigned id, unsigned subIndex, float value);
    // Keeps the first min(count, element capacity) values.
    void push (unsigned id, unsigned subIndex, const float* values, unsigned count);
    // Copies n frames of block (at most the element's frames) into a float or
    // double buffer element, whichever the key was subscribed with.
    void push (unsigned id, unsigned subIndex, const MRVAudioBuffer<float>& block, unsigned n);
    void push (unsigned id, unsigned subIndex, const MRVAudioBuffer<double>& block, unsigned n);

    unsigned getMeterIdCount() const { return mMeterIdCount; }
    bool isPaused() const { return mPaused.load(); }
    bool isSubscribed() const { return mSubscribed.load(); }
    bool hasOverflowed() const { return mOverflow.load(); }
    // Any thread: whether an element that differs from the one pushed
    // before it on its key (or one dropped by a full ring) came since the
    // last delivery pass began (a snapshot; the editor asks for a frame while
    // this holds). Repeats of the same element, such as the meters' blocks
    // while the input is silent, still queue but ask for nothing: a view
    // still moving towards them asks for its own frames.
    bool hasUndelivered() const
    {
        return mChanges.load (std::memory_order_acquire) != mChangesDelivered.load (std::memory_order_acquire);
    }

private:
    struct ActivityFlags
    {
        explicit ActivityFlags (unsigned n) : flags (std::make_unique<std::atomic<bool>[]> (n)), count (n) {}
        std::unique_ptr<std::atomic<bool>[]> flags;
        unsigned count;
    };

    bool isValidKey (MeterKey key) const { return key.id < mMeterIdCount && key.subIndex < MeterKey::numSubIndices; }
    std::atomic<bool>& activityOf (MeterKey key) { return mActivity[key.id].flags[key.subIndex]; }

    template <typename T, typename... Args>
    bool subscribeWith (MeterKey key, Callback callback, FrameRule rule, const Args&... elementArgs);

    // The steps with any that are not positive dropped to none (exact
    // comparison); empty when none is left.
    static std::vector<float> stepsOf (std::vector<float> steps);

    // Replaces the ring of a valid key, out of the producer's reach.
    void installStore (MeterKey key, std::unique_ptr<DataStore> store);

    // The ring of the key when the producer may write it now, else null. A
    // non-null result must be followed by leavePush().
    DataStore* enterPush (MeterKey key);
    void leavePush() { mPushesLeft.fetch_add (1, std::memory_order_release); }

    template <typename T, typename Fill>
    bool pushInto (DataStore* store, Fill&& fill);

    template <typename U>
    void pushBlock (MeterKey key, const MRVAudioBuffer<U>& block, unsigned n);

    std::unordered_map<MeterKey, std::unique_ptr<DataStore>> mStores;
    std::unordered_multimap<MeterKey, Callback> mSubscribers;
    std::vector<ActivityFlags> mActivity;
    unsigned mFifoCapacity = fifoCapacity;
    unsigned mMeterIdCount;
    std::atomic<bool> mOverflow { false };
    std::atomic<bool> mSubscribed { false };
    std::atomic<bool> mPaused { true };
    std::mutex mMutex;

    // Pushes that started and that finished. A single producer pushes one
    // element at a time, so once mPushesLeft reaches a count of mPushesEntered
    // read after a key was switched off, no push that saw it on is running.
    std::atomic<std::uint64_t> mPushesEntered { 0 };
    std::atomic<std::uint64_t> mPushesLeft { 0 };
    // Pushes that changed what their key carries (or were dropped), and
    // their count as the latest delivery pass began.
    std::atomic<std::uint64_t> mChanges { 0 };
    std::atomic<std::uint64_t> mChangesDelivered { 0 };
};

template <typename T, typename... Args>
bool MeterMessaging::subscribeWith (MeterKey key, Callback callback, FrameRule rule, const Args&... elementArgs)
{
    if (! isValidKey (key)) return false;

    auto store = std::make_unique<AtomicFIFODataStore<T>> (mFifoCapacity, elementArgs...);
    store->setFrameRule (stepsOf (std::move (rule.steps)), std::move (rule.shown));
    mSubscribers.emplace (key, std::move (callback));
    installStore (key, std::move (store));
    mSubscribed.store (true);
    return true;
}
