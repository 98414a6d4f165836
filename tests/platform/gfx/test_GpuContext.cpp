// The GPU stand-in against a real OpenGL context (Mesa's software driver,
// headless through EGL). The driver stays loaded from the first display on
// (tests/support/GLDriverPin.h says why): the environment below checks that
// it is still mapped once every test has run, where the leak check follows.

#include "platform/gfx/GpuContext.h"
#include "platform/gfx/Surface.h"
#include "tests/support/GLDriverPin.h"

#include <gtest/gtest.h>

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>

#include <vector>

using namespace gfx;

namespace
{

// Set by the first SetUp that gets the driver pinned and never cleared, so later tests skip the
// pinning and the environment knows whether there is anything to check.
bool driverPinned = false;

class DriverStillLoaded : public ::testing::Environment
{
public:
    void TearDown() override
    {
        // With a test filter that leaves out the GL tests, or a setup that fails before the pin,
        // no driver was kept and the check would fail for no reason.
        if (! driverPinned) return;
        EXPECT_TRUE (test_support::glDriverLoaded())
            << "the GL driver was unloaded before the leak check: its own data would be reported as ours";
    }
};
// The initialiser runs during static initialisation, so the environment is registered before the
// tests start. googletest takes ownership of the object; it must not be deleted here.
[[maybe_unused]] const auto* const driverCheck = ::testing::AddGlobalTestEnvironment (new DriverStillLoaded);

class HeadlessGL : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An extension entry point has to be looked up at run time.
        auto getDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC> (eglGetProcAddress ("eglGetPlatformDisplayEXT"));
        ASSERT_NE (getDisplay, nullptr);
        display = getDisplay (EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        ASSERT_TRUE (eglInitialize (display, nullptr, nullptr)) << "no EGL display (Mesa's EGL missing?)";
        // The pin has to follow eglInitialize, which maps the driver, and precede the first
        // eglTerminate. If it fails, the flag stays false and the next test tries again.
        if (! driverPinned)
        {
            ASSERT_GT (test_support::keepGLDriverLoaded(), 0) << "no GL driver (*_dri.so) mapped after eglInitialize";
            driverPinned = true;
        }
        // EGL's default API is OpenGL ES, so desktop GL must be bound before the context is
        // created.
        ASSERT_TRUE (eglBindAPI (EGL_OPENGL_API));
        const EGLint attributes[] = {
            EGL_CONTEXT_MAJOR_VERSION,           3,       EGL_CONTEXT_MINOR_VERSION, 2, EGL_CONTEXT_OPENGL_PROFILE_MASK,
            EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE
        };
        // No config and no surface are needed, because the tests draw into textures and never into
        // a window or pbuffer.
        context = eglCreateContext (display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
        ASSERT_NE (context, EGL_NO_CONTEXT);
        ASSERT_TRUE (eglMakeCurrent (display, EGL_NO_SURFACE, EGL_NO_SURFACE, context));
    }

    // googletest calls this even after a failed assertion in SetUp, so each handle is compared
    // with its empty value first. The context is released before it is destroyed, since EGL defers
    // destroying a current one.
    void TearDown() override
    {
        if (context != EGL_NO_CONTEXT)
        {
            eglMakeCurrent (display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            eglDestroyContext (display, context);
        }
        if (display != EGL_NO_DISPLAY) eglTerminate (display);
    }

    // The texels start undefined, and the caller deletes the texture. Texture 0 is left bound,
    // which the binding check after a flush relies on.
    static GLuint makeTexture (int w, int h)
    {
        GLuint id = 0;
        glGenTextures (1, &id);
        glBindTexture (GL_TEXTURE_2D, id);
        glTexImage2D (GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glBindTexture (GL_TEXTURE_2D, 0);
        return id;
    }

    // The texture read back as RGBA bytes, rows in GL order (row 0 first).
    static std::vector<std::uint8_t> readTexture (GLuint id, int w, int h)
    {
        std::vector<std::uint8_t> bytes (static_cast<std::size_t> (w * h * 4));
        glBindTexture (GL_TEXTURE_2D, id);
        // RGBA rows are multiples of four bytes, so this alignment adds no padding and the buffer
        // size is exact.
        glPixelStorei (GL_PACK_ALIGNMENT, 4);
        glGetTexImage (GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
        glBindTexture (GL_TEXTURE_2D, 0);
        return bytes;
    }

    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
};

TEST_F (HeadlessGL, FlushUploadsIntoTheTextureInRGBAOrder)
{
    auto gpu = GpuContext::makeForCurrentGL();
    ASSERT_NE (gpu, nullptr);
    // The minimum can only lower the limit, so the next check also requires a starting limit of at
    // least 64 MiB.
    gpu->setResourceCacheLimit (std::min<std::size_t> (gpu->resourceCacheLimit(), 64u << 20));
    EXPECT_EQ (gpu->resourceCacheLimit(), 64u << 20);

    constexpr int w = 16, h = 8;
    const GLuint tex = makeTexture (w, h);
    BackendTexture backend;
    backend.textureId = tex, backend.width = w, backend.height = h;

    auto surface = Surface::wrapBackendTexture (*gpu, backend, SurfaceOrigin::topLeft, 1, ColorType::rgba8888);
    ASSERT_NE (surface, nullptr);
    Canvas* canvas = surface->canvas();
    EXPECT_EQ (canvas->recordingContext(), gpu.get());

    canvas->clear (colorARGB (255, 255, 0, 0));
    canvas->drawRect (Rect::fromLTRB (0, 0, w, 2), Paint (colorARGB (128, 0, 0, 255))); // top rows: half blue over red
    canvas->flush();
    // The clear and the rectangle reach the texture in one upload.
    EXPECT_EQ (gpu->uploadCount(), 1u);

    const auto bytes = readTexture (tex, w, h);
    // Pixel (3, 5) starts at byte (5 * 16 + 3) * 4 = 332.
    auto at = [&] (int x, int y, int c) { return bytes[static_cast<std::size_t> ((y * w + x) * 4 + c)]; };
    EXPECT_EQ (at (3, 5, 0), 255); // R
    EXPECT_EQ (at (3, 5, 2), 0);   // B
    EXPECT_EQ (at (3, 5, 3), 255); // A
    // Blue at alpha 128 leaves 255 - 128 = 127 of the red; the tolerance of 1 allows for rounding.
    EXPECT_NEAR (at (3, 0, 0), 127, 1);
    EXPECT_NEAR (at (3, 0, 2), 128, 1);

    // Starting from -1 keeps a failed query from passing as binding 0.
    GLint bound = -1;
    glGetIntegerv (GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ (bound, 0); // the upload put the binding back
    glDeleteTextures (1, &tex);
}

TEST_F (HeadlessGL, BottomLeftOriginFlipsRows)
{
    auto gpu = GpuContext::makeForCurrentGL();
    ASSERT_NE (gpu, nullptr);
    constexpr int w = 4, h = 4;
    const GLuint tex = makeTexture (w, h);
    BackendTexture backend;
    backend.textureId = tex, backend.width = w, backend.height = h;
    auto surface = Surface::wrapBackendTexture (*gpu, backend, SurfaceOrigin::bottomLeft, 1, ColorType::rgba8888);
    ASSERT_NE (surface, nullptr);
    surface->canvas()->drawRect (Rect::fromLTRB (0, 0, w, 1), Paint (colors::white)); // the top row
    gpu->flushAndSubmit();
    const auto bytes = readTexture (tex, w, h);
    // Canvas row 0 lands in GL row 3, whose first alpha byte is 3 * 4 * 4 + 3 = 51. GL row 0 was
    // not drawn on and stays transparent.
    EXPECT_EQ (bytes[static_cast<std::size_t> (((h - 1) * w) * 4 + 3)], 255); // last GL row
    EXPECT_EQ (bytes[3], 0);
    glDeleteTextures (1, &tex);
}

TEST_F (HeadlessGL, RenderTargetsAreRasterAndNothingWithoutAContext)
{
    auto gpu = GpuContext::makeForCurrentGL();
    ASSERT_NE (gpu, nullptr);
    auto layer =
        Surface::makeRenderTarget (*gpu, Budgeted::no, ImageInfo::makeNative (20, 10), 4, SurfaceOrigin::bottomLeft);
    ASSERT_NE (layer, nullptr);
    EXPECT_EQ (layer->canvas()->recordingContext(), gpu.get());
    layer->canvas()->clear (colors::black);
    EXPECT_EQ (layer->pixel (19, 9), 0xFF000000u);

    // The GL context is still current here, so the null result comes from abandoning alone.
    gpu->abandon();
    EXPECT_EQ (
        Surface::makeRenderTarget (*gpu, Budgeted::no, ImageInfo::makeNative (20, 10), 4, SurfaceOrigin::topLeft),
        nullptr);

    // TearDown releases the context again, which is harmless when none is current.
    eglMakeCurrent (display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    EXPECT_FALSE (GpuContext::isGLCurrent());
    EXPECT_EQ (GpuContext::makeForCurrentGL(), nullptr);
}

} // namespace
