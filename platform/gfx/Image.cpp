/*
 * Moves pixels between memory layouts and keeps them either in a cairo surface (Image) or in plain
 * bytes (Bitmap). Conversions go through one common form, a 32-bit premultiplied word with alpha
 * in the top byte: one helper reads any known layout into it, the other writes it out.
 * Image::makeCopy and Image::readPixels describe the cairo memory as a Pixmap and hand the work to
 * convertPixels, so both directions share the same rules. The two helpers check no bounds; their
 * callers do that first.
 */
#include "platform/gfx/Image.h"

#include <cairo.h>

#include <cstring>

namespace gfx
{

namespace
{

std::uint32_t readNative (const Pixmap& p, int x, int y)
{
    const std::uint8_t* px =
        p.row (y) + static_cast<std::size_t> (x) * static_cast<std::size_t> (p.info.bytesPerPixel());
    std::uint32_t word = 0;
    switch (p.info.colorType)
    {
        case ColorType::bgra8888: word = colorARGB (px[3], px[2], px[1], px[0]); break;
        case ColorType::rgba8888: word = colorARGB (px[3], px[0], px[1], px[2]); break;
        // Coverage becomes a word with zero colour, so 0x80 reads as 0x80000000. That is already
        // premultiplied, hence the return before the alpha step below.
        case ColorType::alpha8: return static_cast<std::uint32_t> (px[0]) << 24;
        case ColorType::unknown: return 0;
    }
    return p.info.alphaType == AlphaType::unpremultiplied ? premultiply (word) : word;
}

void writeNative (const Pixmap& p, int x, int y, std::uint32_t word)
{
    std::uint8_t* px = p.row (y) + static_cast<std::size_t> (x) * static_cast<std::size_t> (p.info.bytesPerPixel());
    // Alpha itself is the same in both forms, so an alpha8 target skips the division.
    if (p.info.alphaType == AlphaType::unpremultiplied && p.info.colorType != ColorType::alpha8)
        word = unpremultiply (word);
    switch (p.info.colorType)
    {
        case ColorType::bgra8888:
            px[0] = static_cast<std::uint8_t> (colorB (word)), px[1] = static_cast<std::uint8_t> (colorG (word));
            px[2] = static_cast<std::uint8_t> (colorR (word)), px[3] = static_cast<std::uint8_t> (colorA (word));
            break;
        case ColorType::rgba8888:
            px[0] = static_cast<std::uint8_t> (colorR (word)), px[1] = static_cast<std::uint8_t> (colorG (word));
            px[2] = static_cast<std::uint8_t> (colorB (word)), px[3] = static_cast<std::uint8_t> (colorA (word));
            break;
        case ColorType::alpha8: px[0] = static_cast<std::uint8_t> (colorA (word)); break;
        case ColorType::unknown: break;
    }
}

} // namespace

std::uint32_t Pixmap::nativePixel (int x, int y) const
{
    // Outside the pixmap the answer is 0, which a caller cannot tell from a transparent pixel.
    if (! isValid() || x < 0 || y < 0 || x >= info.width || y >= info.height) return 0;
    return readNative (*this, x, y);
}

bool convertPixels (const Pixmap& src, const Pixmap& dst)
{
    if (! src.isValid() || ! dst.isValid() || src.info.width != dst.info.width || src.info.height != dst.info.height)
        return false;
    if (src.info.colorType == ColorType::unknown || dst.info.colorType == ColorType::unknown) return false;

    // With equal formats rows are copied whole. Going row by row lets the two strides differ and
    // leaves any padding after minRowBytes() untouched.
    if (src.info == dst.info)
    {
        for (int y = 0; y < src.info.height; ++y)
            std::memmove (dst.row (y), src.row (y), src.info.minRowBytes());
        return true;
    }
    for (int y = 0; y < src.info.height; ++y)
        for (int x = 0; x < src.info.width; ++x)
            writeNative (dst, x, y, readNative (src, x, y));
    return true;
}

Image::~Image() { cairo_surface_destroy (surface); }

std::shared_ptr<const Image> Image::makeCopy (const Pixmap& pixels)
{
    if (! pixels.isValid() || pixels.info.colorType == ColorType::unknown) return nullptr;
    const int w = pixels.info.width, h = pixels.info.height;
    cairo_surface_t* s = cairo_image_surface_create (CAIRO_FORMAT_ARGB32, w, h);
    // cairo reports failure through the status, not a null pointer, and the error surface may be
    // passed to destroy like any other.
    if (cairo_surface_status (s) != CAIRO_STATUS_SUCCESS)
    {
        cairo_surface_destroy (s);
        return nullptr;
    }
    // cairo requires a flush before its memory is touched directly and mark_dirty after, or it may
    // go on using stale contents.
    cairo_surface_flush (s);
    const Pixmap dst { ImageInfo::makeNative (w, h), cairo_image_surface_get_data (s),
                       static_cast<std::size_t> (cairo_image_surface_get_stride (s)) };
    convertPixels (pixels, dst);
    cairo_surface_mark_dirty (s);
    // The Image takes over the surface reference, which its destructor releases.
    return std::shared_ptr<const Image> (new Image (s, w, h));
}

std::uint32_t Image::pixel (int x, int y) const
{
    if (x < 0 || y < 0 || x >= w || y >= h) return 0;
    const auto* data = cairo_image_surface_get_data (surface);
    const int stride = cairo_image_surface_get_stride (surface);
    // The stride counts bytes, so the row offset is added before the cast: with stride 40, pixel
    // (2, 3) lies at byte 120 + 8 = 128.
    return reinterpret_cast<const std::uint32_t*> (data + static_cast<std::ptrdiff_t> (stride) * y)[x];
}

bool Image::readPixels (const Pixmap& dst, int srcX, int srcY) const
{
    // The destination's size sets the area, which must lie wholly inside the image; nothing is
    // clipped. In an image 10 wide, srcX 4 accepts a width of 6 and refuses 7.
    if (! dst.isValid() || srcX < 0 || srcY < 0 || srcX + dst.info.width > w || srcY + dst.info.height > h)
        return false;
    const int stride = cairo_image_surface_get_stride (surface);
    const Pixmap src { ImageInfo::makeNative (dst.info.width, dst.info.height),
                       cairo_image_surface_get_data (surface) + static_cast<std::ptrdiff_t> (stride) * srcY
                           + static_cast<std::ptrdiff_t> (srcX) * 4,
                       static_cast<std::size_t> (stride) };
    return convertPixels (src, dst);
}

bool Bitmap::allocPixels (const ImageInfo& info)
{
    // Resetting first means a refused request leaves the bitmap empty, not holding its old pixels.
    reset();
    if (info.isEmpty() || info.colorType == ColorType::unknown) return false;
    imageInfo = info;
    storage.assign (info.minRowBytes() * static_cast<std::size_t> (info.height), 0);
    return true;
}

void Bitmap::reset()
{
    imageInfo = {};
    storage.clear();
    // clear() alone keeps the capacity; this asks for the memory to be given back.
    storage.shrink_to_fit();
}

void Bitmap::eraseColor (Color c)
{
    const Pixmap p = pixmap();
    if (! p.isValid()) return;
    // writeNative expects a premultiplied word, so the colour is converted once, before the loop.
    const std::uint32_t word = premultiply (c);
    for (int y = 0; y < p.info.height; ++y)
        for (int x = 0; x < p.info.width; ++x)
            writeNative (p, x, y, word);
}

} // namespace gfx
