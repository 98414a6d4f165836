/*
 * Draws an already bound texture as a shifted rectangle, fills in two GL function pointers,
 * manages a multisample framebuffer and tests a GL version text. The shader program for the draw
 * is built on first use and then stays with its context, so later frames only set uniforms and
 * upload four corners. The pointer lookup has to run before a multisample target is created,
 * because creation gives up when the texture function is empty. Creation starts by releasing the
 * target, so the same struct can be passed again for a new size.
 */
#include "gui/framework/QWKOpenGLContext.h"

#include <algorithm>
#include <cctype>

namespace juce
{

using namespace gl;

namespace
{

// The program of copyTextureOffset, kept in the context's associated
// objects until the context goes (its destructor deletes the GL program).
struct OverlayOffsetShaderProgram : public ReferenceCountedObject
{
    static constexpr const char* name = "juceGLComponentOverlayOffsetShader";

    // The position initialiser calls build(), which compiles and links the program before any
    // attribute or uniform is looked up by name. This relies on program being declared first,
    // position second and the uniforms after them, since members are initialised in declaration
    // order.
    explicit OverlayOffsetShaderProgram (OpenGLContext& context)
        : program (context), position (build (program), "position"), screenSize (program, "screenSize"),
          imageTexture (program, "imageTexture"), textureBounds (program, "textureBounds"), vOffset (program, "vOffset")
    {}

    // Returns the context's program, creating it on the first call. The cast is unchecked, so no
    // other type may be stored under this name. The context holds the object by reference count,
    // so callers must not delete it.
    static OverlayOffsetShaderProgram& select (OpenGLContext& context)
    {
        auto* p = static_cast<OverlayOffsetShaderProgram*> (context.getAssociatedObject (name));
        if (p == nullptr)
        {
            p = new OverlayOffsetShaderProgram (context);
            context.setAssociatedObject (name, p);
        }
        return *p;
    }

    // Written in JUCE's shader dialect and translated to the context's
    // shading-language version.
    static OpenGLShaderProgram& build (OpenGLShaderProgram& p)
    {
        // Positions are pixels with y pointing down. In a context 800 wide, x = 400 gives 400 /
        // 400 - 1 = 0, the centre, and y = 0 gives 1, the top edge. The texture's v is flipped
        // because GL counts it from the bottom. A vOffset.x of 0.25 samples a quarter of the
        // texture further left, which moves the picture right; a positive vOffset.y moves it down.
        p.addVertexShader (OpenGLHelpers::translateVertexShaderToV3 (
            "attribute " JUCE_HIGHP " vec2 position;"
            "uniform " JUCE_HIGHP " vec2 screenSize;"
            "uniform " JUCE_HIGHP " float textureBounds[4];"
            "uniform " JUCE_HIGHP " vec2 vOffset;"
            "varying " JUCE_HIGHP " vec2 texturePos;"
            "void main()"
            "{"
            "  " JUCE_HIGHP " vec2 scaled = position / (0.5 * screenSize.xy);"
            "  gl_Position = vec4 (scaled.x - 1.0, 1.0 - scaled.y, 0, 1.0);"
            "  texturePos = (position - vec2 (textureBounds[0], textureBounds[1]))"
            "             / vec2 (textureBounds[2], textureBounds[3]);"
            "  texturePos = vec2 (texturePos.x - vOffset.x, (1.0 - texturePos.y) + vOffset.y);"
            "}"));
        p.addFragmentShader (
            OpenGLHelpers::translateFragmentShaderToV3 ("uniform sampler2D imageTexture;"
                                                        "varying " JUCE_HIGHP " vec2 texturePos;"
                                                        "void main()"
                                                        "{"
                                                        "  gl_FragColor = texture2D (imageTexture, texturePos);"
                                                        "}"));
        p.link();
        return p;
    }

    OpenGLShaderProgram program;
    OpenGLShaderProgram::Attribute position;
    OpenGLShaderProgram::Uniform screenSize, imageTexture, textureBounds, vOffset;
};

} // namespace

void QWKOpenGLContext::copyTextureOffset (const Rectangle<int>& targetClipArea,
                                          const Rectangle<int>& anchorPosAndTextureSize, int contextWidth,
                                          int contextHeight, float offsetX, float offsetY)
{
    // The shader divides by half of this size.
    if (contextWidth <= 0 || contextHeight <= 0) return;

    glBlendFunc (GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glEnable (GL_BLEND);
    // The rectangle is drawn at depth 0 and must not be rejected by depths already in the buffer.
    // The test is turned back on at the end only if it was on here; the blend settings are not put
    // back.
    const bool depthWasOn = glIsEnabled (GL_DEPTH_TEST) == GL_TRUE;
    if (depthWasOn) glDisable (GL_DEPTH_TEST);

    if (areShadersAvailable())
    {
        auto& p = OverlayOffsetShaderProgram::select (*this);
        p.program.use();
        const GLfloat bounds[] = { static_cast<GLfloat> (anchorPosAndTextureSize.getX()),
                                   static_cast<GLfloat> (anchorPosAndTextureSize.getY()),
                                   static_cast<GLfloat> (anchorPosAndTextureSize.getWidth()),
                                   static_cast<GLfloat> (anchorPosAndTextureSize.getHeight()) };
        p.textureBounds.set (bounds, 4);
        // The sampler reads texture unit 0, so the caller's texture has to be bound on that unit.
        p.imageTexture.set (0);
        p.screenSize.set (static_cast<GLfloat> (contextWidth), static_cast<GLfloat> (contextHeight));
        p.vOffset.set (offsetX, offsetY);

        const auto x = static_cast<GLshort> (targetClipArea.getX());
        const auto y = static_cast<GLshort> (targetClipArea.getY());
        const auto right = static_cast<GLshort> (targetClipArea.getRight());
        const auto bottom = static_cast<GLshort> (targetClipArea.getBottom());
        // Corner order for a triangle strip: bottom left, bottom right, top left, top right.
        const GLshort points[] = { x, bottom, right, bottom, x, y, right, y };

        GLuint buffer = 0;
        glGenBuffers (1, &buffer);
        glBindBuffer (GL_ARRAY_BUFFER, buffer);
        glBufferData (GL_ARRAY_BUFFER, sizeof (points), points, GL_STATIC_DRAW);
        const auto index = static_cast<GLuint> (p.position.attributeID);
        // With a buffer bound, the null pointer means offset 0 into it, so the bind must come
        // first. The stride of 4 is two 2-byte shorts, and GL_FALSE keeps them as pixel values
        // instead of scaling them to -1..1.
        glVertexAttribPointer (index, 2, GL_SHORT, GL_FALSE, 4, nullptr);
        glEnableVertexAttribArray (index);
        glDrawArrays (GL_TRIANGLE_STRIP, 0, 4);
        glBindBuffer (GL_ARRAY_BUFFER, 0);
        glDeleteBuffers (1, &buffer);
        glUseProgram (0);
        glDisableVertexAttribArray (index);
    }

    if (depthWasOn) glEnable (GL_DEPTH_TEST);
}

void loadGLExtensionFunctions (QWKOpenGLContext& context)
{
    // JUCE's loader has already asked the platform for these when the
    // context was initialised; a context that predates that (or a caller
    // outside a JUCE context) gets them from the platform loader directly.
    if (context.texImage2DMultisample == nullptr)
    {
        context.texImage2DMultisample = glTexImage2DMultisample;
        if (context.texImage2DMultisample == nullptr)
            context.texImage2DMultisample = reinterpret_cast<QWKOpenGLContext::TexImage2DMultisampleFunction> (
                OpenGLHelpers::getExtensionFunction ("glTexImage2DMultisample"));
    }
    if (context.blitFramebuffer == nullptr)
    {
        context.blitFramebuffer = glBlitFramebuffer;
        if (context.blitFramebuffer == nullptr)
            context.blitFramebuffer = reinterpret_cast<QWKOpenGLContext::BlitFramebufferFunction> (
                OpenGLHelpers::getExtensionFunction ("glBlitFramebuffer"));
    }
}

bool isGLContextCurrent() { return OpenGLContext::getCurrentContext() != nullptr; }

void releaseMultisampleFramebuffer (QWKMultisampleTarget& target)
{
    if (isGLContextCurrent())
    {
        if (target.textureId != 0)
        {
            const GLuint id = target.textureId;
            glDeleteTextures (1, &id);
        }
        if (target.framebufferId != 0)
        {
            const GLuint id = target.framebufferId;
            glDeleteFramebuffers (1, &id);
        }
    }
    // Clearing the ids makes a repeated release harmless. The samples setting is kept for the next
    // creation.
    target.textureId = 0;
    target.framebufferId = 0;
    target.width = target.height = 0;
}

void createMultisampleFramebuffer (QWKMultisampleTarget& target, QWKOpenGLContext& context, int width, int height)
{
    releaseMultisampleFramebuffer (target);
    if (context.texImage2DMultisample == nullptr || width <= 0 || height <= 0) return;

    GLuint id = 0;
    glGenFramebuffers (1, &id);
    target.framebufferId = id;
    glBindFramebuffer (GL_FRAMEBUFFER, target.framebufferId);
    glGenTextures (1, &id);
    target.textureId = id;
    glBindTexture (GL_TEXTURE_2D_MULTISAMPLE, target.textureId);

    GLint maxSamples = 0;
    glGetIntegerv (GL_MAX_SAMPLES, &maxSamples);
    // A request for 4 gives 4 when the limit is 8 and 2 when it is 2; a limit of 0 still gives 1.
    const auto samples = std::max (1, std::min<int> (target.samples, maxSamples));
    context.texImage2DMultisample (GL_TEXTURE_2D_MULTISAMPLE, samples, GL_RGBA, width, height, GL_TRUE);

    glBindTexture (GL_TEXTURE_2D_MULTISAMPLE, 0);
    glFramebufferTexture2D (GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D_MULTISAMPLE, target.textureId, 0);
    // Leaves framebuffer 0 bound, not the one bound before the call, so a caller drawing elsewhere
    // must bind its own again.
    glBindFramebuffer (GL_FRAMEBUFFER, 0);

    // The size is set last, so exists() turns true only once the texture is attached.
    target.width = width;
    target.height = height;
}

bool isGLVersionAtLeast3_2 (const char* versionText)
{
    if (versionText == nullptr) return false;

    // Digits, a dot, digits: read as numbers rather than with the C
    // library, whose decimal point follows the host's locale.
    const char* p = versionText;
    // Moves p past the digits it reads; without a leading digit it returns false and leaves p and
    // value alone. Reading stops once value reaches 100000, which keeps a long run of digits from
    // overflowing.
    const auto readNumber = [&p] (long& value) {
        if (! std::isdigit (static_cast<unsigned char> (*p))) return false;
        value = 0;
        while (std::isdigit (static_cast<unsigned char> (*p)) && value < 100000)
            value = value * 10 + (*p++ - '0');
        return true;
    };

    long major = 0, minor = 0;
    if (! readNumber (major)) return false;
    if (*p == '.')
    {
        ++p;
        // A missing minor number counts as 0, so "4." passes and "3." fails.
        if (! readNumber (minor)) minor = 0;
    }
    // Comparing whole numbers lets "3.10" pass as minor 10, where a decimal reading would make it
    // 3.1.
    return major > 3 || (major == 3 && minor >= 2);
}

} // namespace juce
