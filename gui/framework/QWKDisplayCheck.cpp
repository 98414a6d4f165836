// JUCE's X11 declarations (its display connection and its dynamically
// loaded Xlib) come with its headers only on request, before any of them.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "gui/framework/QWKDisplayCheck.h"

#include "gui/framework/QWKDisplayLoss.h"
#include "gui/framework/QWKExitFunctionsHeldBack.h"
#include "gui/framework/QWKRenderThreadStop.h"

#include <GL/glx.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include <cstdio>
#include <cstdlib>

#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

// Xlib's interface for extension writers: the display's per-error hook
// (XESetWireToError) and its table. Last: it defines min and max.
// a tie to Xlib's internals: docs/developers.md
#include <X11/Xlibint.h>
#undef min
#undef max

namespace juce
{

namespace
{

// ---- The errors of JUCE's display ------------------------------------------

using WireToError = Bool (*) (::Display*, XErrorEvent*, xError*);
using SetWireToError = WireToError (*) (::Display*, int, WireToError);

// The newest serial of an error kept on JUCE's display (0: none yet).
std::atomic<unsigned long> newestKeptSerial { 0 };

// Requests whose errors are expected (XErrorTrap) are running.
std::atomic<int> trapsRunning { 0 };

// A kept error, one line appended to the file OSTREL_X_ERROR_LOG names,
// when it names one and no trap expects errors: the tests check that an
// editor living as it should causes none (they no longer end the host), and
// a user can see what a host that destroyed its window first caused.
// Written whole with plain system calls: Xlib may hold the display's lock.
void report (const XErrorEvent& error)
{
    static const char* const log = std::getenv ("OSTREL_X_ERROR_LOG");
    if (log == nullptr || *log == 0 || trapsRunning.load() > 0) return;
    char line[160];
    const int length =
        std::snprintf (line, sizeof line, "X error kept from the host: error %d, request %d.%d, resource 0x%lx\n",
                       (int) error.error_code, (int) error.request_code, (int) error.minor_code, error.resourceid);
    if (length <= 0) return;
    const int file = ::open (log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (file < 0) return;
    [[maybe_unused]] const auto written = ::write (file, line, std::min (sizeof line - 1, (std::size_t) length));
    ::close (file);
}

// Xlib asks a display's hook for an error's code before it calls the
// process's error handler, and calls the handler only when the hook says
// so. On JUCE's display every hook says no: the error is only noted.
Bool keepError (::Display*, XErrorEvent* error, xError*)
{
    unsigned long newest = newestKeptSerial.load();
    while (error->serial > newest && ! newestKeptSerial.compare_exchange_weak (newest, error->serial))
    {}
    report (*error);
    return False;
}

// XESetWireToError, from the Xlib JUCE loaded (it is not among the
// functions JUCE looks up, and the binaries do not link Xlib).
SetWireToError findSetWireToError()
{
    void* xlib = ::dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (xlib == nullptr) return nullptr;
    auto* set = reinterpret_cast<SetWireToError> (::dlsym (xlib, "XESetWireToError"));
    ::dlclose (xlib); // JUCE's own reference keeps it loaded
    return set;
}

// Whether a request on JUCE's display sent from here on fails. The display
// keeps its errors (keepDisplayErrorsFromTheHost); this reads the newest
// serial noted since it began.
class XErrorTrap
{
public:
    explicit XErrorTrap (::Display* d) : display (d), symbols (*X11Symbols::getInstance())
    {
        keepDisplayErrorsFromTheHost();
        // From here on, an error whose serial is at least that of the last
        // request (the sync's own, which cannot fail) is ours: Mesa reports
        // a context it cannot make with the serial of the last request
        // sent, whatever that was.
        symbols.xSync (display, False);
        firstSerial = NextRequest (display) - 1;
        ++trapsRunning;
    }

    ~XErrorTrap()
    {
        symbols.xSync (display, False);
        --trapsRunning;
    }

    XErrorTrap (const XErrorTrap&) = delete;
    XErrorTrap& operator= (const XErrorTrap&) = delete;

    // Whether a request of ours sent so far failed (waits for the server's
    // answers).
    bool failed()
    {
        symbols.xSync (display, False);
        return newestKeptSerial.load() >= firstSerial;
    }

private:
    ::Display* const display;
    unsigned long firstSerial = 0;
    X11Symbols& symbols;
};

struct ConfigsDeleter
{
    void operator() (GLXFBConfig* configs) const { X11Symbols::getInstance()->xFree (configs); }
};
using Configs = std::unique_ptr<GLXFBConfig, ConfigsDeleter>;

// JUCE's choice of framebuffer configuration: the format's attributes, with
// the multisampling asked for when any configuration offers it, else
// without; the first match.
// a tie to JUCE's internals: docs/developers.md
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
// a tie to JUCE's internals: docs/developers.md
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

// The drawables found gone, newest last: a ring, as only the few of the
// editors open now matter. A drawable's id is not given out again by its
// connection.
constexpr std::size_t goneSlots = 16;
std::atomic<unsigned long> goneDrawables[goneSlots] {};
std::atomic<std::size_t> nextGoneSlot { 0 };

bool isKnownGone (unsigned long drawable)
{
    return std::any_of (std::begin (goneDrawables), std::end (goneDrawables),
                        [drawable] (const auto& gone) { return gone.load() == drawable; });
}

// A display that is new to the hooks (JUCE's first, or one JUCE connected
// after the last went away) starts with nothing of the last: its serials
// start again, and its server gives out the same ids.
// a tie to Xlib's internals: docs/developers.md
void forgetTheLastDisplay()
{
    newestKeptSerial.store (0);
    for (auto& gone : goneDrawables)
        gone.store (0);
}

// Whether the server has the drawable (its error, if not, kept).
bool serverHas (::Display* display, unsigned long drawable)
{
    ::Window root = 0;
    int x = 0, y = 0;
    unsigned int width = 0, height = 0, border = 0, depth = 0;
    XWindowSystemUtilities::ScopedXLock lock;
    return X11Symbols::getInstance()->xGetGeometry (display, drawable, &root, &x, &y, &width, &height, &border, &depth)
           != 0;
}

} // namespace

bool isWindowOnDisplay (unsigned long window)
{
    auto* display = XWindowSystem::getInstance()->getDisplay();
    if (display == nullptr || window == None) return false;
    keepDisplayErrorsFromTheHost();
    XWindowAttributes attributes {};
    XWindowSystemUtilities::ScopedXLock lock;
    return X11Symbols::getInstance()->xGetWindowAttributes (display, window, &attributes) != 0;
}

bool openGLMayUseDrawable (void* display, unsigned long drawable, bool askServer)
{
    if (drawable == None) return true;
    if (isKnownGone (drawable) || displayLost (display)) return false;
    if (! askServer || serverHas (static_cast<::Display*> (display), drawable)) return true;
    goneDrawables[nextGoneSlot.fetch_add (1) % goneSlots].store (drawable);
    return false;
}

void keepDisplayErrorsFromTheHost()
{
    auto* display = XWindowSystem::getInstance()->getDisplay();
    if (display == nullptr) return;
    keepDisplayLossFromTheHost();
    XWindowSystemUtilities::ScopedXLock lock;
    // The table exists once anything set a hook; ours fill every entry.
    if (display->error_vec != nullptr && display->error_vec[1] == &keepError) return;
    static const SetWireToError set = findSetWireToError();
    if (set == nullptr) return;
    forgetTheLastDisplay();
    // Error code 0 is no error; every other code, core and extensions'.
    for (int code = 1; code < 256; ++code)
        set (display, code, &keepError);
}

namespace
{

// A frame buffer of JUCE's kind cleared with the current context, through
// Mesa's own entry points (JUCE's table is loaded for its contexts only).
void clearAFrameBuffer()
{
    const auto find = [] (auto& function, const char* name) {
        function = reinterpret_cast<std::remove_reference_t<decltype (function)>> (
            glXGetProcAddressARB (reinterpret_cast<const GLubyte*> (name)));
        return function != nullptr;
    };
    void (*genTextures) (GLsizei, GLuint*) = nullptr;
    void (*deleteTextures) (GLsizei, const GLuint*) = nullptr;
    void (*bindTexture) (GLenum, GLuint) = nullptr;
    void (*texImage2D) (GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*) = nullptr;
    void (*genFrameBuffers) (GLsizei, GLuint*) = nullptr;
    void (*deleteFrameBuffers) (GLsizei, const GLuint*) = nullptr;
    void (*bindFrameBuffer) (GLenum, GLuint) = nullptr;
    void (*frameBufferTexture2D) (GLenum, GLenum, GLenum, GLuint, GLint) = nullptr;
    void (*clear) (GLbitfield) = nullptr;
    void (*finish)() = nullptr;
    if (! (find (genTextures, "glGenTextures") && find (deleteTextures, "glDeleteTextures")
           && find (bindTexture, "glBindTexture") && find (texImage2D, "glTexImage2D")
           && find (genFrameBuffers, "glGenFramebuffers") && find (deleteFrameBuffers, "glDeleteFramebuffers")
           && find (bindFrameBuffer, "glBindFramebuffer") && find (frameBufferTexture2D, "glFramebufferTexture2D")
           && find (clear, "glClear") && find (finish, "glFinish")))
        return;
    using namespace juce::gl;
    GLuint texture = 0, frameBuffer = 0;
    genTextures (1, &texture);
    bindTexture (GL_TEXTURE_2D, texture);
    // As JUCE's frame buffers make theirs.
    texImage2D (GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_BGRA_EXT, GL_UNSIGNED_BYTE, nullptr);
    genFrameBuffers (1, &frameBuffer);
    bindFrameBuffer (GL_FRAMEBUFFER, frameBuffer);
    frameBufferTexture2D (GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    clear (GL_COLOR_BUFFER_BIT);
    finish();
    bindFrameBuffer (GL_FRAMEBUFFER, 0);
    deleteFrameBuffers (1, &frameBuffer);
    deleteTextures (1, &texture);
}

// Mesa's software renderer and its shader compiler (LLVM) register
// destructors of their own, which exit() runs, when a code path of theirs
// first runs in the process: a context first made current on a window
// compiles with LLVM, a texture format first used fills a table. Run first
// on the render thread, in its first frame, they came after the stop that
// must precede them (QWKRenderThreadStop.h) had joined exit()'s list: a
// thread other than the main one that called exit() then had the render
// thread, still compiling, meet LLVM's objects destroyed (SIGSEGV in 22 of
// 40 hosts that exited as soon as the render thread ran). So the check's
// context runs them first, on a thread of its own (nothing of the host's
// thread's OpenGL is touched): made current on a window of the
// configuration's that is never shown (made current without one, the
// context compiled nothing), a frame buffer cleared. What they register is
// held back until the set-up ends (the caller's QWKExitFunctionsHeldBack),
// and the stop, which then waits for the set-up, is older than none of it.
// Not begun once the process is ending. No display lock held.
// a tie to Mesa's internals: docs/developers.md
constexpr const char* firstPathsThreadName = "GL first paths";

void runMesasFirstCodePaths (::Display* display, GLXFBConfig config, GLXContext context)
{
    auto& x = *X11Symbols::getInstance();
    XVisualInfo* visual = glXGetVisualFromFBConfig (display, config);
    if (visual == nullptr) return;
    ::Window window = 0;
    Colormap colours = 0;
    {
        XWindowSystemUtilities::ScopedXLock lock;
        const auto root = x.xRootWindow (display, visual->screen);
        colours = x.xCreateColormap (display, root, visual->visual, AllocNone);
        XSetWindowAttributes attributes {};
        attributes.colormap = colours;
        window = x.xCreateWindow (display, root, 0, 0, 16, 16, 0, visual->depth, InputOutput, visual->visual,
                                  CWColormap, &attributes);
        x.xSync (display, False);
    }
    x.xFree (visual);
    std::thread ([display, context, window] {
        // Known by this name to debuggers and to the tests' hosts.
        ::pthread_setname_np (::pthread_self(), firstPathsThreadName);
        QWKExitFunctionsHeldBack::holdBackHere();
        thisThreadKeepsDisplayLoss();
        if (processEnding() || glXMakeCurrent (display, window, context) == False) return;
        clearAFrameBuffer();
        glXMakeCurrent (display, None, nullptr);
    }).join();
    // The window goes once the context is released from it.
    XWindowSystemUtilities::ScopedXLock lock;
    x.xDestroyWindow (display, window);
    x.xFreeColormap (display, colours);
}

} // namespace

bool displayOffersOpenGL (const OpenGLPixelFormat& format, bool multisampling, OpenGLContext::OpenGLVersion version)
{
    auto* display = XWindowSystem::getInstance()->getDisplay();
    // Mesa, asked anything over a lost connection, reads replies it never
    // got.
    if (display == nullptr || displayLost (display)) return false;
    // From here until the check ends, exit() waits for it
    // (QWKRenderThreadStop.h): the driver's destructors would otherwise run
    // under the calls below.
    const GraphicsSetUp setUp;
    if (! setUp) return false;

    GLXContext context = nullptr;
    GLXFBConfig firstConfig = nullptr;
    {
        XWindowSystemUtilities::ScopedXLock lock;

        // Asking GLX anything of a server without the extension only prints
        // Xlib's complaint: the extension is looked up first.
        int opcode = 0, firstEvent = 0, firstError = 0;
        if (! X11Symbols::getInstance()->xQueryExtension (display, "GLX", &opcode, &firstEvent, &firstError))
            return false;

        XErrorTrap trap (display);
        const Configs configs = chooseConfigs (display, format, multisampling);
        // The first GLX call loads the driver, which registers its
        // destructors as it loads, after the stop: the stop goes in front
        // of them again at once (an exit() in between is the window the
        // docs give). Once the process is ending, no context is made.
        if (! setUp.goesOn()) return false;
        if (configs == nullptr || trap.failed()) return false;
        // Mesa reports a context it cannot make as an X error of the display
        // (GLXBadFBConfig for a version above the driver's) as well as by
        // returning none.
        context = createContextLikeJuce (display, *configs, version);
        firstConfig = *configs;
        if (context == nullptr || trap.failed())
        {
            if (context != nullptr) glXDestroyContext (display, context);
            return false;
        }
    }
    // Once per load of the binary, the driver now loaded (with the
    // destructors it registered as it loaded, which the stop now follows).
    static std::atomic<bool> firstPathsRan { false };
    std::optional<QWKExitFunctionsHeldBack> heldBack;
    if (setUp.goesOn() && ! firstPathsRan.exchange (true))
    {
        heldBack.emplace();
        runMesasFirstCodePaths (display, firstConfig, context);
    }
    XWindowSystemUtilities::ScopedXLock lock;
    glXDestroyContext (display, context);
    return true;
}

// a tie to JUCE's internals: docs/developers.md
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
