#pragma once

// The editor's OpenGL context: JUCE's context with the two GL entry points
// the frame needs beyond OpenGL 3.2's guaranteed set of loaded functions,
// the scale values the frame copies in, and a texture copy with an offset
// (the sliding pane's picture). Also the multisample target of the sketch
// views and the GL version check of the frame.

#include <juce_opengl/juce_opengl.h>

#include <cstdint>

namespace juce
{

class QWKOpenGLContext : public OpenGLContext
{
public:
    using TexImage2DMultisampleFunction = void (*) (GLenum target, GLsizei samples, GLenum internalformat,
                                                    GLsizei width, GLsizei height, GLboolean fixedsamplelocations);
    using BlitFramebufferFunction = void (*) (GLint srcX0, GLint srcY0, GLint srcX1, GLint srcY1, GLint dstX0,
                                              GLint dstY0, GLint dstX1, GLint dstY1, GLbitfield mask, GLenum filter);

    // Draws the texture bound to GL_TEXTURE_2D into targetClipArea of the
    // bound framebuffer (premultiplied blending), the texture spanning
    // anchorPosAndTextureSize and shifted by (offsetX, offsetY) in texture
    // coordinates. Nothing for a context size of zero. Render thread.
    void copyTextureOffset (const Rectangle<int>& targetClipArea, const Rectangle<int>& anchorPosAndTextureSize,
                            int contextWidth, int contextHeight, float offsetX, float offsetY);

    // Looked up by loadGLExtensionFunctions; empty when the driver has none.
    TexImage2DMultisampleFunction texImage2DMultisample = nullptr;
    BlitFramebufferFunction blitFramebuffer = nullptr;
    // Copied from the editor each frame.
    float interfaceScale = 1.0f;
    float hostScale = 1.0f;
};

// The multisample buffer the sketch views are drawn into before it is
// resolved into an ordinary texture.
struct QWKMultisampleTarget
{
    std::int32_t samples = 4;
    std::int32_t width = 0;
    std::int32_t height = 0;
    unsigned int textureId = 0;     // GLuint, a GL_TEXTURE_2D_MULTISAMPLE
    unsigned int framebufferId = 0; // GLuint

    bool exists() const { return framebufferId != 0 && width > 0 && height > 0; }
};

// Finds glTexImage2DMultisample and glBlitFramebuffer for pointers that are
// still empty: first among the functions JUCE's GL loader has loaded for the
// current context, then through the platform's GL loader
// (glXGetProcAddress). Never by looking the names up in the process's global
// symbols, which hold no GL in a plug-in loaded with RTLD_LOCAL. A name that
// is not found leaves its pointer empty.
void loadGLExtensionFunctions (QWKOpenGLContext& context);

// (Re)creates the multisample target at width x height with min(samples,
// GL_MAX_SAMPLES) samples, deleting the old GL objects when a context is
// current. Without glTexImage2DMultisample it leaves the target empty
// (exists() false), and the frame then skips the sketch pass.
void createMultisampleFramebuffer (QWKMultisampleTarget& target, QWKOpenGLContext& context, int width, int height);

// Deletes the target's GL objects when a context is current and empties it.
void releaseMultisampleFramebuffer (QWKMultisampleTarget& target);

// Whether a GL_VERSION text names OpenGL 3.2 or later: its first word read
// as major.minor (any locale). "2.1 Mesa" fails, "4.1 ..." passes, text that
// does not start with a version fails.
bool isGLVersionAtLeast3_2 (const char* versionText);

// Whether an OpenGL context is current on this thread (JUCE's or any other).
bool isGLContextCurrent();

} // namespace juce
