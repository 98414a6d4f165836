#pragma once

// The GPU context stand-in.
//
// The sketch views were designed for a 2D library with an OpenGL back end:
// they ask for a context on the current GL context, make multisampled
// "render target" surfaces for their layers, wrap GL textures as surfaces,
// and flush. This layer rasterises on the CPU instead and keeps that
// interface: a render-target surface is a raster surface that remembers its
// context, and a surface over a backend texture is a raster surface whose
// flush() uploads its pixels into that GL texture (format GL_BGRA, type
// GL_UNSIGNED_BYTE, see ImageInfo.h). Code written for the GPU path
// therefore runs unchanged and draws the same pixels as the raster path.
//
// A GpuContext belongs to the thread whose GL context was current when it
// was made (the editor's render thread); its surfaces upload only while a
// GL context is current on that thread.

#include "platform/gfx/ImageInfo.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace gfx
{

class Surface;

enum class SurfaceOrigin
{
    topLeft,   // the first row of pixels is the top of the picture
    bottomLeft // GL convention: the first texture row is the bottom
};

enum class Budgeted
{
    no,
    yes
};

// A GL texture the caller owns.
struct BackendTexture
{
    static constexpr unsigned glTexture2D = 0x0DE1; // GL_TEXTURE_2D
    static constexpr unsigned glRGBA8 = 0x8058;     // GL_RGBA8

    unsigned target = glTexture2D;
    unsigned textureId = 0;
    unsigned format = glRGBA8;
    int width = 0;
    int height = 0;
    bool mipmapped = false;

    bool isValid() const { return textureId != 0 && target == glTexture2D && width > 0 && height > 0; }
};

class GpuContext : public std::enable_shared_from_this<GpuContext>
{
public:
    ~GpuContext();

    // Made on the GL context current on this thread; null when none is
    // current (a GPU-less process, or the wrong thread).
    static std::shared_ptr<GpuContext> makeForCurrentGL();

    // Whether a GL context is current on the calling thread.
    static bool isGLCurrent();

    // Whether the GL loader's entry points (GLX or EGL) were found in this
    // process; without them no context is ever seen as current, and drawing
    // falls back to raster.
    static bool hasGLLoader();

    // The budget for cached GPU resources. This stand-in caches nothing on
    // the GPU; the value is kept for callers that read it back.
    std::size_t resourceCacheLimit() const { return cacheLimit; }
    void setResourceCacheLimit (std::size_t bytes) { cacheLimit = bytes; }

    // Tells the context that GL state was changed behind its back. Uploads
    // save and restore every binding they touch, so nothing is cached.
    void resetContext() {}

    // Flushes every live surface made on this context (uploads textures).
    void flushAndSubmit();

    // After abandon() no surface can be made and flushes upload nothing
    // (for a GL context that is gone).
    void abandon();
    bool isAbandoned() const { return abandoned; }

    // Number of texture uploads done by this context's surfaces.
    std::size_t uploadCount() const { return uploads; }

private:
    friend class Surface;
    GpuContext() = default;
    void attach (Surface* s);
    void detach (Surface* s);

    std::size_t cacheLimit = 96u * 1024u * 1024u;
    bool abandoned = false;
    std::size_t uploads = 0;
    std::mutex surfacesMutex;
    std::vector<Surface*> surfaces;
};

} // namespace gfx
