#include "gui/framework/QWKGPUResources.h"

#include <juce_opengl/juce_opengl.h>

void QWKTexture::release()
{
    if (textureId != 0)
    {
        juce::gl::glDeleteTextures (1, &textureId);
        textureId = 0;
    }
}

void QWKRenderTarget::release()
{
    if (ownsFramebuffer && framebufferId != 0) juce::gl::glDeleteFramebuffers (1, &framebufferId);
    framebufferId = 0;
    if (colourTexture)
    {
        colourTexture->release();
        colourTexture.reset();
    }
}
