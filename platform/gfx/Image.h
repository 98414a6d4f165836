#pragma once

// Pixel containers.
//
// Pixmap: a view of someone's pixels (no ownership).
// Bitmap: owned, writable pixels in any ImageInfo format; the way to build a
//         picture pixel by pixel.
// Image:  immutable pixels in the layer's native format (see ImageInfo.h),
//         shared by std::shared_ptr<const Image>; what the canvas draws.

#include "platform/gfx/Color.h"
#include "platform/gfx/Geometry.h"
#include "platform/gfx/ImageInfo.h"

#include <cstdint>
#include <memory>
#include <vector>

struct _cairo_surface;

namespace gfx
{

struct Pixmap
{
    ImageInfo info;
    void* addr = nullptr;
    std::size_t rowBytes = 0;

    bool isValid() const { return addr != nullptr && ! info.isEmpty() && rowBytes >= info.minRowBytes(); }
    std::uint8_t* row (int y) const
    {
        return static_cast<std::uint8_t*> (addr) + rowBytes * static_cast<std::size_t> (y);
    }
    std::uint32_t* addr32 (int x, int y) const { return reinterpret_cast<std::uint32_t*> (row (y)) + x; }
    // The pixel as the native premultiplied word 0xAARRGGBB, whatever the
    // colour type (unpremultiplied pixmaps are premultiplied on the way).
    std::uint32_t nativePixel (int x, int y) const;
};

class Image
{
public:
    ~Image();
    Image (const Image&) = delete;
    Image& operator= (const Image&) = delete;

    // A copy of the pixels, converted to the native format (alpha8 becomes
    // black with that alpha). Null for an invalid pixmap or when memory runs
    // out.
    static std::shared_ptr<const Image> makeCopy (const Pixmap& pixels);

    int width() const { return w; }
    int height() const { return h; }
    ImageInfo info() const { return ImageInfo::makeNative (w, h); }
    Rect bounds() const { return Rect::fromWH (static_cast<float> (w), static_cast<float> (h)); }

    // The native premultiplied word at (x, y); 0 outside the image.
    std::uint32_t pixel (int x, int y) const;
    // Copies a rectangle starting at (srcX, srcY) into dst, converting to
    // dst's format; false when the rectangle is not inside the image or the
    // format is unknown.
    bool readPixels (const Pixmap& dst, int srcX, int srcY) const;

    // The Cairo surface holding the pixels (for the renderer).
    _cairo_surface* cairoSurface() const { return surface; }

private:
    Image (_cairo_surface* s, int width, int height) : surface (s), w (width), h (height) {}
    _cairo_surface* surface;
    int w, h;
};

class Bitmap
{
public:
    Bitmap() = default;

    // Allocates zeroed pixels with rows of info.minRowBytes(). False (and
    // an empty bitmap) for an empty or unknown format.
    bool allocPixels (const ImageInfo& info);
    void reset();

    const ImageInfo& info() const { return imageInfo; }
    int width() const { return imageInfo.width; }
    int height() const { return imageInfo.height; }
    std::size_t rowBytes() const { return imageInfo.minRowBytes(); }
    void* pixels() { return storage.empty() ? nullptr : storage.data(); }
    const void* pixels() const { return storage.empty() ? nullptr : storage.data(); }
    Pixmap pixmap() { return { imageInfo, pixels(), rowBytes() }; }
    Pixmap pixmap() const { return { imageInfo, const_cast<void*> (pixels()), rowBytes() }; }
    // 32-bit formats only.
    std::uint32_t* addr32 (int x, int y) { return pixmap().addr32 (x, y); }

    // Fills every pixel with the colour (converted to the bitmap's format).
    void eraseColor (Color c);

    // An immutable copy in the native format.
    std::shared_ptr<const Image> asImage() const { return Image::makeCopy (pixmap()); }

private:
    ImageInfo imageInfo;
    std::vector<std::uint8_t> storage;
};

// Converts between pixel formats (same size). False when a format is
// unknown or a pixmap is invalid.
bool convertPixels (const Pixmap& src, const Pixmap& dst);

} // namespace gfx
