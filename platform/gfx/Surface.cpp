/*
 * Builds drawing surfaces on cairo image surfaces and moves their pixels in and out. Each factory
 * ends in makeRasterDirect, which checks the memory layout and creates the cairo surface and its
 * canvas. makeRaster adds memory of its own, makeRenderTarget ties the result to a GPU context,
 * and wrapBackendTexture adds the texture that flush() uploads into. The reading methods flush
 * cairo first, so that pending drawing has reached memory; peekPixels leaves that flush to its
 * caller.
 */
#include "platform/gfx/Surface.h"

#include <cairo.h>

#include <cstdint>

namespace gfx
{

namespace
{

bool validNative (const ImageInfo& info)
{
    return ! info.isEmpty() && info.colorType == nativeColorType && info.alphaType == AlphaType::premultiplied;
}

} // namespace

Surface::Surface (_cairo_surface* s, int width, int height) : target (s), w (width), h (height) {}

Surface::~Surface()
{
    // The context was given a raw pointer by attach(), so it must forget this surface before
    // anything goes. The canvas was built on the cairo surface and goes before it.
    if (context) context->detach (this);
    surfaceCanvas.reset();
    // Finishing makes cairo let go of the pixel memory even if someone else still holds a
    // reference. ownPixels is freed after this body, so it outlasts cairo's use of it.
    cairo_surface_finish (target);
    cairo_surface_destroy (target);
}

std::shared_ptr<Surface> Surface::makeRasterDirect (const ImageInfo& info, void* pixels, std::size_t rowBytes)
{
    if (! validNative (info) || pixels == nullptr) return nullptr;
    // Cairo takes the stride as an int, hence the upper bound. For a width of 10, 40 and 44 bytes
    // pass, while 36 is too short and 42 is no multiple of 4.
    if (rowBytes < info.minRowBytes() || (rowBytes % 4) != 0 || rowBytes > static_cast<std::size_t> (INT32_MAX))
        return nullptr;
    if ((reinterpret_cast<std::uintptr_t> (pixels) % 4) != 0) return nullptr;

    cairo_surface_t* s = cairo_image_surface_create_for_data (static_cast<unsigned char*> (pixels), CAIRO_FORMAT_ARGB32,
                                                              info.width, info.height, static_cast<int> (rowBytes));
    // On failure cairo returns a surface in an error state, not null, so only the status tells.
    if (cairo_surface_status (s) != CAIRO_STATUS_SUCCESS)
    {
        cairo_surface_destroy (s);
        return nullptr;
    }
    std::shared_ptr<Surface> surface (new Surface (s, info.width, info.height));
    surface->surfaceCanvas.reset (new Canvas (*surface, s, info.width, info.height));
    return surface;
}

std::shared_ptr<Surface> Surface::makeRaster (const ImageInfo& info)
{
    if (! validNative (info)) return nullptr;
    std::vector<std::uint32_t> pixels;
    try
    {
        pixels.assign (static_cast<std::size_t> (info.width) * static_cast<std::size_t> (info.height), 0u);
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
    auto surface = makeRasterDirect (info, pixels.data(), info.minRowBytes());
    if (surface) surface->ownPixels = std::move (pixels); // the buffer itself does not move
    return surface;
}

std::shared_ptr<Surface> Surface::makeRenderTarget (GpuContext& context, Budgeted, const ImageInfo& info,
                                                    int sampleCount, SurfaceOrigin origin)
{
    if (context.isAbandoned() || sampleCount < 0) return nullptr;
    if (info.colorType != ColorType::bgra8888 && info.colorType != ColorType::rgba8888) return nullptr;
    // Only the size is taken from info; the pixels are native whichever of the two colour types
    // was asked for.
    auto surface = makeRaster (ImageInfo::makeNative (info.width, info.height));
    if (! surface) return nullptr;
    surface->context = &context;
    // shared_from_this needs a context that is already owned by a shared_ptr.
    surface->contextRef = context.shared_from_this();
    surface->origin = origin;
    context.attach (surface.get());
    return surface;
}

std::shared_ptr<Surface> Surface::wrapBackendTexture (GpuContext& context, const BackendTexture& texture,
                                                      SurfaceOrigin origin, int sampleCount, ColorType colorType)
{
    if (context.isAbandoned() || ! texture.isValid() || sampleCount < 0) return nullptr;
    if (colorType != ColorType::bgra8888 && colorType != ColorType::rgba8888) return nullptr;
    auto surface = makeRenderTarget (context, Budgeted::no, ImageInfo::makeNative (texture.width, texture.height),
                                     sampleCount, origin);
    if (surface) surface->texture = texture;
    return surface;
}

Pixmap Surface::peekPixels() const
{
    return { imageInfo(), cairo_image_surface_get_data (target),
             static_cast<std::size_t> (cairo_image_surface_get_stride (target)) };
}

std::uint32_t Surface::pixel (int x, int y) const
{
    cairo_surface_flush (target);
    return peekPixels().nativePixel (x, y);
}

bool Surface::readPixels (const Pixmap& dst, int srcX, int srcY) const
{
    cairo_surface_flush (target);
    const Pixmap all = peekPixels();
    if (! dst.isValid() || srcX < 0 || srcY < 0 || srcX + dst.info.width > w || srcY + dst.info.height > h)
        return false;
    // The part starts at the source pixel but keeps the row stride of the whole surface, so each
    // step down stays in the same column.
    const Pixmap part { ImageInfo::makeNative (dst.info.width, dst.info.height), all.addr32 (srcX, srcY),
                        all.rowBytes };
    return convertPixels (part, dst);
}

std::shared_ptr<const Image> Surface::makeImageSnapshot() const
{
    cairo_surface_flush (target);
    return Image::makeCopy (peekPixels());
}

void Surface::draw (Canvas* destination, float x, float y, const SamplingOptions& sampling, const Paint* paint)
{
    // Onto its own canvas the surface would be source and destination at once, so that call does
    // nothing.
    if (destination == nullptr || destination == surfaceCanvas.get()) return;
    cairo_surface_flush (target);
    const Rect all = Rect::fromWH (static_cast<float> (w), static_cast<float> (h));
    destination->drawPixels (target, w, h, all, all.offset (x, y), sampling, paint);
}

bool Surface::flush()
{
    cairo_surface_flush (target);
    if (! texture.isValid()) return true;
    return upload();
}

// Must follow the outside write, so that cairo drops what it may have cached of the old contents.
void Surface::notifyPixelsChanged() { cairo_surface_mark_dirty (target); }

} // namespace gfx
