// Compositing primitives on a real OpenGL context (Mesa's software driver
// under a virtual X server), run on the test window's render thread and read
// back from framebuffers.

#include "tests/gui/framework/CompositingTestSupport.h"

#include "gui/framework/QWKGPURenderer.h"

#include <juce_opengl/juce_opengl.h>

#include <gtest/gtest.h>

#include <array>
#include <vector>

using namespace juce;
using namespace juce::gl;

namespace
{

// Each test gets a fresh fixture, and with it its own window and GL context. The tests follow one
// pattern: a lambda passed to onGL does the GL work and copies results into captured locals, and
// the expectations run on the test's own thread afterwards. They read those locals as soon as onGL
// returns, so they depend on the lambda having finished by then.
class RenderThread : public ::testing::Test
{
protected:
    // A fatal assertion in SetUp makes the framework skip the test body, so no GL code is queued
    // on a window that failed to open.
    void SetUp() override { ASSERT_TRUE (window.open()); }

    // Runs GL code on the render thread with the context current.
    void onGL (std::function<void()> fn) { window.runOnRenderThread (std::move (fn)); }

    QWKGLTestWindow window { 32, 32 };
};

// Pixels in the drawing layer's byte order (B, G, R, A), row 0 first.
std::vector<std::uint8_t> bgraRows (int w, int h, const std::function<gfx::Color (int x, int y)>& colourAt)
{
    // The rows are tightly packed, four bytes per pixel with no padding between them.
    std::vector<std::uint8_t> bytes (static_cast<std::size_t> (w * h * 4));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const auto c = colourAt (x, y); // opaque colours only: no premultiplying needed
            // For example, in an 8 pixel wide picture the pixel (3, 2) starts at byte (2 * 8 + 3)
            // * 4 = 76.
            auto* p = &bytes[static_cast<std::size_t> ((y * w + x) * 4)];
            p[0] = static_cast<std::uint8_t> (gfx::colorB (c));
            p[1] = static_cast<std::uint8_t> (gfx::colorG (c));
            p[2] = static_cast<std::uint8_t> (gfx::colorR (c));
            p[3] = static_cast<std::uint8_t> (gfx::colorA (c));
        }
    return bytes;
}

// The bound framebuffer's pixels as RGBA, GL rows (row 0 at the bottom).
struct ReadBack
{
    // The pixels are read during construction, so the target must still be bound then. Build the
    // object before popRenderTarget(), which changes the framebuffer binding; the copy stays
    // usable afterwards.
    ReadBack (int w, int h) : width (w), height (h), rgba (static_cast<std::size_t> (w * h * 4))
    {
        // An RGBA row is w * 4 bytes, a multiple of 4, so this alignment adds no padding and
        // glReadPixels fills the vector exactly.
        glPixelStorei (GL_PACK_ALIGNMENT, 4);
        glReadPixels (0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    }
    // (R, G, B, A) at x and y counted from the top.
    std::array<int, 4> fromTop (int x, int y) const
    {
        // Turns a row counted from the top into a GL row counted from the bottom. With 8 x 8
        // pixels, fromTop (3, 0) reads GL row 7, starting at byte (7 * 8 + 3) * 4 = 236. x and y
        // must lie inside the area read, because the index is not checked.
        const auto* p = &rgba[static_cast<std::size_t> (((height - 1 - y) * width + x) * 4)];
        return { p[0], p[1], p[2], p[3] };
    }
    int width, height;
    std::vector<std::uint8_t> rgba;
};

// These are in ReadBack's R, G, B, A order, not the B, G, R, A order that bgraRows writes. The
// last one equals the clear colour the tests use, so it means that nothing was drawn there.
constexpr std::array<int, 4> red { 255, 0, 0, 255 }, blue { 0, 0, 255, 255 }, none { 0, 0, 0, 0 };

} // namespace

// Reads the quad's buffers and attribute setup back from GL. Four vertices hold 12 position floats
// followed by 8 texture coordinate floats, and two triangles share those vertices through the
// indices.
TEST_F (RenderThread, QuadIsOneEightyByteBufferWithSixIndices)
{
    std::array<float, 20> vertexData {};
    std::array<std::uint32_t, 6> indexData {};
    GLint vertexBytes = 0, indexBytes = 0, linked = 0, positionSize = 0, texcoordSize = 0;
    void* texcoordOffset = nullptr;
    onGL ([&] {
        // Names the two bindings that the lambda changes further down, the vertex array and the
        // array buffer.
        const QWKGLStateSaver::Scoped keep { GL_VERTEX_ARRAY_BINDING, GL_ARRAY_BUFFER_BINDING };
        SingleQuadRender quad;
        glGetProgramiv (quad.shader->programId, GL_LINK_STATUS, &linked);
        glBindBuffer (GL_ARRAY_BUFFER, quad.vertexBufferId);
        glGetBufferParameteriv (GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &vertexBytes);
        glGetBufferSubData (GL_ARRAY_BUFFER, 0, sizeof (vertexData), vertexData.data());
        // The index buffer is bound to GL_ARRAY_BUFFER just for reading. The element array binding
        // is part of the vertex array's state, so using that target could alter whichever vertex
        // array is bound.
        glBindBuffer (GL_ARRAY_BUFFER, quad.elementBufferId);
        glGetBufferParameteriv (GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &indexBytes);
        glGetBufferSubData (GL_ARRAY_BUFFER, 0, sizeof (indexData), indexData.data());

        // Attribute queries answer for the bound vertex array, so the quad's own has to be bound
        // before them.
        glBindVertexArray (quad.vertexArrayId);
        // A missing attribute gives location -1, which the cast turns into a huge index. The
        // queries below then fail without writing, the sizes stay 0 and the expectations catch it.
        const auto position = static_cast<GLuint> (glGetAttribLocation (quad.shader->programId, "position"));
        const auto texcoord = static_cast<GLuint> (glGetAttribLocation (quad.shader->programId, "texcoord_in"));
        glGetVertexAttribiv (position, GL_VERTEX_ATTRIB_ARRAY_SIZE, &positionSize);
        glGetVertexAttribiv (texcoord, GL_VERTEX_ATTRIB_ARRAY_SIZE, &texcoordSize);
        glGetVertexAttribPointerv (texcoord, GL_VERTEX_ATTRIB_ARRAY_POINTER, &texcoordOffset);
        quad.release();
    });

    EXPECT_EQ (linked, GL_TRUE);
    // 20 floats of 4 bytes each; the 24 below is 6 indices of 4 bytes.
    EXPECT_EQ (vertexBytes, 80);
    EXPECT_EQ (indexBytes, 24);
    // Positions (0, 0, 0), (1, -1, 0), (0, -1, 0), (1, 0, 0), then texture
    // coordinates (0, 0), (1, 1), (0, 1), (1, 0).
    const std::array<float, 20> expected { 0, 0, 0, 1, -1, 0, 0, -1, 0, 1, 0, 0, 0, 0, 1, 1, 0, 1, 1, 0 };
    EXPECT_EQ (vertexData, expected);
    // The first triangle is top left, bottom right, bottom left; the second is top left, top
    // right, bottom right. Both use the diagonal between vertices 0 and 1.
    EXPECT_EQ (indexData, (std::array<std::uint32_t, 6> { 0, 1, 2, 0, 3, 1 }));
    EXPECT_EQ (positionSize, 3);
    EXPECT_EQ (texcoordSize, 2);
    // The texture coordinates start after 4 positions of 3 floats: 4 * 3 * 4 = 48 bytes.
    EXPECT_EQ (reinterpret_cast<std::uintptr_t> (texcoordOffset), 48u);
}

// Row 0 of an uploaded picture is its top; a texture a framebuffer drew
// (flipped) has its first row at the bottom of the quad.
TEST_F (RenderThread, FlippedTextureShowsItsFirstRowAtTheBottom)
{
    // Indexed by the flipped flag: element 0 is the plain draw, element 1 the flipped one.
    std::array<std::array<int, 4>, 2> top {}, bottom {};
    onGL ([&] {
        QWKGPURenderer renderer;
        auto target = QWKRenderTarget::withOwnFramebuffer (0, 0, 8, 8);
        target->resize();
        QWKTexture texture (8, 8);
        // Only row 0 is red, so the edge on which red turns up shows which way round the texture
        // was drawn.
        const auto pixels = bgraRows (8, 8, [] (int, int y) { return y == 0 ? 0xFFFF0000u : 0xFF0000FFu; });
        texture.upload (pixels.data(), 0, 0);
        // With blending off, the texture's pixels replace the target's, whatever blend function is
        // set.
        glDisable (GL_BLEND);
        for (int flipped = 0; flipped < 2; ++flipped)
        {
            // The flag changes between the two draws without a new upload, so the same stored
            // pixels have to come out in both orientations.
            texture.flipped = flipped == 1;
            // The push comes before the clear because glClear acts on the framebuffer that is
            // bound.
            renderer.pushRenderTarget (target.get());
            glClearColor (0, 0, 0, 0);
            glClear (GL_COLOR_BUFFER_BIT);
            renderer.quad->drawTexture (texture);
            const ReadBack read (8, 8);
            top[static_cast<std::size_t> (flipped)] = read.fromTop (3, 0);
            bottom[static_cast<std::size_t> (flipped)] = read.fromTop (3, 7);
            renderer.popRenderTarget();
        }
        glEnable (GL_BLEND);
        // The GL objects are released inside the lambda because deleting them needs the context to
        // be current.
        texture.release();
        target->release();
        renderer.releaseAll();
    });
    EXPECT_EQ (top[0], red);
    EXPECT_EQ (bottom[0], blue);
    EXPECT_EQ (top[1], blue);
    EXPECT_EQ (bottom[1], red);
}

// A texture is placed at its position measured from the bound target's
// origin, and its alpha scales the whole premultiplied colour.
TEST_F (RenderThread, TextureIsPlacedRelativeToTheTargetAndScaledByItsAlpha)
{
    // The expected corner is the texture position minus the target origin: (7, 6) in a target at
    // (2, 4) lands at (5, 2). In the last row half of 255 is 127.5, read back as 128 in both red
    // and alpha because the colour is premultiplied.
    const struct
    {
        float tx, ty, ox, oy, alpha;
        int left, top; // expected top-left in the target
        std::array<int, 4> colour;
    } rows[] = {
        { 0, 0, 0, 0, 1.0f, 0, 0, red },
        { 5, 3, 0, 0, 1.0f, 5, 3, red },
        { 7, 6, 2, 4, 1.0f, 5, 2, red },
        { 4, 4, 0, 0, 0.5f, 4, 4, { 128, 0, 0, 128 } },
    };
    // Each case builds its own renderer, target and texture, so no case depends on objects left by
    // the one before.
    for (const auto& row : rows)
    {
        std::array<int, 4> inside {}, left {}, above {};
        onGL ([&] {
            QWKGPURenderer renderer;
            auto target = QWKRenderTarget::withOwnFramebuffer (row.ox, row.oy, 16, 16);
            target->resize();
            QWKTexture texture (3, 3);
            const auto pixels = bgraRows (3, 3, [] (int, int) { return 0xFFFF0000u; });
            texture.upload (pixels.data(), row.tx, row.ty);
            texture.alpha = row.alpha;
            renderer.pushRenderTarget (target.get());
            glClearColor (0, 0, 0, 0);
            glClear (GL_COLOR_BUFFER_BIT);
            glEnable (GL_BLEND);
            // The blend function for premultiplied colours. Over the cleared target it leaves the
            // source as it is, so an alpha of 0.5 is seen once and not multiplied in a second
            // time.
            glBlendFunc (GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            renderer.quad->drawTexture (texture);
            const ReadBack read (16, 16);
            // One pixel in from the corner is the centre of the 3 x 3 texture, while the two
            // probes below lie just outside its left and top edges.
            inside = read.fromTop (row.left + 1, row.top + 1);
            // A texture at the target's edge has no pixel beyond it to read, so the check is given
            // its expected value instead.
            left = row.left > 0 ? read.fromTop (row.left - 1, row.top + 1) : none;
            above = row.top > 0 ? read.fromTop (row.left + 1, row.top - 1) : none;
            renderer.popRenderTarget();
            texture.release();
            target->release();
            renderer.releaseAll();
        });
        EXPECT_EQ (inside, row.colour) << row.tx << ", " << row.ty;
        EXPECT_EQ (left, none);
        EXPECT_EQ (above, none);
    }
}

// Resizing replaces the colour texture, cuts fractional sizes down to whole pixels, keeps the
// fractional position and leaves the caller's framebuffer binding as it was.
TEST_F (RenderThread, RenderTargetResize)
{
    bool windowTargetUntouched = false, flipped = false, attached = false, oldReleased = false;
    int width = 0, height = 0;
    float x = 0, y = 0;
    // The two start values differ, so the final comparison cannot pass if neither query wrote a
    // result.
    GLint bindingAfter = -1, bindingBefore = -2;
    onGL ([&] {
        glGetIntegerv (GL_FRAMEBUFFER_BINDING, &bindingBefore);

        // Framebuffer 0 stands for the window: resizing it does nothing.
        QWKRenderTarget windowTarget (0, 0, 32, 32);
        windowTarget.resize();
        windowTargetUntouched = windowTarget.colourTexture == nullptr && windowTarget.framebufferId == 0;

        auto target = QWKRenderTarget::withOwnFramebuffer (3.5f, 4.0f, 10.7f, 7.9f);
        target->resize();
        // The name is kept here because the second resize puts another texture in its place.
        const GLuint first = target->colourTexture->textureId;
        target->width = 12;
        target->resize();
        // This holds only if the old name was deleted and has not been handed out again for the
        // new texture.
        oldReleased = glIsTexture (first) == GL_FALSE;

        const auto& t = *target->colourTexture;
        width = t.textureWidth;
        height = t.textureHeight;
        flipped = t.flipped;
        x = t.position.x;
        y = t.position.y;
        // Queried before the test binds the target itself, so the value shows what resize() left
        // behind.
        glGetIntegerv (GL_FRAMEBUFFER_BINDING, &bindingAfter);

        // The attachment query and the completeness check both work on the bound framebuffer; the
        // earlier binding is put back after them.
        glBindFramebuffer (GL_FRAMEBUFFER, target->framebufferId);
        GLint name = 0;
        glGetFramebufferAttachmentParameteriv (GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                               GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
        attached = static_cast<GLuint> (name) == t.textureId
                   && glCheckFramebufferStatus (GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        glBindFramebuffer (GL_FRAMEBUFFER, static_cast<GLuint> (bindingBefore));
        target->release();
    });
    EXPECT_TRUE (windowTargetUntouched);
    EXPECT_EQ (width, 12);
    EXPECT_EQ (height, 7); // (int) 7.9
    EXPECT_TRUE (flipped);
    EXPECT_FLOAT_EQ (x, 3.5f);
    EXPECT_FLOAT_EQ (y, 4.0f);
    EXPECT_TRUE (attached);
    EXPECT_TRUE (oldReleased);
    EXPECT_EQ (bindingAfter, bindingBefore);
}

// The inner target is pushed over the outer one and popped again. Framebuffer, viewport and quad
// origin must then all be the outer target's.
TEST_F (RenderThread, NestedTargetsRebindTheOneBelow)
{
    // GL_VIEWPORT returns x, y, width and height, so elements 2 and 3 hold the size.
    GLint innerBinding = 0, outerBinding = 0, viewportInner[4] {}, viewportOuter[4] {};
    GLuint innerId = 0, outerId = 0;
    float originX = 0;
    onGL ([&] {
        QWKGPURenderer renderer;
        // The two targets differ in origin and size, so a value left over from the inner one would
        // show up in the checks.
        auto outer = QWKRenderTarget::withOwnFramebuffer (2, 0, 16, 12);
        auto inner = QWKRenderTarget::withOwnFramebuffer (5, 5, 4, 3);
        outer->resize();
        inner->resize();
        outerId = outer->framebufferId;
        innerId = inner->framebufferId;
        renderer.pushRenderTarget (outer.get());
        renderer.pushRenderTarget (inner.get());
        glGetIntegerv (GL_FRAMEBUFFER_BINDING, &innerBinding);
        glGetIntegerv (GL_VIEWPORT, viewportInner);
        renderer.popRenderTarget();
        glGetIntegerv (GL_FRAMEBUFFER_BINDING, &outerBinding);
        glGetIntegerv (GL_VIEWPORT, viewportOuter);
        // Read while the outer target is still pushed: it must be 2 again, not the inner target's
        // 5.
        originX = renderer.quad->targetOrigin.x;
        renderer.popRenderTarget();
        outer->release();
        inner->release();
        renderer.releaseAll();
    });
    EXPECT_EQ (static_cast<GLuint> (innerBinding), innerId);
    EXPECT_EQ (viewportInner[2], 4);
    EXPECT_EQ (viewportInner[3], 3);
    EXPECT_EQ (static_cast<GLuint> (outerBinding), outerId);
    EXPECT_EQ (viewportOuter[2], 16);
    EXPECT_EQ (viewportOuter[3], 12);
    EXPECT_FLOAT_EQ (originX, 2.0f);
}

// Objects marked for release stay drawable until the last target of the
// frame is popped; then they are released in a batch and leave the list.
// A pop with nothing marked only puts the bindings back.
TEST_F (RenderThread, MarkedResourcesAreReleasedWhenTheLastTargetIsPopped)
{
    std::array<int, 4> drawnWhileMarked {};
    bool markedReleased = false, keptAlive = false, onlyKeptListed = false, bindingsBack = false;
    bool untouchedByEmptyPop = false, allReleased = false;
    onGL ([&] {
        QWKGPURenderer renderer;
        auto target = QWKRenderTarget::withOwnFramebuffer (0, 0, 4, 4);
        target->resize();
        // The test holds its own shared pointers besides those in the renderer's list, so it can
        // still inspect a texture after the list has dropped it.
        auto kept = std::make_shared<QWKTexture> (2, 2);
        auto marked = std::make_shared<QWKTexture> (4, 4);
        const auto pixels = bgraRows (4, 4, [] (int, int) { return 0xFFFF0000u; });
        marked->upload (pixels.data(), 0, 0);
        renderer.resources = { kept, marked };

        GLint vaoBefore = 0, textureBefore = 0;
        // Taken before the push, since these are the bindings that the last pop has to bring back.
        glGetIntegerv (GL_VERTEX_ARRAY_BINDING, &vaoBefore);
        glGetIntegerv (GL_TEXTURE_BINDING_2D, &textureBefore);

        renderer.pushRenderTarget (target.get());
        // Marked after the push and before the draw, so the draw below uses a texture that is
        // already waiting for release.
        marked->requestRelease();
        glDisable (GL_BLEND);
        renderer.quad->drawTexture (*marked); // binds the quad's vertex array and the texture
        drawnWhileMarked = ReadBack (4, 4).fromTop (1, 1);
        glEnable (GL_BLEND);
        renderer.popRenderTarget();

        // A released texture has its id set to 0.
        markedReleased = marked->textureId == 0;
        // glIsTexture is true only for a name that has been bound at least once and not deleted,
        // so this asks GL itself and not just the object's own id.
        keptAlive = kept->textureId != 0 && glIsTexture (kept->textureId) == GL_TRUE;
        onlyKeptListed = renderer.resources.size() == 1 && renderer.resources[0] == kept;
        GLint vaoAfter = -1, textureAfter = -1;
        glGetIntegerv (GL_VERTEX_ARRAY_BINDING, &vaoAfter);
        glGetIntegerv (GL_TEXTURE_BINDING_2D, &textureAfter);
        bindingsBack = vaoAfter == vaoBefore && textureAfter == textureBefore;

        renderer.pushRenderTarget (target.get());
        // Leaves a texture bound inside the frame; the pop has to bring back textureBefore
        // whatever is bound here.
        glBindTexture (GL_TEXTURE_2D, kept->textureId);
        renderer.popRenderTarget();
        glGetIntegerv (GL_TEXTURE_BINDING_2D, &textureAfter);
        untouchedByEmptyPop = textureAfter == textureBefore && renderer.resources.size() == 1 && kept->textureId != 0;

        // Unlike a pop, this also releases resources that were not marked, and the quad with them.
        // The target is not in the list and is released separately.
        renderer.releaseAll();
        allReleased = kept->textureId == 0 && renderer.resources.empty() && renderer.quad->vertexArrayId == 0;
        target->release();
    });
    EXPECT_EQ (drawnWhileMarked, red);
    EXPECT_TRUE (markedReleased);
    EXPECT_TRUE (keptAlive);
    EXPECT_TRUE (onlyKeptListed);
    EXPECT_TRUE (bindingsBack);
    EXPECT_TRUE (untouchedByEmptyPop);
    EXPECT_TRUE (allReleased);
}
