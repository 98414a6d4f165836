// The GL entry points the frame looks up by name are found from a library
// loaded with RTLD_LOCAL. This executable links no OpenGL itself: the GL
// library comes in only as the loaded library's own dependency.

#include <gtest/gtest.h>

#include <dlfcn.h>

TEST (GLLookupFromLocalLibrary, EntryPointsAreFoundThroughTheGLLoader)
{
    void* library = ::dlopen (GL_LOOKUP_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (library, nullptr) << ::dlerror();

    // The setting this guards against: the process's global symbols hold no
    // GL, so looking the names up there finds nothing.
    void* process = ::dlopen (nullptr, RTLD_LAZY);
    EXPECT_EQ (::dlsym (process, "glTexImage2DMultisample"), nullptr);
    EXPECT_EQ (::dlsym (process, "glBlitFramebuffer"), nullptr);
    ::dlclose (process);

    using LookUp = void (*) (void**, void**);
    auto lookUp = reinterpret_cast<LookUp> (::dlsym (library, "lookUpMultisampleEntryPoints"));
    ASSERT_NE (lookUp, nullptr);
    void* texImage2DMultisample = nullptr;
    void* blitFramebuffer = nullptr;
    lookUp (&texImage2DMultisample, &blitFramebuffer);
    EXPECT_NE (texImage2DMultisample, nullptr);
    EXPECT_NE (blitFramebuffer, nullptr);
}

// The drawing layer finds the GL loader (to tell whether a context is
// current, and to reach buffer functions) from such a library too;
// otherwise every editor in such a host would silently draw raster.
TEST (GLLookupFromLocalLibrary, DrawingLayerFindsTheGLLoader)
{
    void* library = ::dlopen (GL_LOOKUP_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (library, nullptr) << ::dlerror();
    void* process = ::dlopen (nullptr, RTLD_LAZY);
    EXPECT_EQ (::dlsym (process, "glXGetCurrentContext"), nullptr);
    ::dlclose (process);

    using Found = bool (*)();
    auto found = reinterpret_cast<Found> (::dlsym (library, "drawingLayerFindsTheGLLoader"));
    ASSERT_NE (found, nullptr);
    EXPECT_TRUE (found());
}
