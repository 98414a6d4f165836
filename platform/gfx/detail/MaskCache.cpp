/*
 * Keeps a small per-thread list of masks, searched linearly by key. find() and keep() both stamp
 * the entry they touch from one rising counter, and keep() evicts the entry with the lowest stamp
 * when space runs short.
 */
#include "platform/gfx/detail/MaskCache.h"

#include "platform/gfx/detail/Blur.h"

#include <algorithm>

namespace gfx::detail
{

MaskCache& MaskCache::forThisThread()
{
    thread_local MaskCache cache;
    return cache;
}

const KeptMask* MaskCache::find (const MaskKey& key)
{
    if (FullComputationScope::active()) return nullptr;
    for (auto& e : entries)
        if (e.key == key)
        {
            e.lastUse = ++useClock;
            return &e;
        }
    return nullptr;
}

std::size_t MaskCache::keptBytes() const
{
    std::size_t n = 0;
    for (const auto& e : entries)
        n += e.bytes.size();
    return n;
}

void MaskCache::keep (const MaskKey& key, const std::uint8_t* data, int rowBytes)
{
    if (FullComputationScope::active() || data == nullptr || rowBytes <= 0 || key.area.isEmpty()) return;
    const std::size_t size = static_cast<std::size_t> (rowBytes) * static_cast<std::size_t> (key.area.height);
    if (size > maxBytes) return;

    // The slot: the entry with this key, else a new one once the least
    // recently used have made room.
    auto it = std::find_if (entries.begin(), entries.end(), [&key] (const KeptMask& e) { return e.key == key; });
    if (it == entries.end())
    {
        // Ends at the latest with an empty list, since size alone is already known to fit. With
        // eight entries kept, a ninth key evicts at least one, and more if the bytes still exceed
        // the limit.
        while (! entries.empty() && (entries.size() >= maxEntries || keptBytes() + size > maxBytes))
            entries.erase (std::min_element (entries.begin(), entries.end(), [] (const KeptMask& a, const KeptMask& b) {
                return a.lastUse < b.lastUse;
            }));
        entries.emplace_back();
        it = entries.end() - 1;
    }
    // A known key is overwritten in place, so keys stay unique.
    it->key = key;
    it->bytes.assign (data, data + size);
    it->rowBytes = rowBytes;
    it->lastUse = ++useClock;
}

} // namespace gfx::detail
