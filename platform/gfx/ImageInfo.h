#pragma once

// Pixel formats.
//
// THE BYTE ORDER OF THIS LAYER, decided once: every surface the layer draws
// into holds premultiplied 8-bit pixels in the order B, G, R, A in memory
// (kBGRA8888 below). On this little-endian platform that is the native
// 32-bit word 0xAARRGGBB, Cairo's ARGB32 and JUCE's ARGB image format, so
// a surface can draw straight into a juce::Image, and OpenGL takes the bytes
// with format GL_BGRA (type GL_UNSIGNED_BYTE) into an RGBA8 texture at no
// cost. RGBA order is accepted only at the edges: a Bitmap may hold it and
// is converted when it becomes an Image, and readPixels can deliver it.
// A raster surface over caller memory in RGBA order cannot be made.
//
// Premultiplied means each colour channel is already multiplied by alpha:
// an opaque red at half alpha is stored as (R 128, G 0, B 0, A 128).

#include <cstddef>

namespace gfx
{

enum class ColorType
{
    unknown,
    bgra8888, // the layer's own order (see above)
    rgba8888,
    alpha8
};

constexpr ColorType nativeColorType = ColorType::bgra8888;

enum class AlphaType
{
    premultiplied,
    unpremultiplied
};

struct ImageInfo
{
    int width = 0;
    int height = 0;
    ColorType colorType = ColorType::unknown;
    AlphaType alphaType = AlphaType::premultiplied;

    static constexpr ImageInfo make (int w, int h, ColorType ct, AlphaType at = AlphaType::premultiplied)
    {
        return { w, h, ct, at };
    }
    // The layer's native form: B, G, R, A premultiplied.
    static constexpr ImageInfo makeNative (int w, int h) { return { w, h, nativeColorType, AlphaType::premultiplied }; }

    constexpr int bytesPerPixel() const
    {
        return colorType == ColorType::alpha8 ? 1 : (colorType == ColorType::unknown ? 0 : 4);
    }
    constexpr std::size_t minRowBytes() const
    {
        return static_cast<std::size_t> (width > 0 ? width : 0) * static_cast<std::size_t> (bytesPerPixel());
    }
    constexpr bool isEmpty() const { return width <= 0 || height <= 0; }

    friend constexpr bool operator== (const ImageInfo& a, const ImageInfo& b)
    {
        return a.width == b.width && a.height == b.height && a.colorType == b.colorType && a.alphaType == b.alphaType;
    }
};

} // namespace gfx
