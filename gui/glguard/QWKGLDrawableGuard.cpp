#include "gui/glguard/QWKGLDrawableGuard.h"

#include "gui/framework/QWKDisplayCheck.h"

extern "C" int __wrap_glXMakeCurrent (_XDisplay* display, unsigned long drawable, __GLXcontextRec* context)
{
    if (context != nullptr && ! juce::openGLMayUseDrawable (display, drawable, true)) return 0;
    return __real_glXMakeCurrent (display, drawable, context);
}

extern "C" void __wrap_glXSwapBuffers (_XDisplay* display, unsigned long drawable)
{
    if (juce::openGLMayUseDrawable (display, drawable, false)) __real_glXSwapBuffers (display, drawable);
}
