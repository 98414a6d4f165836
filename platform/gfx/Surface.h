#pragma once

// A surface owns a canvas and the pixels it draws into: caller memory, its
// own memory, or (through the GPU stand-in) memory that is uploaded into a
// GL texture on flush. Pixels are always in the layer's native format (see
// ImageInfo.h).

#include "platform/gfx/Canvas.h"
#include "platform/gfx/GpuContext.h"
#include "platform/gfx/Image.h"
#include "platform/gfx/ImageInfo.h"
#include "platform/gfx/Sampling.h"

#include <memory>
#include <vector>

struct _cairo_surface;

namespace gfx
{

class Surface
{
public:
    ~Surface();
    Surface (const Surface&) = delete;
    Surface& operator= (const Surface&) = delete;

    // Draws directly into the caller's pixels, which must outlive the
    // surface, be 4-byte aligned, and have rowBytes a multiple of 4 of at
    // least width * 4. Only the native colour type (BGRA, premultiplied) is
    // accepted: anything else gives null, as do empty sizes and bad rows.
    static std::shared_ptr<Surface> makeRasterDirect (const ImageInfo& info, void* pixels, std::size_t rowBytes);
    // A surface with its own pixels, cleared to transparent.
    static std::shared_ptr<Surface> makeRaster (const ImageInfo& info);

    // GPU stand-in (see GpuContext.h). A "render target" on the context:
    // a raster surface whose canvas reports the context. The sample count
    // and origin are accepted (anti-aliasing comes from coverage); the
    // colour type must be BGRA or RGBA (both rasterise natively).
    static std::shared_ptr<Surface> makeRenderTarget (GpuContext& context, Budgeted budgeted, const ImageInfo& info,
                                                      int sampleCount, SurfaceOrigin origin);
    // A surface whose flush() uploads its pixels into the texture. The
    // texture's colour type may be RGBA or BGRA: it only describes the GL
    // texture. Null for an invalid texture or an abandoned context.
    static std::shared_ptr<Surface> wrapBackendTexture (GpuContext& context, const BackendTexture& texture,
                                                        SurfaceOrigin origin, int sampleCount, ColorType colorType);

    Canvas* canvas() { return surfaceCanvas.get(); }
    int width() const { return w; }
    int height() const { return h; }
    ImageInfo imageInfo() const { return ImageInfo::makeNative (w, h); }

    // The pixels (valid while the surface lives); call flush() first if
    // drawing may be pending.
    Pixmap peekPixels() const;
    // The native word at (x, y), 0 outside.
    std::uint32_t pixel (int x, int y) const;
    bool readPixels (const Pixmap& dst, int srcX, int srcY) const;

    // An immutable copy of the current pixels.
    std::shared_ptr<const Image> makeImageSnapshot() const;

    // Draws the current pixels onto another canvas with the top-left corner
    // at (x, y), like Canvas::drawImage, without copying them.
    void draw (Canvas* target, float x, float y, const SamplingOptions& sampling = {}, const Paint* paint = nullptr);

    // Finishes drawing; for a surface over a backend texture also uploads
    // the pixels (needs the GL context current). Returns false when an
    // upload was due and could not be done.
    bool flush();

    // Tells the surface that its memory was written by someone else.
    void notifyPixelsChanged();

    GpuContext* recordingContext() const { return context; }
    const BackendTexture* backendTexture() const { return texture.isValid() ? &texture : nullptr; }

    _cairo_surface* cairoSurface() const { return target; }

private:
    Surface (_cairo_surface* s, int width, int height);
    bool upload();

    _cairo_surface* target = nullptr;
    int w = 0, h = 0;
    std::vector<std::uint32_t> ownPixels;
    std::unique_ptr<Canvas> surfaceCanvas;
    GpuContext* context = nullptr;
    std::shared_ptr<GpuContext> contextRef; // keeps the context's registry alive
    BackendTexture texture {};
    SurfaceOrigin origin = SurfaceOrigin::topLeft;
};

} // namespace gfx
