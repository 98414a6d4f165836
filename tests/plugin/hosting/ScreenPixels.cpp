#include "tests/plugin/hosting/ScreenPixels.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdlib>

namespace hosting_test
{

std::vector<std::uint32_t> screenPixels (unsigned long window)
{
    std::vector<std::uint32_t> pixels;
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr) return pixels;
    const ::Window root = DefaultRootWindow (display);
    XWindowAttributes attributes {};
    XWindowAttributes screen {};
    int x = 0, y = 0;
    ::Window child = 0;
    if (XGetWindowAttributes (display, window, &attributes) != 0 && XGetWindowAttributes (display, root, &screen) != 0
        && XTranslateCoordinates (display, window, root, 0, 0, &x, &y, &child) != 0)
    {
        // XGetImage of an area off the screen is an error.
        const int left = std::max (x, 0), top = std::max (y, 0);
        const int right = std::min (x + attributes.width, screen.width);
        const int bottom = std::min (y + attributes.height, screen.height);
        if (right > left && bottom > top)
            if (XImage* image = XGetImage (display, root, left, top, (unsigned) (right - left),
                                           (unsigned) (bottom - top), AllPlanes, ZPixmap))
            {
                pixels.reserve ((std::size_t) (right - left) * (std::size_t) (bottom - top));
                for (int row = 0; row < bottom - top; ++row)
                    for (int column = 0; column < right - left; ++column)
                        pixels.push_back ((std::uint32_t) XGetPixel (image, column, row) & 0xffffffu);
                XDestroyImage (image);
            }
    }
    XCloseDisplay (display);
    return pixels;
}

namespace
{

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
    return ! pixels.empty() && litPixels (pixels) > (std::ptrdiff_t) pixels.size() / 2
           && noticePixels (pixels) < (std::ptrdiff_t) pixels.size() / 4;
}

std::string describePixels (const std::vector<std::uint32_t>& pixels)
{
    return std::to_string (pixels.size()) + " pixels, " + std::to_string (litPixels (pixels)) + " lit, "
           + std::to_string (noticePixels (pixels)) + " in the notice's colours";
}

} // namespace hosting_test
