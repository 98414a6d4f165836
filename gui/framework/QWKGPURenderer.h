#pragma once

// Compositing primitives of the render thread: one shared quad that draws a
// texture anywhere in the bound render target, and the renderer that owns
// it together with the stack of bound targets and every GL object made for
// components.
//
// Components are drawn with one quad (one vertex array, one program): a
// draw is five uniform uploads and one six-index draw call. GL objects are
// released in a batch when the last render target of a frame is popped,
// never from other threads.

#include "gui/framework/QWKGPUResources.h"

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// A linked program with its uniform locations looked up once.
class Shader
{
public:
    // The location of a uniform, looked up once per name.
    std::int32_t uniformLocation (const std::string& name);

    unsigned int programId = 0; // GLuint
    // Reset to 0 on every use; each uniform set takes the next cached
    // location, in the order of uniformLocations.
    std::int32_t nextUniform = 0;
    // Loc, ViewportSize, TextureOffset, TextureScale, ExtraAlpha.
    std::array<std::int32_t, 5> uniformLocations { -1, -1, -1, -1, -1 };
    std::unordered_map<std::string, std::int32_t> locationCache;
};

// Draws one texture as a screen-aligned quad into the bound render target.
class SingleQuadRender
{
public:
    // The quad's vertices: positions (x, y, z) first, then texture
    // coordinates (u, v), in one static buffer; six 32-bit indices.
    static constexpr std::array<float, 12> positions { 0, 0, 0, 1, -1, 0, 0, -1, 0, 1, 0, 0 };
    static constexpr std::array<float, 8> textureCoordinates { 0, 0, 1, 1, 0, 1, 1, 0 };
    static constexpr std::array<std::uint32_t, 6> indices { 0, 1, 2, 0, 3, 1 };

    // The shading language the program is written in. The context is only
    // required to be OpenGL 3.2 core, whose language is 1.50.
    static const char* const vertexShaderSource;
    static const char* const fragmentShaderSource;

    // Compiles and links the program and makes the quad's buffers. The
    // vertex array, array buffer and element array buffer bindings are kept.
    // A failed compile or link is not reported (nothing is drawn then).
    SingleQuadRender();

    // Draws t with its top-left corner at t.position, measured from the
    // top-left of the bound target; t.alpha scales the whole premultiplied
    // colour. Blending is the caller's.
    void drawTexture (const QWKTexture& t);

    // Deletes the program, the vertex array and the buffers (ids zeroed).
    void release();

    unsigned int vertexArrayId = 0;   // GLuint
    unsigned int vertexBufferId = 0;  // GLuint
    unsigned int elementBufferId = 0; // GLuint
    // The size of the bound render target.
    std::int32_t viewportWidth = 0;
    std::int32_t viewportHeight = 0;
    std::shared_ptr<Shader> shader;
    // The bound render target's position.
    struct
    {
        float x = 0, y = 0;
    } targetOrigin;
};

// One per GL context user: the quad, the stack of bound render targets and
// the owner of every texture and render target made for components.
class QWKGPURenderer
{
public:
    // Creates the quad (needs the context current). Both scales 1.
    QWKGPURenderer();
    // Restores the saved bindings when a push captured some; deletes no GL
    // objects (releaseAll does, with the context current).
    ~QWKGPURenderer();
    QWKGPURenderer (const QWKGPURenderer&) = delete;
    QWKGPURenderer& operator= (const QWKGPURenderer&) = delete;

    // Captures the vertex array and 2D texture bindings (on every push).
    // A non-null target is bound with its viewport and becomes the quad's
    // origin and viewport size. The target must outlive its place on the
    // stack.
    void pushRenderTarget (QWKRenderTarget* target);
    // Pops the top target and binds the one below. When the stack becomes
    // empty: restores the captured bindings and releases, in a batch, every
    // resource whose release was requested.
    void popRenderTarget();
    // Releases every resource and the quad's GL objects. For a context that
    // is closing or was replaced.
    void releaseAll();

    std::shared_ptr<SingleQuadRender> quad;
    std::deque<QWKRenderTarget*> targets;
    std::vector<std::shared_ptr<QWKGPUReleasable>> resources;
    QWKGLStateSaver stateSaver;
    // The context's display scale times the host's scale factor.
    float renderScale = 1.0f;
    // The editor's interface scale. A component's pixel scale is
    // renderScale x interfaceScale.
    float interfaceScale = 1.0f;

private:
    void bindTop();
};
