// The editor's context additions: the GL version check, the looked-up entry
// points, the multisample target and the offset texture copy.

#include "tests/gui/framework/CompositingTestSupport.h"

#include "gui/framework/QWKOpenGLContext.h"

#include <juce_opengl/juce_opengl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

using namespace juce;
using namespace juce::gl;

TEST (GLVersionCheck, FirstWordReadAsMajorDotMinor)
{
    const struct
    {
        const char* text;
        bool enough;
    } rows[] = {
        { "2.1 Mesa 22.3.6", false },
        { "3.1", false },
        { "3.2", true },
        { "3.2.0 NVIDIA 390.157", true },
        { "3.3 (Core Profile) Mesa 22.3.6", true },
        { "4.1 Metal - 76.3", true },
        { "4.5 (Core Profile) Mesa 22.3.6", true },
        { "10.0", true },
        { "3", false },
        { "4", true },
        { "", false },
        { "OpenGL ES 3.2 Mesa", false },
        { " 4.5", false },
    };
    for (const auto& row : rows)
        EXPECT_EQ (isGLVersionAtLeast3_2 (row.text), row.enough) << '"' << row.text << '"';
    EXPECT_FALSE (isGLVersionAtLeast3_2 (nullptr));
}

namespace
{

class ContextThread : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE (window.open()); }
    void onGL (std::function<void()> fn) { window.runOnRenderThread (std::move (fn)); }
    QWKGLTestWindow window { 32, 32 };
};

} // namespace

TEST_F (ContextThread, EntryPointsAreFoundForTheNewContext)
{
    EXPECT_NE (window.context.texImage2DMultisample, nullptr);
    EXPECT_NE (window.context.blitFramebuffer, nullptr);
}

// The driver may round a sample count up to one it supports; it must never
// exceed GL_MAX_SAMPLES, whatever the record asks for.
TEST_F (ContextThread, MultisampleTargetTakesAtMostMaxSamples)
{
    GLint maxSamples = 0;
    std::vector<GLint> supported;
    std::vector<int> requested;
    std::vector<GLint> got;
    bool allComplete = true;
    QWKMultisampleTarget target;
    const int defaultSamples = target.samples;
    onGL ([&] {
        glGetIntegerv (GL_MAX_SAMPLES, &maxSamples);
        GLint count = 0;
        glGetInternalformativ (GL_TEXTURE_2D_MULTISAMPLE, GL_RGBA8, GL_NUM_SAMPLE_COUNTS, 1, &count);
        supported.resize (static_cast<std::size_t> (std::max (count, 0)));
        if (count > 0) glGetInternalformativ (GL_TEXTURE_2D_MULTISAMPLE, GL_RGBA8, GL_SAMPLES, count, supported.data());

        requested = { defaultSamples, 1, maxSamples, 2 * maxSamples, 64 };
        for (const int r : requested)
        {
            target.samples = r;
            createMultisampleFramebuffer (target, window.context, 40, 20);
            GLint samples = 0;
            glBindTexture (GL_TEXTURE_2D_MULTISAMPLE, target.textureId);
            glGetTexLevelParameteriv (GL_TEXTURE_2D_MULTISAMPLE, 0, GL_TEXTURE_SAMPLES, &samples);
            glBindTexture (GL_TEXTURE_2D_MULTISAMPLE, 0);
            got.push_back (samples);
            glBindFramebuffer (GL_FRAMEBUFFER, target.framebufferId);
            allComplete = allComplete && glCheckFramebufferStatus (GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
            glBindFramebuffer (GL_FRAMEBUFFER, 0);
        }
        releaseMultisampleFramebuffer (target);
    });

    ASSERT_GE (maxSamples, 1);
    ASSERT_FALSE (supported.empty());
    EXPECT_TRUE (allComplete);
    EXPECT_EQ (defaultSamples, 4);
    for (std::size_t i = 0; i < requested.size(); ++i)
    {
        const int wanted = std::min (requested[i], maxSamples);
        // The smallest count the driver supports that is at least `wanted`.
        GLint expected = maxSamples;
        for (const GLint s : supported)
            if (s >= wanted) expected = std::min (expected, s);
        EXPECT_EQ (got[i], expected) << "asked for " << requested[i] << ", GL_MAX_SAMPLES " << maxSamples;
        EXPECT_LE (got[i], maxSamples);
    }
    EXPECT_EQ (target.width, 0);
    EXPECT_EQ (target.framebufferId, 0u);
}

// Without glTexImage2DMultisample there is no multisample target; nothing
// calls the missing function.
TEST_F (ContextThread, MultisampleTargetIsSkippedWithoutTheEntryPoint)
{
    QWKMultisampleTarget target;
    GLint framebuffersBefore = 0, framebuffersAfter = 0;
    onGL ([&] {
        QWKOpenGLContext bare; // never attached: its entry points are empty
        glGetIntegerv (GL_FRAMEBUFFER_BINDING, &framebuffersBefore);
        createMultisampleFramebuffer (target, bare, 40, 20);
        glGetIntegerv (GL_FRAMEBUFFER_BINDING, &framebuffersAfter);
    });
    EXPECT_FALSE (target.exists());
    EXPECT_EQ (target.framebufferId, 0u);
    EXPECT_EQ (target.textureId, 0u);
    EXPECT_EQ (framebuffersAfter, framebuffersBefore);
}

// The texture bound to GL_TEXTURE_2D is drawn over the target area, its rows
// taken GL's way up, and shifted by the offset (a quarter of its width here).
TEST_F (ContextThread, CopyTextureOffsetShiftsThePicture)
{
    constexpr int w = 16, h = 4;
    std::vector<std::uint8_t> plain, shifted;
    bool stateKept = false;
    onGL ([&] {
        auto target = QWKRenderTarget::withOwnFramebuffer (0, 0, w, h);
        target->resize();
        // A red stripe in columns 4 and 5 of GL row 0, a blue one in row 3.
        QWKTexture texture (w, h);
        std::vector<std::uint8_t> bgra (static_cast<std::size_t> (w * h * 4), 0);
        for (int x = 4; x < 6; ++x)
        {
            bgra[static_cast<std::size_t> (x * 4 + 2)] = 255;
            bgra[static_cast<std::size_t> (x * 4 + 3)] = 255;
            bgra[static_cast<std::size_t> ((3 * w + x) * 4 + 0)] = 255;
            bgra[static_cast<std::size_t> ((3 * w + x) * 4 + 3)] = 255;
        }
        texture.upload (bgra.data(), 0, 0);

        const QWKGLStateSaver::Scoped keep { GL_FRAMEBUFFER_BINDING, GL_TEXTURE_BINDING_2D };
        GLint viewport[4] {};
        glGetIntegerv (GL_VIEWPORT, viewport);
        glBindFramebuffer (GL_FRAMEBUFFER, target->framebufferId);
        glViewport (0, 0, w, h);
        glBindTexture (GL_TEXTURE_2D, texture.textureId);
        const Rectangle<int> area (0, 0, w, h);
        for (auto* out : { &plain, &shifted })
        {
            glClearColor (0, 0, 0, 0);
            glClear (GL_COLOR_BUFFER_BIT);
            window.context.copyTextureOffset (area, area, w, h, out == &plain ? 0.0f : 0.25f, 0.0f);
            out->resize (static_cast<std::size_t> (w * h * 4));
            glReadPixels (0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, out->data());
        }

        // A context of no size draws nothing and leaves the state alone.
        glDisable (GL_BLEND);
        glClear (GL_COLOR_BUFFER_BIT);
        window.context.copyTextureOffset (area, area, 0, h, 0.0f, 0.0f);
        std::vector<std::uint8_t> empty (static_cast<std::size_t> (w * h * 4), 1);
        glReadPixels (0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, empty.data());
        stateKept = glIsEnabled (GL_BLEND) == GL_FALSE
                    && std::all_of (empty.begin(), empty.end(), [] (std::uint8_t v) { return v == 0; });
        glEnable (GL_BLEND);
        glViewport (viewport[0], viewport[1], viewport[2], viewport[3]);
        texture.release();
        target->release();
    });

    const auto redAt = [] (const std::vector<std::uint8_t>& px, int x, int glRow) {
        return px[static_cast<std::size_t> ((glRow * w + x) * 4)] == 255;
    };
    const auto blueAt = [] (const std::vector<std::uint8_t>& px, int x, int glRow) {
        return px[static_cast<std::size_t> ((glRow * w + x) * 4 + 2)] == 255;
    };
    ASSERT_EQ (plain.size(), static_cast<std::size_t> (w * h * 4));
    for (int x = 0; x < w; ++x)
    {
        SCOPED_TRACE (x);
        // Texture row 0 lands in the target's bottom row, row 3 in its top.
        EXPECT_EQ (redAt (plain, x, 0), x == 4 || x == 5);
        EXPECT_EQ (blueAt (plain, x, 3), x == 4 || x == 5);
        // Sampling at x / w - 0.25 puts texture column c at c + w / 4.
        EXPECT_EQ (redAt (shifted, x, 0), x == 8 || x == 9);
    }
    EXPECT_TRUE (stateKept);
}
