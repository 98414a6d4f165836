/*
 * Reads a window's pixels from the X server and judges by counting colours whether they show the
 * interface or the notice. Both verdicts and the failure text share the same two counts, which
 * rest on one per-channel comparison.
 */
#include "tests/plugin/hosting/ScreenPixels.h"

#include "tests/gui/support/GuiDisplay.h"

#include <algorithm>
#include <cstdlib>

namespace hosting_test
{

std::vector<std::uint32_t> screenPixels (unsigned long window)
{
    ServerGeometry shown;
    return screenPixelsOf (reinterpret_cast<void*> (window), shown);
}

namespace
{

// Compares the three low bytes separately and ignores the top one, so a large change in one
// channel cannot be averaged away.
bool within (std::uint32_t a, std::uint32_t b, int step)
{
    for (const int shift : { 0, 8, 16 })
        if (std::abs ((int) ((a >> shift) & 0xff) - (int) ((b >> shift) & 0xff)) > step) return false;
    return true;
}

} // namespace

bool differs (std::uint32_t a, std::uint32_t b) { return ! within (a, b, 8); }

// JUCE's software renderer fills the notice with exactly its colours; the
// interface has dark greys a few steps away from them.
bool isNoticeColour (std::uint32_t p) { return within (p, 0x202124, 1) || within (p, 0x3c3f44, 1); }

namespace
{

std::ptrdiff_t litPixels (const std::vector<std::uint32_t>& pixels)
{
    // Lit means some channel above 8: 0x080808 counts as dark, 0x090909 as lit.
    return std::count_if (pixels.begin(), pixels.end(), [] (std::uint32_t p) { return differs (p, 0); });
}

std::ptrdiff_t noticePixels (const std::vector<std::uint32_t>& pixels)
{
    return std::count_if (pixels.begin(), pixels.end(), isNoticeColour);
}

} // namespace

bool showsNotice (const std::vector<std::uint32_t>& pixels)
{
    return ! pixels.empty() && noticePixels (pixels) > (std::ptrdiff_t) pixels.size() / 2;
}

bool showsInterface (const std::vector<std::uint32_t>& pixels)
{
    // The notice's own colours count as lit too, so the second limit is what rules it out: of 100
    // pixels, at least 51 must be lit and at most 24 the notice's.
    return ! pixels.empty() && litPixels (pixels) > (std::ptrdiff_t) pixels.size() / 2
           && noticePixels (pixels) < (std::ptrdiff_t) pixels.size() / 4;
}

std::string describePixels (const std::vector<std::uint32_t>& pixels)
{
    return std::to_string (pixels.size()) + " pixels, " + std::to_string (litPixels (pixels)) + " lit, "
           + std::to_string (noticePixels (pixels)) + " in the notice's colours";
}

} // namespace hosting_test
