/*
 * Draws textures as rectangles with one shader program and one quad, into whichever render target
 * is on top of a stack. A frame pushes its target, which binds the framebuffer and hands the
 * target's origin and size to the quad; drawTexture turns positions into clip space from those
 * values, so it depends on the latest push or pop. The pop that empties the stack restores the
 * captured GL bindings and deletes the resources marked for release. All of it issues GL calls, so
 * the context must be current, from construction to releaseAll.
 */
#include "gui/framework/QWKGPURenderer.h"

#include <juce_opengl/juce_opengl.h>

#include <algorithm>

using namespace juce::gl;

// GLSL 1.50 is the language of OpenGL 3.2, the version the editor's context
// asks for; a "#version 330" program would fail to compile on a driver that
// gives exactly 3.2 and nothing would be composited.
const char* const SingleQuadRender::vertexShaderSource = R"(#version 150
in vec3 position;
in vec2 texcoord_in;
out vec2 texcoord_from_vshader;
uniform vec4 Loc;
uniform vec2 ViewportSize;
uniform vec2 TextureOffset;
uniform vec3 TextureScale;
void main()
{
    // TextureScale.z = 1 mirrors the rows (textures a framebuffer drew).
    vec2 t = vec2 (texcoord_in.x, texcoord_in.y + TextureScale.z - 2.0 * texcoord_in.y * TextureScale.z);
    texcoord_from_vshader = (t + TextureOffset) * TextureScale.xy;
    vec2 p = ((Loc.xy + Loc.zw * position.xy) / ViewportSize) * 2.0 - 1.0;
    gl_Position = vec4 (p.x, p.y, position.z, 1.0);
}
)";

// Every texture holds premultiplied colour, so all four channels scale.
const char* const SingleQuadRender::fragmentShaderSource = R"(#version 150
in vec2 texcoord_from_vshader;
out vec4 outColor;
uniform sampler2D texSampler;
uniform float ExtraAlpha;
void main()
{
    outColor = texture (texSampler, texcoord_from_vshader) * ExtraAlpha;
}
)";

namespace
{

// Compile errors are not reported: the log is read and dropped.
GLuint compile (GLenum type, const char* source)
{
    const GLuint id = glCreateShader (type);
    glShaderSource (id, 1, &source, nullptr);
    glCompileShader (id);
    GLint ok = GL_FALSE;
    glGetShaderiv (id, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE)
    {
        GLchar log[512] {};
        glGetShaderInfoLog (id, sizeof (log), nullptr, log);
    }
    return id;
}

} // namespace

// Asks the driver once per name and answers from the cache afterwards. A name the linked program
// lacks gives -1, which is cached too; glUniform calls ignore that location silently. Locations
// belong to one linked program, so programId must be set before the first call.
std::int32_t Shader::uniformLocation (const std::string& name)
{
    if (const auto found = locationCache.find (name); found != locationCache.end()) return found->second;
    const GLint location = glGetUniformLocation (programId, name.c_str());
    locationCache.emplace (name, location);
    return location;
}

SingleQuadRender::SingleQuadRender() : shader (std::make_shared<Shader>())
{
    // Lives until the constructor returns, so it spans every vertex array and buffer bind below.
    const QWKGLStateSaver::Scoped keep { GL_VERTEX_ARRAY_BINDING, GL_ARRAY_BUFFER_BINDING,
                                         GL_ELEMENT_ARRAY_BUFFER_BINDING };

    const GLuint vertex = compile (GL_VERTEX_SHADER, vertexShaderSource);
    const GLuint fragment = compile (GL_FRAGMENT_SHADER, fragmentShaderSource);
    const GLuint program = glCreateProgram();
    glAttachShader (program, vertex);
    glAttachShader (program, fragment);
    // Takes effect only at the next link, so it has to come before glLinkProgram.
    glBindFragDataLocation (program, 0, "outColor");
    glLinkProgram (program);
    GLint linked = GL_FALSE;
    glGetProgramiv (program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE)
    {
        GLchar log[512] {};
        glGetProgramInfoLog (program, sizeof (log), nullptr, log);
    }
    // A shader that is deleted while attached lives on until its program goes; detaching first
    // lets both be freed here, as the linked program no longer needs them.
    glDetachShader (program, vertex);
    glDetachShader (program, fragment);
    glDeleteShader (vertex);
    glDeleteShader (fragment);
    shader->programId = program;

    // The order is a contract with drawTexture, which takes the locations by position, not by
    // name: a uniform added or moved here must be added or moved there too.
    const char* names[] = { "Loc", "ViewportSize", "TextureOffset", "TextureScale", "ExtraAlpha" };
    for (std::size_t i = 0; i < shader->uniformLocations.size(); ++i)
        shader->uniformLocations[i] = shader->uniformLocation (names[i]);

    GLuint id = 0;
    glGenVertexArrays (1, &id);
    vertexArrayId = id;
    glBindVertexArray (vertexArrayId);

    glGenBuffers (1, &id);
    vertexBufferId = id;
    glBindBuffer (GL_ARRAY_BUFFER, vertexBufferId);
    constexpr auto positionBytes = sizeof (positions);
    constexpr auto texcoordBytes = sizeof (textureCoordinates);
    // One buffer holds two tightly packed blocks, all positions and then all texture coordinates,
    // so the second block starts at byte positionBytes.
    glBufferData (GL_ARRAY_BUFFER, positionBytes + texcoordBytes, nullptr, GL_STATIC_DRAW);
    glBufferSubData (GL_ARRAY_BUFFER, 0, positionBytes, positions.data());
    glBufferSubData (GL_ARRAY_BUFFER, positionBytes, texcoordBytes, textureCoordinates.data());

    glGenBuffers (1, &id);
    elementBufferId = id;
    // The vertex array bound above records this element buffer and the attribute pointers set
    // below, which is why drawTexture binds the vertex array alone.
    glBindBuffer (GL_ELEMENT_ARRAY_BUFFER, elementBufferId);
    glBufferData (GL_ELEMENT_ARRAY_BUFFER, sizeof (indices), indices.data(), GL_STATIC_DRAW);

    // texcoord_in is only wired when position was found: without positions
    // the quad cannot be drawn anyway.
    const GLint position = glGetAttribLocation (program, "position");
    if (position >= 0)
    {
        glVertexAttribPointer (static_cast<GLuint> (position), 3, GL_FLOAT, GL_FALSE, 0, nullptr);
        glEnableVertexAttribArray (static_cast<GLuint> (position));

        const GLint texcoord = glGetAttribLocation (program, "texcoord_in");
        if (texcoord >= 0)
        {
            // With a buffer bound, the last argument is a byte offset into it, not an address.
            glVertexAttribPointer (static_cast<GLuint> (texcoord), 2, GL_FLOAT, GL_FALSE, 0,
                                   reinterpret_cast<const void*> (positionBytes));
            glEnableVertexAttribArray (static_cast<GLuint> (texcoord));
        }
    }
}

void SingleQuadRender::drawTexture (const QWKTexture& t)
{
    auto& s = *shader;
    glUseProgram (s.programId);
    s.nextUniform = 0;
    // Each call consumes one slot, so the glUniform calls must keep the order of the constructor's
    // names. With one call per statement, that order does not depend on how arguments are
    // evaluated.
    const auto next = [&s] { return s.uniformLocations[static_cast<std::size_t> (s.nextUniform++)]; };

    // The quad's y axis points up and its positions run from 0 down to -1:
    // this puts t's top-left corner at t.position from the target's top-left.
    glUniform4f (next(), t.position.x - targetOrigin.x,
                 targetOrigin.y - t.position.y + static_cast<float> (viewportHeight), t.width, t.height);
    glUniform2f (next(), static_cast<float> (viewportWidth), static_cast<float> (viewportHeight));
    // Texels become a fraction of the texture: an offset of 32 in a texture 256 wide gives 0.125.
    glUniform2f (next(), t.contentOffset.x / static_cast<float> (t.textureWidth),
                 t.contentOffset.y / static_cast<float> (t.textureHeight));
    // With z = 1 the shader computes y + 1 - 2y, so row 0.25 is read from 0.75; with z = 0 it
    // stays 0.25.
    glUniform3f (next(), 1.0f, 1.0f, t.flipped ? 1.0f : 0.0f);
    glUniform1f (next(), t.alpha);

    // texSampler is never set, and a sampler uniform starts at 0, so the texture must be bound to
    // unit 0.
    glActiveTexture (GL_TEXTURE0);
    glBindTexture (GL_TEXTURE_2D, t.textureId);
    glBindVertexArray (vertexArrayId);
    glDrawElements (GL_TRIANGLES, static_cast<GLsizei> (indices.size()), GL_UNSIGNED_INT, nullptr);
}

// Zeroes each id after deleting it, so a second call does nothing. The GL objects are made only in
// the constructor, so drawing again takes a new SingleQuadRender.
void SingleQuadRender::release()
{
    GLuint id = 0;
    if ((id = vertexArrayId) != 0) glDeleteVertexArrays (1, &id);
    if ((id = vertexBufferId) != 0) glDeleteBuffers (1, &id);
    if ((id = elementBufferId) != 0) glDeleteBuffers (1, &id);
    if (shader && shader->programId != 0) glDeleteProgram (shader->programId);
    vertexArrayId = vertexBufferId = elementBufferId = 0;
    if (shader) shader->programId = 0;
}

// Building the quad compiles shaders and fills buffers at once, which is why QWKFrameRenderer
// creates this object in newOpenGLContextCreated.
QWKGPURenderer::QWKGPURenderer() : quad (std::make_shared<SingleQuadRender>()) {}

// Covers destruction between a push and its last pop. It does not call releaseAll; the owner does
// that while the context is still current.
QWKGPURenderer::~QWKGPURenderer()
{
    if (stateSaver.active) stateSaver.restore();
}

void QWKGPURenderer::bindTop()
{
    // back() needs a non-empty stack: push has just added an entry, and pop checks before calling.
    // A null entry leaves the framebuffer, viewport and quad as they were.
    auto* target = targets.back();
    if (target == nullptr) return;
    glBindFramebuffer (GL_FRAMEBUFFER, target->framebufferId);
    const auto w = static_cast<int> (target->width);
    const auto h = static_cast<int> (target->height);
    glViewport (0, 0, w, h);
    quad->targetOrigin = { target->position.x, target->position.y };
    quad->viewportWidth = w;
    quad->viewportHeight = h;
}

// Keeps the pointer, not a copy, so the target must outlive its pop; renderOpenGL pushes a local
// and pops it on each return path.
void QWKGPURenderer::pushRenderTarget (QWKRenderTarget* target)
{
    stateSaver.capture ({ GL_VERTEX_ARRAY_BINDING, GL_TEXTURE_BINDING_2D });
    targets.push_back (target);
    bindTop();
}

// A nested pop only rebinds the target below and returns early, so marked resources stay alive
// until the outermost pop. A pop on an empty stack does nothing.
void QWKGPURenderer::popRenderTarget()
{
    if (targets.empty()) return;
    targets.pop_back();
    if (! targets.empty())
    {
        bindTop();
        return;
    }

    stateSaver.restore();
    stateSaver.clear();

    // Objects whose Scaffold let go of them (or died) are released here, at
    // the end of the frame that last drew them.
    const auto marked = std::stable_partition (resources.begin(), resources.end(),
                                               [] (const auto& r) { return ! r->isReleaseRequested(); });
    // The partition moved the marked entries to the back and kept the others in order: A, B
    // (marked), C becomes A, C, B, and only B is released and erased.
    for (auto it = marked; it != resources.end(); ++it)
        (*it)->release();
    resources.erase (marked, resources.end());
}

// Releases every resource, marked or not, for a context that is closing or being replaced. The
// quad object stays but has no GL objects left, so a new context gets a new renderer.
void QWKGPURenderer::releaseAll()
{
    for (auto& r : resources)
        r->release();
    resources.clear();
    if (quad) quad->release();
}
