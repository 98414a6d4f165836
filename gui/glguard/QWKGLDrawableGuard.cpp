#include "gui/glguard/QWKGLDrawableGuard.h"

#include "gui/framework/QWKDisplayCheck.h"
#include "gui/framework/QWKDisplayLoss.h"
#include "gui/framework/QWKRenderThreadStop.h"

// a tie to JUCE's internals: docs/developers.md
extern "C" int __wrap_glXMakeCurrent (_XDisplay* display, unsigned long drawable, __GLXcontextRec* context)
{
    if (context != nullptr && ! juce::openGLMayUseDrawable (display, drawable, true))
    {
        juce::frameRefused();
        return 0;
    }
    const juce::DisplayLockGivenBack unlocked (display);
    const int made = __real_glXMakeCurrent (display, drawable, context);
    // The server went away during the call: Mesa may have read the
    // drawable's size from a reply that never came. Nothing draws with it.
    // a tie to Mesa's internals: docs/developers.md
    if (context != nullptr && made != 0 && juce::displayLost (display))
    {
        __real_glXMakeCurrent (display, 0, nullptr);
        juce::frameRefused();
        return 0;
    }
    return made;
}

// a tie to JUCE's internals: docs/developers.md
extern "C" void* __wrap_dlsym (void* library, const char* name)
{
    return juce::displayLockFunctionFor (name, __real_dlsym (library, name));
}

extern "C" void __wrap_glXSwapBuffers (_XDisplay* display, unsigned long drawable)
{
    if (! juce::openGLMayUseDrawable (display, drawable, false)) return;
    const juce::DisplayLockGivenBack unlocked (display);
    __real_glXSwapBuffers (display, drawable);
}
