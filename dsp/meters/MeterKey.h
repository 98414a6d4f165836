#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

// Addresses one meter stream of a DSP: the product's meter id and a
// sub-index (below MeterKey::numSubIndices) for meters that come in several
// parts.
struct MeterKey
{
    static constexpr unsigned numSubIndices = 20;

    std::uint32_t id = 0;
    std::uint32_t subIndex = 0;

    friend bool operator== (const MeterKey&, const MeterKey&) = default;
};

template <>
struct std::hash<MeterKey>
{
    // Both fields combined by exclusive or, taken as a signed 32-bit value and
    // widened: keys are few and small, so this spreads them well enough.
    std::size_t operator() (const MeterKey& key) const noexcept
    {
        return (std::size_t) (std::int64_t) (std::int32_t) (key.id ^ key.subIndex);
    }
};
