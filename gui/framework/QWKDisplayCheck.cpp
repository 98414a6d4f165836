// JUCE's X11 declarations (its display connection and its dynamically
// loaded Xlib) come with its headers only on request, before any of them.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "gui/framework/QWKOpenGLContext.h"

#include <GL/glx.h>

#include <vector>

namespace juce
{

bool displayOffersOpenGL (const OpenGLPixelFormat& format)
{
    auto* display = XWindowSystem::getInstance()->getDisplay();
    if (display == nullptr) return false;

    XWindowSystemUtilities::ScopedXLock lock;

    // Asking GLX anything of a server without the extension only prints
    // Xlib's complaint: the extension is looked up first.
    int opcode = 0, firstEvent = 0, firstError = 0;
    if (! X11Symbols::getInstance()->xQueryExtension (display, "GLX", &opcode, &firstEvent, &firstError)) return false;

    // The attributes JUCE asks for, without the optional multisampling it
    // drops when nothing offers it, in pairs of name and value.
    // clang-format off
    const std::vector<GLint> attributes {
        GLX_RENDER_TYPE,      GLX_RGBA_BIT,
        GLX_DOUBLEBUFFER,     True,
        GLX_RED_SIZE,         format.redBits,
        GLX_GREEN_SIZE,       format.greenBits,
        GLX_BLUE_SIZE,        format.blueBits,
        GLX_ALPHA_SIZE,       format.alphaBits,
        GLX_DEPTH_SIZE,       format.depthBufferBits,
        GLX_STENCIL_SIZE,     format.stencilBufferBits,
        GLX_ACCUM_RED_SIZE,   format.accumulationBufferRedBits,
        GLX_ACCUM_GREEN_SIZE, format.accumulationBufferGreenBits,
        GLX_ACCUM_BLUE_SIZE,  format.accumulationBufferBlueBits,
        GLX_ACCUM_ALPHA_SIZE, format.accumulationBufferAlphaBits,
        None,
    };
    // clang-format on
    int count = 0;
    GLXFBConfig* configs =
        glXChooseFBConfig (display, X11Symbols::getInstance()->xDefaultScreen (display), attributes.data(), &count);
    if (configs != nullptr) X11Symbols::getInstance()->xFree (configs);
    return configs != nullptr && count > 0;
}

} // namespace juce
