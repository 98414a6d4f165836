/*
 * Creates, fills and deletes the GL textures and framebuffers that components draw through, and
 * puts back the bindings it disturbs on the way. A render target starts without a colour texture;
 * resize() makes one and attaches it, so it has to run before anything is rendered into an owned
 * framebuffer. Texture creation, upload and resize() each hold a scoped state saver, so the
 * caller's binding returns when they end. Each release() zeroes the id it deletes, so a second
 * call does nothing.
 */
#include "gui/framework/QWKGPUResources.h"

#include <juce_opengl/juce_opengl.h>

using namespace juce::gl;

QWKTexture::QWKTexture (int widthIn, int heightIn) : QWKTexture (widthIn, heightIn, WithoutGLObject {})
{
    const QWKGLStateSaver::Scoped keep { GL_TEXTURE_BINDING_2D };
    GLuint id = 0;
    glGenTextures (1, &id);
    textureId = id;
    glBindTexture (GL_TEXTURE_2D, id);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // GL's default minifying filter expects mipmaps, and only level 0 is made here. Without this
    // line the texture would be incomplete and could not be sampled.
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Null data only reserves storage: the contents are undefined until something fills them.
    // upload() writes into this storage and cannot grow it.
    glTexImage2D (GL_TEXTURE_2D, 0, GL_RGBA, textureWidth, textureHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
}

void QWKTexture::upload (const void* pixels, float x, float y)
{
    // The position is taken before the early return, so passing null pixels moves the quad and
    // leaves its content alone.
    position = { x, y };
    if (textureId == 0 || pixels == nullptr) return;

    const QWKGLStateSaver::Scoped keep { GL_TEXTURE_BINDING_2D };
    // A pixel-unpack buffer or a row length left by other GL code would make
    // the upload read from the wrong place; both are set aside for the call.
    GLint unpackBuffer = 0, rowLength = 0, skipRows = 0, skipPixels = 0, alignment = 4;
    glGetIntegerv (GL_PIXEL_UNPACK_BUFFER_BINDING, &unpackBuffer);
    glGetIntegerv (GL_UNPACK_ROW_LENGTH, &rowLength);
    glGetIntegerv (GL_UNPACK_SKIP_ROWS, &skipRows);
    glGetIntegerv (GL_UNPACK_SKIP_PIXELS, &skipPixels);
    glGetIntegerv (GL_UNPACK_ALIGNMENT, &alignment);
    if (unpackBuffer != 0) glBindBuffer (GL_PIXEL_UNPACK_BUFFER, 0);
    glPixelStorei (GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei (GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei (GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei (GL_UNPACK_ALIGNMENT, 4);

    glBindTexture (GL_TEXTURE_2D, textureId);
    glTexSubImage2D (GL_TEXTURE_2D, 0, 0, 0, textureWidth, textureHeight, GL_BGRA, GL_UNSIGNED_BYTE, pixels);

    glPixelStorei (GL_UNPACK_ALIGNMENT, alignment);
    glPixelStorei (GL_UNPACK_SKIP_PIXELS, skipPixels);
    glPixelStorei (GL_UNPACK_SKIP_ROWS, skipRows);
    glPixelStorei (GL_UNPACK_ROW_LENGTH, rowLength);
    if (unpackBuffer != 0) glBindBuffer (GL_PIXEL_UNPACK_BUFFER, static_cast<GLuint> (unpackBuffer));
}

void QWKTexture::release()
{
    if (textureId != 0)
    {
        const GLuint id = textureId;
        glDeleteTextures (1, &id);
        textureId = 0;
    }
}

std::shared_ptr<QWKRenderTarget> QWKRenderTarget::withOwnFramebuffer (float x, float y, float widthIn, float heightIn)
{
    auto target = std::make_shared<QWKRenderTarget> (x, y, widthIn, heightIn);
    GLuint id = 0;
    glGenFramebuffers (1, &id);
    target->framebufferId = id;
    target->ownsFramebuffer = true;
    return target;
}

void QWKRenderTarget::resize()
{
    if (framebufferId == 0) return;

    const QWKGLStateSaver::Scoped keep { GL_FRAMEBUFFER_BINDING };
    if (colourTexture)
    {
        // The GL texture goes now, even if others still share the object; they are left with
        // textureId 0.
        colourTexture->release();
        colourTexture.reset();
    }
    colourTexture = std::make_shared<QWKTexture> (static_cast<int> (width), static_cast<int> (height));
    colourTexture->position = { position.x, position.y };
    glBindFramebuffer (GL_FRAMEBUFFER, framebufferId);
    glFramebufferTexture2D (GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colourTexture->textureId, 0);
    colourTexture->flipped = true;
}

void QWKRenderTarget::release()
{
    // A framebuffer that is not owned is only forgotten, while a colour texture is released in
    // either case.
    if (ownsFramebuffer && framebufferId != 0)
    {
        const GLuint id = framebufferId;
        glDeleteFramebuffers (1, &id);
    }
    framebufferId = 0;
    if (colourTexture)
    {
        colourTexture->release();
        colourTexture.reset();
    }
}

void QWKGLStateSaver::capture (std::initializer_list<unsigned int> names)
{
    saved.clear();
    for (const auto name : names)
    {
        GLint value = 0;
        glGetIntegerv (name, &value);
        saved[name] = value;
    }
    active = true;
}

void QWKGLStateSaver::restore() const
{
    // The map runs in ascending order of the GL names, so the vertex array (0x85B5) is bound
    // before the element array buffer (0x8895). The order matters because the element buffer
    // binding is stored in the bound vertex array.
    for (const auto& [name, value] : saved)
    {
        const auto id = static_cast<GLuint> (value);
        switch (name)
        {
            case GL_TEXTURE_BINDING_2D: glBindTexture (GL_TEXTURE_2D, id); break;
            case GL_VERTEX_ARRAY_BINDING: glBindVertexArray (id); break;
            case GL_ARRAY_BUFFER_BINDING: glBindBuffer (GL_ARRAY_BUFFER, id); break;
            case GL_ELEMENT_ARRAY_BUFFER_BINDING: glBindBuffer (GL_ELEMENT_ARRAY_BUFFER, id); break;
            case GL_FRAMEBUFFER_BINDING: glBindFramebuffer (GL_FRAMEBUFFER, id); break;
            default: break;
        }
    }
}
