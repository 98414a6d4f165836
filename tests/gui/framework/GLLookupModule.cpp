// A shared library standing in for a plug-in: the test loads it with
// RTLD_LOCAL, as hosts load plug-ins, so its OpenGL library is not among the
// process's global symbols.

#include "gui/framework/QWKOpenGLContext.h"
#include "platform/gfx/GpuContext.h"

extern "C" __attribute__ ((visibility ("default"))) void lookUpMultisampleEntryPoints (void** texImage2DMultisample,
                                                                                       void** blitFramebuffer)
{
    juce::QWKOpenGLContext context;
    juce::loadGLExtensionFunctions (context);
    *texImage2DMultisample = reinterpret_cast<void*> (context.texImage2DMultisample);
    *blitFramebuffer = reinterpret_cast<void*> (context.blitFramebuffer);
}

extern "C" __attribute__ ((visibility ("default"))) bool drawingLayerFindsTheGLLoader()
{
    return gfx::GpuContext::hasGLLoader();
}
