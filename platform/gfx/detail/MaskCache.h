#pragma once

// Blurred coverage masks of rectangles, kept between draws on each thread.
//
// Views redraw the same soft outline, or the same soft-edged image, every
// frame. A mask filter's mask depends only on what the key holds (the
// rectangle, the matrix, the device area the mask covers, the stroke and the
// sigma), and blurring it was most of such a draw: a hit hands back the
// bytes the blur made last time, so the picture is the same bit for bit.
//
// Per thread, so drawing threads never wait on each other; bounded in
// entries and bytes, the least recently used going first. A
// FullComputationScope (Blur.h) on the thread bypasses it.

#include "platform/gfx/Geometry.h"
#include "platform/gfx/Matrix.h"
#include "platform/gfx/Paint.h"
#include "platform/gfx/Path.h"

#include <cstdint>
#include <vector>

namespace gfx::detail
{

struct MaskKey
{
    Rect rect;
    Matrix matrix;
    IRect area;
    double sigma = 0.0;
    float strokeWidth = 0.0f;
    float strokeMiter = 0.0f;
    Paint::Cap cap = Paint::Cap::butt;
    Paint::Join join = Paint::Join::miter;
    FillType fillType = FillType::winding;
    bool antiAlias = false;
    bool fill = false;
    bool stroke = false;

    bool operator== (const MaskKey&) const = default;
};

struct KeptMask
{
    MaskKey key;
    std::vector<std::uint8_t> bytes;
    int rowBytes = 0;
    std::uint64_t lastUse = 0;
};

class MaskCache
{
public:
    static constexpr std::size_t maxEntries = 8;
    // A mask larger than this is not kept, and the kept ones together stay
    // below it: a few masks of a large editor at display scale 2.
    static constexpr std::size_t maxBytes = std::size_t { 8 } << 20;

    // The calling thread's cache.
    static MaskCache& forThisThread();

    // The kept mask for the key, or null. The pointer lasts until the next
    // keep() on this thread.
    const KeptMask* find (const MaskKey& key);
    // Keeps a copy of the area.height rows of rowBytes bytes at data.
    void keep (const MaskKey& key, const std::uint8_t* data, int rowBytes);

    std::size_t entryCount() const { return entries.size(); }

private:
    std::size_t keptBytes() const;

    std::vector<KeptMask> entries;
    std::uint64_t useClock = 0;
};

} // namespace gfx::detail
