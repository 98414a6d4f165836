#pragma once

// Colours by id, readable without a lock from the render thread while the
// message thread changes them.
//
// A palette never changes size: its ids are fixed at construction and each
// colour is an atomic 32-bit ARGB value, so a reader sees every colour
// whole, old or new. Adding an id means building a new palette and
// publishing it (see QWKSkiaComponent::Scaffold::setColour); readers that
// still hold the old one keep a valid snapshot.
//
// Ids are plain ints: the framework's own (QWKPaletteColourId), JUCE's
// colour ids, and small integers that widgets use as private slots. An
// absent id has no colour; look-ups report 0.

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

enum QWKPaletteColourId : std::int32_t
{
    accentColourId = 0x3000001,
    accentDarkColourId = 0x3000002,
    overlayTextColourId = 0x3000003,
    overlaySecondaryTextColourId = 0x3000004,
    textColourId = 0x3000005,
    backgroundColourId = 0x3000006,
    highlightColourId = 0x3000007,
    panelColourId = 0x3000008,
    listBackgroundColourId = 0x3000009,
    toggleThumbColourId = 0x300000A,
    sliderFillColourId = 0x300000B
};

namespace juce
{

class QWKColorPalette
{
public:
    // A later pair with the same id wins.
    explicit QWKColorPalette (const std::vector<std::pair<std::int32_t, std::uint32_t>>& pairs);
    QWKColorPalette (const QWKColorPalette&) = delete;
    QWKColorPalette& operator= (const QWKColorPalette&) = delete;

    // The (id, ARGB) pairs in id order.
    std::vector<std::pair<std::int32_t, std::uint32_t>> entries() const;
    std::size_t size() const { return ids.size(); }

    bool contains (std::int32_t id) const { return indexOf (id) >= 0; }
    // Lock-free: a binary search and one atomic load.
    bool lookup (std::int32_t id, std::uint32_t& colour) const;
    std::uint32_t getColour (std::int32_t id) const;
    // Changes a colour in place; false when the id is absent.
    bool setColour (std::int32_t id, std::uint32_t colour);

private:
    int indexOf (std::int32_t id) const;

    std::vector<std::int32_t> ids; // ascending
    std::unique_ptr<std::atomic<std::uint32_t>[]> colours;
};

} // namespace juce
