#include "dsp/meters/MeterMessaging.h"

#include <thread>

using namespace SharedMeterTypes;

MeterMessaging::MeterMessaging (unsigned meterIdCount) : mMeterIdCount (meterIdCount)
{
    // Every key the registry will ever hold gets its entry now, so the map
    // never rehashes or gains nodes while the producer looks keys up.
    mStores.max_load_factor (1.0f);
    mStores.reserve ((std::size_t) meterIdCount * MeterKey::numSubIndices);
    mSubscribers.max_load_factor (1.0f);

    mActivity.reserve (meterIdCount);
    for (unsigned id = 0; id < meterIdCount; ++id)
    {
        mActivity.emplace_back (MeterKey::numSubIndices);
        for (unsigned sub = 0; sub < MeterKey::numSubIndices; ++sub)
            mStores.emplace (MeterKey { id, sub }, nullptr);
    }
}

MeterMessaging::~MeterMessaging()
{
    {
        const std::lock_guard lock (mMutex);
        mSubscribed.store (false);
        mPaused.store (true);
    }
    for (auto& a : mActivity)
        for (unsigned i = 0; i < a.count; ++i)
            a.flags[i].store (false);
}

void MeterMessaging::installStore (MeterKey key, std::unique_ptr<DataStore> store)
{
    auto& active = activityOf (key);
    auto& slot = mStores.find (key)->second;

    // Switch the key off, then wait out every push that may have seen it on:
    // after the exchange, a push that entered later reads the key off and
    // keeps away from the ring (sequentially consistent order of the
    // exchange and the producer's entry count), and the ones counted before
    // finish within one element copy.
    active.exchange (false);
    const auto entered = mPushesEntered.load();
    while (mPushesLeft.load (std::memory_order_acquire) < entered)
        std::this_thread::yield();

    slot = std::move (store);
    active.store (true);
}

DataStore* MeterMessaging::enterPush (MeterKey key)
{
    if (! isValidKey (key) || mPaused.load (std::memory_order_relaxed)) return nullptr;

    mPushesEntered.fetch_add (1);
    if (mPaused.load() || ! activityOf (key).load())
    {
        leavePush();
        return nullptr;
    }
    // find() reads only the node chain, which never changes; the ring
    // pointer is read after the key was seen on.
    auto* store = mStores.find (key)->second.get();
    if (store == nullptr) leavePush();
    return store;
}

template <typename T, typename Fill>
bool MeterMessaging::pushInto (DataStore* store, Fill&& fill)
{
    auto* ring = dynamic_cast<AtomicFIFODataStore<T>*> (store);
    if (ring == nullptr) return false;
    switch (ring->push (std::forward<Fill> (fill)))
    {
        case AtomicFIFODataStore<T>::Pushed::full:
            // A new element is lost: what is queued lags behind it.
            mOverflow.store (true, std::memory_order_relaxed);
            mChanges.fetch_add (1, std::memory_order_release);
            break;
        case AtomicFIFODataStore<T>::Pushed::changed: mChanges.fetch_add (1, std::memory_order_release); break;
        case AtomicFIFODataStore<T>::Pushed::repeated:
        case AtomicFIFODataStore<T>::Pushed::quiet: break;
    }
    return true;
}

void MeterMessaging::push (unsigned id, unsigned subIndex, float value)
{
    if (auto* store = enterPush ({ id, subIndex }))
    {
        pushInto<DataPoint<float>> (store, [value] (DataPoint<float>& e) { e.value = value; });
        leavePush();
    }
}

void MeterMessaging::push (unsigned id, unsigned subIndex, const float* values, unsigned count)
{
    if (auto* store = enterPush ({ id, subIndex }))
    {
        pushInto<DataArray<float>> (store, [=] (DataArray<float>& e) { e.assign (values, count); });
        leavePush();
    }
}

template <typename U>
void MeterMessaging::pushBlock (MeterKey key, const MRVAudioBuffer<U>& block, unsigned n)
{
    if (auto* store = enterPush (key))
    {
        const auto copy = [&block, n] (auto& element) { element.assign (block, n); };
        pushInto<MRVAudioBufferMeter<float>> (store, copy) || pushInto<MRVAudioBufferMeter<double>> (store, copy);
        leavePush();
    }
}

void MeterMessaging::push (unsigned id, unsigned subIndex, const MRVAudioBuffer<float>& block, unsigned n)
{
    pushBlock ({ id, subIndex }, block, n);
}

void MeterMessaging::push (unsigned id, unsigned subIndex, const MRVAudioBuffer<double>& block, unsigned n)
{
    pushBlock ({ id, subIndex }, block, n);
}

void MeterMessaging::unsubscribeAll()
{
    for (auto& a : mActivity)
        for (unsigned i = 0; i < a.count; ++i)
            a.flags[i].store (false);
    mSubscribers.clear();
    mSubscribed.store (false);
    mPaused.store (true);
}

void MeterMessaging::resume() { mPaused.store (false); }

void MeterMessaging::forgetShownValues()
{
    for (auto& entry : mStores)
        if (entry.second != nullptr) entry.second->forgetShown();
}

std::vector<float> MeterMessaging::stepsOf (std::vector<float> steps)
{
    // A step of 0 (or NaN) asks at any change, as no step does: it compares
    // exactly. So does a vector of nothing else.
    bool any = false;
    for (auto& step : steps)
    {
        if (! (step > 0.0f)) step = 0.0f;
        any = any || step > 0.0f;
    }
    if (! any) steps.clear();
    return steps;
}

void MeterMessaging::deliverToSubscribers()
{
    const std::lock_guard lock (mMutex);
    mChangesDelivered.store (mChanges.load (std::memory_order_acquire), std::memory_order_release);
    if (! mSubscribed.load()) return;

    const bool overflowed = mOverflow.load();
    for (auto& [key, store] : mStores)
    {
        if (mSubscribers.empty() || store == nullptr) continue;
        const auto callbacks = mSubscribers.equal_range (key);
        if (callbacks.first == callbacks.second) continue;

        for (unsigned k = store->size(); k > 0 && ! store->isEmpty(); --k)
        {
            if (! overflowed || store->size() == 1)
                for (auto it = callbacks.first; it != callbacks.second; ++it)
                    it->second (store->front());
            store->pop();
        }
    }
    if (overflowed) mOverflow.store (false);
}
