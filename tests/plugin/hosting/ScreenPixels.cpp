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

bool differs (std::uint32_t a, std::uint32_t b)
{
    for (const int shift : { 0, 8, 16 })
        if (std::abs ((int) ((a >> shift) & 0xff) - (int) ((b >> shift) & 0xff)) > 8) return true;
    return false;
}

bool isNoticeColour (std::uint32_t p) { return ! differs (p, 0x202124) || ! differs (p, 0x3c3f44); }

bool showsNotice (const std::vector<std::uint32_t>& pixels)
{
    const auto notice = std::count_if (pixels.begin(), pixels.end(), isNoticeColour);
    return ! pixels.empty() && notice > (std::ptrdiff_t) pixels.size() / 2;
}

bool showsInterface (const std::vector<std::uint32_t>& pixels)
{
    const auto lit = std::count_if (pixels.begin(), pixels.end(), [] (std::uint32_t p) { return differs (p, 0); });
    const auto notice = std::count_if (pixels.begin(), pixels.end(), isNoticeColour);
    return ! pixels.empty() && lit > (std::ptrdiff_t) pixels.size() / 2
           && notice < (std::ptrdiff_t) pixels.size() / 4;
}

} // namespace hosting_test
