// The GPU stand-in: contexts and texture uploads (see GpuContext.h).

#include "platform/gfx/GpuContext.h"

#include "platform/gfx/Surface.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include <dlfcn.h>

#ifndef GL_BGRA
#define GL_BGRA 0x80E1
#endif
#ifndef GL_PIXEL_UNPACK_BUFFER
#define GL_PIXEL_UNPACK_BUFFER 0x88EC
#endif
#ifndef GL_PIXEL_UNPACK_BUFFER_BINDING
#define GL_PIXEL_UNPACK_BUFFER_BINDING 0x88EF
#endif
#ifndef GL_UNPACK_ROW_LENGTH
#define GL_UNPACK_ROW_LENGTH 0x0CF2
#endif

namespace gfx
{

namespace
{

// A GL symbol by name: among the process's global symbols, else in the GL
// libraries already loaded. A host that loads a plug-in with RTLD_LOCAL
// keeps the plug-in's GL libraries out of the global scope, so the global
// lookup alone would find no GL there and every editor would draw raster.
// RTLD_NOLOAD only finds a library that is loaded; it never loads one.
void* findGLSymbol (const char* name)
{
    if (void* p = dlsym (RTLD_DEFAULT, name)) return p;
    for (const char* library : { "libGL.so.1", "libGLX.so.0", "libEGL.so.1" })
    {
        void* handle = dlopen (library, RTLD_LAZY | RTLD_NOLOAD);
        if (handle == nullptr) continue;
        void* p = dlsym (handle, name);
        dlclose (handle);
        if (p != nullptr) return p;
    }
    return nullptr;
}

// GL may come through GLX or EGL; whichever the process uses is found by
// name, so this library needs neither at link time.
struct GLEntryPoints
{
    using GetCurrent = void* (*) ();
    using GetProc = void* (*) (const char*);
    using BindBuffer = void (*) (GLenum, GLuint);

    GetCurrent glxCurrent = nullptr, eglCurrent = nullptr;
    GetProc glxProc = nullptr, eglProc = nullptr;
    BindBuffer bindBuffer = nullptr;

    GLEntryPoints()
    {
        glxCurrent = reinterpret_cast<GetCurrent> (findGLSymbol ("glXGetCurrentContext"));
        eglCurrent = reinterpret_cast<GetCurrent> (findGLSymbol ("eglGetCurrentContext"));
        glxProc = reinterpret_cast<GetProc> (findGLSymbol ("glXGetProcAddressARB"));
        eglProc = reinterpret_cast<GetProc> (findGLSymbol ("eglGetProcAddress"));
    }

    bool current() const
    {
        return (glxCurrent != nullptr && glxCurrent() != nullptr) || (eglCurrent != nullptr && eglCurrent() != nullptr);
    }

    BindBuffer bindBufferFunction()
    {
        if (bindBuffer == nullptr)
        {
            if (glxProc) bindBuffer = reinterpret_cast<BindBuffer> (glxProc ("glBindBuffer"));
            if (bindBuffer == nullptr && eglProc) bindBuffer = reinterpret_cast<BindBuffer> (eglProc ("glBindBuffer"));
        }
        return bindBuffer;
    }
};

GLEntryPoints& gl()
{
    static GLEntryPoints entryPoints;
    return entryPoints;
}

} // namespace

GpuContext::~GpuContext() = default;

bool GpuContext::isGLCurrent() { return gl().current(); }

bool GpuContext::hasGLLoader()
{
    const auto& entryPoints = gl();
    return (entryPoints.glxCurrent != nullptr && entryPoints.glxProc != nullptr)
           || (entryPoints.eglCurrent != nullptr && entryPoints.eglProc != nullptr);
}

std::shared_ptr<GpuContext> GpuContext::makeForCurrentGL()
{
    if (! isGLCurrent()) return nullptr;
    return std::shared_ptr<GpuContext> (new GpuContext());
}

void GpuContext::attach (Surface* s)
{
    std::lock_guard<std::mutex> lock (surfacesMutex);
    surfaces.push_back (s);
}

void GpuContext::detach (Surface* s)
{
    std::lock_guard<std::mutex> lock (surfacesMutex);
    surfaces.erase (std::remove (surfaces.begin(), surfaces.end(), s), surfaces.end());
}

void GpuContext::flushAndSubmit()
{
    std::vector<Surface*> live;
    {
        std::lock_guard<std::mutex> lock (surfacesMutex);
        live = surfaces;
    }
    for (Surface* s : live)
        s->flush();
}

void GpuContext::abandon() { abandoned = true; }

bool Surface::upload()
{
    if (context == nullptr || context->isAbandoned() || ! GpuContext::isGLCurrent()) return false;

    const Pixmap px = peekPixels();
    const int uw = std::min (w, texture.width), uh = std::min (h, texture.height);

    // Rows for a bottom-left texture go in reverse order.
    std::vector<std::uint32_t> flipped;
    const void* data = px.addr;
    GLint rowLength = static_cast<GLint> (px.rowBytes / 4);
    if (origin == SurfaceOrigin::bottomLeft)
    {
        flipped.resize (static_cast<std::size_t> (uw) * static_cast<std::size_t> (uh));
        for (int y = 0; y < uh; ++y)
            std::memcpy (flipped.data() + static_cast<std::size_t> (y) * static_cast<std::size_t> (uw),
                         px.addr32 (0, h - 1 - y), static_cast<std::size_t> (uw) * 4);
        data = flipped.data();
        rowLength = uw;
    }

    GLint boundTexture = 0, alignment = 4, length = 0, skipRows = 0, skipPixels = 0, unpackBuffer = 0;
    glGetIntegerv (GL_TEXTURE_BINDING_2D, &boundTexture);
    glGetIntegerv (GL_UNPACK_ALIGNMENT, &alignment);
    glGetIntegerv (GL_UNPACK_ROW_LENGTH, &length);
    glGetIntegerv (GL_UNPACK_SKIP_ROWS, &skipRows);
    glGetIntegerv (GL_UNPACK_SKIP_PIXELS, &skipPixels);
    glGetIntegerv (GL_PIXEL_UNPACK_BUFFER_BINDING, &unpackBuffer);
    auto bindBuffer = gl().bindBufferFunction();
    if (unpackBuffer != 0)
    {
        // A bound unpack buffer would turn the pointer into an offset.
        if (bindBuffer == nullptr) return false;
        bindBuffer (GL_PIXEL_UNPACK_BUFFER, 0);
    }

    // Errors left by earlier GL calls are not ours to report.
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i)
    {}

    glBindTexture (GL_TEXTURE_2D, texture.textureId);
    glPixelStorei (GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei (GL_UNPACK_ROW_LENGTH, rowLength);
    glPixelStorei (GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei (GL_UNPACK_SKIP_PIXELS, 0);
    glTexSubImage2D (GL_TEXTURE_2D, 0, 0, 0, uw, uh, GL_BGRA, GL_UNSIGNED_BYTE, data);
    const bool ok = glGetError() == GL_NO_ERROR;

    glPixelStorei (GL_UNPACK_ALIGNMENT, alignment);
    glPixelStorei (GL_UNPACK_ROW_LENGTH, length);
    glPixelStorei (GL_UNPACK_SKIP_ROWS, skipRows);
    glPixelStorei (GL_UNPACK_SKIP_PIXELS, skipPixels);
    glBindTexture (GL_TEXTURE_2D, static_cast<GLuint> (boundTexture));
    if (unpackBuffer != 0) bindBuffer (GL_PIXEL_UNPACK_BUFFER, static_cast<GLuint> (unpackBuffer));

    if (ok) ++context->uploads;
    return ok;
}

} // namespace gfx
