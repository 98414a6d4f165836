// JUCE's X11 declarations (its display connection and its dynamically
// loaded Xlib) come with its headers only on request, before any of them.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "gui/framework/QWKDisplayCheck.h"

#include <GL/glx.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

namespace juce
{

namespace
{

using ErrorHandler = int (*) (::Display*, XErrorEvent*);

// Keeps the X errors of our own requests on one display from the handler
// the host installed (or Xlib's default, which exits) while it lives, and
// records them; every other error goes on to that handler. Xlib keeps one
// handler per process, so the trap is installed only around a few
// synchronous requests on the message thread, with JUCE's display locked.
class XErrorTrap
{
public:
    explicit XErrorTrap (::Display* d) : display (d), symbols (*X11Symbols::getInstance())
    {
        // Errors of earlier requests go to the host's handler first. From
        // here on, an error whose serial is at least that of the last
        // request (the sync's own, which cannot fail) is ours: Mesa reports
        // a context it cannot make with the serial of the last request
        // sent, whatever that was.
        symbols.xSync (display, False);
        firstSerial = NextRequest (display) - 1;
        active.store (this);
        previous = symbols.xSetErrorHandler (&handle);
        outer.store (previous);
    }

    ~XErrorTrap()
    {
        symbols.xSync (display, False);
        // Put back what was there, unless someone replaced ours meanwhile.
        const ErrorHandler current = symbols.xSetErrorHandler (previous);
        if (current != &handle) symbols.xSetErrorHandler (current);
        active.store (nullptr);
    }

    XErrorTrap (const XErrorTrap&) = delete;
    XErrorTrap& operator= (const XErrorTrap&) = delete;

    // Whether a request of ours sent so far failed (waits for the server's
    // answers).
    bool failed()
    {
        symbols.xSync (display, False);
        return trapped;
    }

private:
    static int handle (::Display* d, XErrorEvent* event)
    {
        XErrorTrap* trap = active.load();
        if (trap != nullptr && d == trap->display && event->serial >= trap->firstSerial)
        {
            trap->trapped = true;
            return 0;
        }
        const ErrorHandler next = outer.load();
        return next != nullptr && next != &handle ? next (d, event) : 0;
    }

    ::Display* const display;
    unsigned long firstSerial = 0;
    X11Symbols& symbols;
    ErrorHandler previous = nullptr;
    bool trapped = false;

    static inline std::atomic<XErrorTrap*> active { nullptr };
    // The handler ours replaced, also after the trap ended: a handler that
    // another library installed meanwhile may hand errors on to ours.
    static inline std::atomic<ErrorHandler> outer { nullptr };
};

struct ConfigsDeleter
{
    void operator() (GLXFBConfig* configs) const { X11Symbols::getInstance()->xFree (configs); }
};
using Configs = std::unique_ptr<GLXFBConfig, ConfigsDeleter>;

// JUCE's choice of framebuffer configuration: the format's attributes, with
// the multisampling asked for when any configuration offers it, else
// without; the first match.
Configs chooseConfigs (::Display* display, const OpenGLPixelFormat& format, bool multisampling)
{
    // clang-format off
    std::vector<GLint> attributes {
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
    };
    // clang-format on
    const int screen = X11Symbols::getInstance()->xDefaultScreen (display);
    const auto choose = [&] (const std::vector<GLint>& optional) {
        auto all = attributes;
        all.insert (all.end(), optional.begin(), optional.end());
        all.push_back (None);
        int count = 0;
        Configs configs (glXChooseFBConfig (display, screen, all.data(), &count));
        return count > 0 ? std::move (configs) : Configs();
    };
    if (auto withSamples =
            choose ({ GLX_SAMPLE_BUFFERS, multisampling ? 1 : 0, GLX_SAMPLES, format.multisamplingLevel }))
        return withSamples;
    return choose ({});
}

// The context JUCE's render thread makes on the configuration: of the
// version asked for, core profile, through GLX_ARB_create_context, or (the
// default version, or a driver without the extension) a plain one.
GLXContext createContextLikeJuce (::Display* display, GLXFBConfig config, OpenGLContext::OpenGLVersion version)
{
    int major = 0, minor = 0;
    switch (version)
    {
        case OpenGLContext::openGL3_2: major = 3, minor = 2; break;
        case OpenGLContext::openGL4_1: major = 4, minor = 1; break;
        case OpenGLContext::openGL4_3: major = 4, minor = 3; break;
        case OpenGLContext::defaultGLVersion: break;
    }
    using CreateContextAttribs = GLXContext (*) (::Display*, GLXFBConfig, GLXContext, Bool, const int*);
    const auto create = major > 0 ? reinterpret_cast<CreateContextAttribs> (
                            OpenGLHelpers::getExtensionFunction ("glXCreateContextAttribsARB"))
                                  : nullptr;
    if (create != nullptr)
    {
#if JUCE_DEBUG
        constexpr int flags = GLX_CONTEXT_DEBUG_BIT_ARB;
#else
        constexpr int flags = 0;
#endif
        const int attributes[] { GLX_CONTEXT_MAJOR_VERSION_ARB,
                                 major,
                                 GLX_CONTEXT_MINOR_VERSION_ARB,
                                 minor,
                                 GLX_CONTEXT_PROFILE_MASK_ARB,
                                 GLX_CONTEXT_CORE_PROFILE_BIT_ARB,
                                 GLX_CONTEXT_FLAGS_ARB,
                                 flags,
                                 None };
        // JUCE would go on to a plain context, which cannot be of the
        // version: no context is what the editor gets from it.
        return create (display, config, nullptr, True, attributes);
    }
    return glXCreateNewContext (display, config, GLX_RGBA_TYPE, nullptr, True);
}

} // namespace

bool displayOffersOpenGL (const OpenGLPixelFormat& format, bool multisampling, OpenGLContext::OpenGLVersion version)
{
    auto* display = XWindowSystem::getInstance()->getDisplay();
    if (display == nullptr) return false;

    XWindowSystemUtilities::ScopedXLock lock;

    // Asking GLX anything of a server without the extension only prints
    // Xlib's complaint: the extension is looked up first.
    int opcode = 0, firstEvent = 0, firstError = 0;
    if (! X11Symbols::getInstance()->xQueryExtension (display, "GLX", &opcode, &firstEvent, &firstError)) return false;

    XErrorTrap trap (display);
    const Configs configs = chooseConfigs (display, format, multisampling);
    if (configs == nullptr || trap.failed()) return false;
    // Mesa reports a context it cannot make as an X error of the display
    // (GLXBadFBConfig for a version above the driver's) as well as by
    // returning none.
    GLXContext context = createContextLikeJuce (display, *configs, version);
    const bool created = context != nullptr && ! trap.failed();
    if (context != nullptr) glXDestroyContext (display, context);
    return ! trap.failed() && created;
}

void createMissingWindowAtoms()
{
    auto* windowSystem = XWindowSystem::getInstance();
    auto* display = windowSystem->getDisplay();
    if (display == nullptr) return;

    // Every atom of JUCE's table that it looks up only if it exists.
    const auto& atoms = windowSystem->getAtoms();
    const Atom looked[] { atoms.protocols,
                          atoms.protocolList[XWindowSystemUtilities::Atoms::TAKE_FOCUS],
                          atoms.protocolList[XWindowSystemUtilities::Atoms::DELETE_WINDOW],
                          atoms.protocolList[XWindowSystemUtilities::Atoms::PING],
                          atoms.changeState,
                          atoms.state,
                          atoms.windowType,
                          atoms.windowState,
                          atoms.windowStateHidden };
    if (std::find (std::begin (looked), std::end (looked), (Atom) None) == std::end (looked)) return;

    XWindowSystemUtilities::ScopedXLock lock;
    for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                              "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
        XWindowSystemUtilities::Atoms::getCreating (display, name);
    // The table is JUCE's own member, handed out read-only; it is read on
    // this thread only. Its constructor looks every name up again.
    const_cast<XWindowSystemUtilities::Atoms&> (atoms) = XWindowSystemUtilities::Atoms (display);
}

} // namespace juce
