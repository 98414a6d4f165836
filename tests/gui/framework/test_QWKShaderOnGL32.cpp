// The compositor on a driver that gives exactly what the editor asks for:
// OpenGL 3.2 core with GLSL 1.50 (Mesa made to report no more). The whole
// executable runs with that driver, set before the display starts.

#include "tests/gui/framework/CompositingTestSupport.h"

#include "gui/framework/QWKGPURenderer.h"

#include <juce_opengl/juce_opengl.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace juce;
using namespace juce::gl;
using namespace compositing_test;

namespace
{

const bool driverLimited = [] {
    ::setenv ("MESA_GL_VERSION_OVERRIDE", "3.2", 1);
    ::setenv ("MESA_GLSL_VERSION_OVERRIDE", "150", 1);
    return true;
}();

bool compiles (GLenum type, const std::string& source)
{
    const GLuint id = glCreateShader (type);
    const char* text = source.c_str();
    glShaderSource (id, 1, &text, nullptr);
    glCompileShader (id);
    GLint ok = GL_FALSE;
    glGetShaderiv (id, GL_COMPILE_STATUS, &ok);
    glDeleteShader (id);
    return ok == GL_TRUE;
}

std::string withVersionLine (const char* source, const char* versionLine)
{
    std::string s (source);
    return versionLine + s.substr (s.find ('\n'));
}

} // namespace

TEST (QuadShaderOnGL32, CompilesLinksAndComposites)
{
    ASSERT_TRUE (driverLimited);
    QWKGLTestWindow window (40, 30);
    FilledWidget w (0xFF2040C0);
    window.content.addAndMakeVisible (w);
    w.setBounds (10, 10, 20, 10);
    window.capture = true;
    ASSERT_TRUE (window.open());

    std::string version, language;
    GLint linked = GL_FALSE;
    bool ours = false, newer = true;
    window.runOnRenderThread ([&] {
        version = reinterpret_cast<const char*> (glGetString (GL_VERSION));
        language = reinterpret_cast<const char*> (glGetString (GL_SHADING_LANGUAGE_VERSION));
        glGetProgramiv (window.renderer->quad->shader->programId, GL_LINK_STATUS, &linked);
        ours = compiles (GL_VERTEX_SHADER, SingleQuadRender::vertexShaderSource)
               && compiles (GL_FRAGMENT_SHADER, SingleQuadRender::fragmentShaderSource);
        // The same program marked for GLSL 3.30 is refused by such a driver.
        newer =
            compiles (GL_VERTEX_SHADER, withVersionLine (SingleQuadRender::vertexShaderSource, "#version 330 core"));
    });
    ASSERT_EQ (version.rfind ("3.2", 0), 0u) << version;
    EXPECT_EQ (language.rfind ("1.50", 0), 0u) << language;
    EXPECT_TRUE (ours);
    EXPECT_FALSE (newer);
    EXPECT_EQ (linked, GL_TRUE);

    EXPECT_EQ (window.glState.load(), QWKFrameRenderer::glRunning);
    EXPECT_TRUE (pixelNear (window.lastFrame().at (20, 15), premultiplied (0xFF2040C0)));
    EXPECT_TRUE (pixelNear (window.lastFrame().at (5, 5), clearColour()));
}
