#pragma once

// GL objects that components own through the compositor: their release may
// be requested from any thread but is carried out on the render thread,
// where the GL context is current. The compositor creates, uploads and
// draws them; the component model only needs to hand them back when a
// component goes away.

#include <atomic>
#include <memory>

class QWKGPUReleasable
{
public:
    virtual ~QWKGPUReleasable() = default;

    // Deletes the GL object; only with the context current. Safe to call
    // twice (ids are zeroed). The destructors never delete GL objects.
    virtual void release() = 0;

    void requestRelease() { releaseRequested.store (true); }
    bool isReleaseRequested() const { return releaseRequested.load(); }

    std::atomic<bool> releaseRequested { false };
};

// An RGBA texture with a screen position, an alpha and a flip flag.
class QWKTexture : public QWKGPUReleasable
{
public:
    // Records the size; the compositor creates the GL texture and sets
    // textureId.
    QWKTexture (int widthIn, int heightIn)
        : textureWidth (widthIn), textureHeight (heightIn), width (static_cast<float> (widthIn)),
          height (static_cast<float> (heightIn))
    {}

    void release() override;

    unsigned int textureId = 0; // GLuint
    struct
    {
        float x = 0, y = 0;
    } contentOffset;
    int textureWidth = 0;
    int textureHeight = 0;
    float width = 0;
    float height = 0;
    struct
    {
        float x = 0, y = 0;
    } position;
    bool flipped = false;
    float alpha = 1.0f;
};

// A framebuffer with a texture as its colour attachment.
class QWKRenderTarget : public QWKGPUReleasable
{
public:
    void release() override;

    unsigned int framebufferId = 0; // GLuint
    bool ownsFramebuffer = false;
    struct
    {
        float x = 0, y = 0;
    } position;
    float width = 0;
    float height = 0;
    std::shared_ptr<QWKTexture> colourTexture;
};
