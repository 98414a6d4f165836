#pragma once

// GL objects that components own through the compositor: their release may
// be requested from any thread but is carried out on the render thread,
// where the GL context is current. Everything here except requestRelease()
// runs on the render thread with the context current.
//
// Textures hold premultiplied colour. Pixels are uploaded in the drawing
// layer's byte order (B, G, R, A in memory, see gfx/ImageInfo.h) with
// GL_BGRA, so the GL texture holds ordinary RGBA.

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>

class QWKGPUReleasable
{
public:
    virtual ~QWKGPUReleasable() = default;

    // Deletes the GL object; only with the context current. Safe to call
    // twice (ids are zeroed). The destructors never delete GL objects.
    virtual void release() = 0;

    // Any thread: asks the owning renderer to release the object at its
    // next frame end.
    void requestRelease() { releaseRequested.store (true); }
    bool isReleaseRequested() const { return releaseRequested.load(); }

    std::atomic<bool> releaseRequested { false };
};

// An RGBA texture with a screen position, an alpha and a flip flag.
class QWKTexture : public QWKGPUReleasable
{
public:
    // Creates a GL_TEXTURE_2D of the size without data: clamped to the edge,
    // linear filtering. The 2D texture binding is kept.
    QWKTexture (int widthIn, int heightIn);

    // Replaces the whole texture with width x height pixels in the drawing
    // layer's order (rows top first, 4 bytes each, no padding) and places
    // the quad's top-left corner at (x, y). The 2D texture binding and the
    // pixel-unpack state are kept.
    void upload (const void* pixels, float x, float y);

    void release() override;

    unsigned int textureId = 0; // GLuint
    // The content's origin inside the texture, in texels.
    struct
    {
        float x = 0, y = 0;
    } contentOffset;
    int textureWidth = 0;
    int textureHeight = 0;
    // The drawn quad's size in pixels.
    float width = 0;
    float height = 0;
    // The quad's top-left corner in the bound render target's pixels.
    struct
    {
        float x = 0, y = 0;
    } position;
    // Set for textures a framebuffer renders into: their rows run bottom-up.
    bool flipped = false;
    // Multiplies the whole premultiplied colour when drawn.
    float alpha = 1.0f;

protected:
    // For stand-ins that make no GL object.
    struct WithoutGLObject
    {};
    QWKTexture (int widthIn, int heightIn, WithoutGLObject)
        : textureWidth (widthIn), textureHeight (heightIn), width (static_cast<float> (widthIn)),
          height (static_cast<float> (heightIn))
    {}
};

// A framebuffer with a texture as its colour attachment, or the window's
// framebuffer (id 0, not owned, never with a colour texture).
class QWKRenderTarget : public QWKGPUReleasable
{
public:
    // Stands for the window's framebuffer.
    QWKRenderTarget() = default;
    QWKRenderTarget (float x, float y, float widthIn, float heightIn)
        : position { x, y }, width (widthIn), height (heightIn)
    {}

    // A target that owns a new framebuffer; its colour texture comes from
    // resize().
    static std::shared_ptr<QWKRenderTarget> withOwnFramebuffer (float x, float y, float widthIn, float heightIn);

    // Gives the framebuffer a new colour texture of (int) width x (int)
    // height at the target's position (the old one is released at once).
    // Nothing for framebuffer 0. The framebuffer binding is kept.
    void resize();

    void release() override;

    unsigned int framebufferId = 0; // GLuint
    bool ownsFramebuffer = false;
    // The target's origin in the enclosing target's pixels.
    struct
    {
        float x = 0, y = 0;
    } position;
    float width = 0;
    float height = 0;
    std::shared_ptr<QWKTexture> colourTexture;
};

// Remembers GL bindings and puts them back. Only the 2D texture, vertex
// array, array buffer, element array buffer and framebuffer bindings are
// restored; other names are kept but not restored.
class QWKGLStateSaver
{
public:
    // Forgets what it held, then reads each name with glGetIntegerv.
    void capture (std::initializer_list<unsigned int> names);
    void restore() const;
    void clear()
    {
        saved.clear();
        active = false;
    }

    // Captures in the constructor and restores in the destructor.
    class Scoped;

    bool active = false;
    std::map<unsigned int, std::int32_t> saved;
};

class QWKGLStateSaver::Scoped
{
public:
    explicit Scoped (std::initializer_list<unsigned int> names) { saver.capture (names); }
    ~Scoped() { saver.restore(); }
    Scoped (const Scoped&) = delete;
    Scoped& operator= (const Scoped&) = delete;

private:
    QWKGLStateSaver saver;
};
