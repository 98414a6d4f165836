/*
 * Keeps the distinct ids sorted and each colour at its id's position, so a binary search over the
 * ids, which never change, leads to the one atomic to read or write.
 */
#include "gui/framework/QWKColorPalette.h"

#include <algorithm>

namespace juce
{

QWKColorPalette::QWKColorPalette (const std::vector<std::pair<std::int32_t, std::uint32_t>>& pairs)
{
    for (const auto& p : pairs)
        ids.push_back (p.first);
    std::sort (ids.begin(), ids.end());
    // Needs the sort above, since it drops only adjacent repeats: pairs with ids 5, 2, 5 leave 2,
    // 5 and two colour slots.
    ids.erase (std::unique (ids.begin(), ids.end()), ids.end());
    colours = std::make_unique<std::atomic<std::uint32_t>[]> (ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i)
        colours[i].store (0, std::memory_order_relaxed);
    // Goes in the order given, so the last 5 overwrites the first; indexOf finds every id here.
    for (const auto& p : pairs)
        colours[static_cast<std::size_t> (indexOf (p.first))].store (p.second, std::memory_order_relaxed);
}

int QWKColorPalette::indexOf (std::int32_t id) const
{
    const auto it = std::lower_bound (ids.begin(), ids.end(), id);
    return it != ids.end() && *it == id ? static_cast<int> (it - ids.begin()) : -1;
}

std::vector<std::pair<std::int32_t, std::uint32_t>> QWKColorPalette::entries() const
{
    std::vector<std::pair<std::int32_t, std::uint32_t>> result;
    result.reserve (ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i)
        result.emplace_back (ids[i], colours[i].load());
    return result;
}

bool QWKColorPalette::lookup (std::int32_t id, std::uint32_t& colour) const
{
    const int i = indexOf (id);
    if (i < 0) return false;
    colour = colours[static_cast<std::size_t> (i)].load();
    return true;
}

std::uint32_t QWKColorPalette::getColour (std::int32_t id) const
{
    std::uint32_t c = 0;
    // An id stored as 0 and an absent one look the same here; lookup tells them apart.
    return lookup (id, c) ? c : 0;
}

bool QWKColorPalette::setColour (std::int32_t id, std::uint32_t colour)
{
    const int i = indexOf (id);
    if (i < 0) return false;
    colours[static_cast<std::size_t> (i)].store (colour);
    return true;
}

} // namespace juce
