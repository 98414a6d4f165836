# Flags shared by every target of the project.
#
# -ffp-contract=off everywhere: g++ would otherwise fuse a*b+c into one FMA
# wherever -mfma is on, which changes the last bits of results that must be
# identical across the kernel builds. Fusing is done explicitly, with
# intrinsics or std::fma, only where a kernel is meant to fuse.
#
# Code outside the kernel build units is compiled for the baseline x86-64 so
# the libraries load on any processor; the dispatcher picks the kernel build.
add_compile_options(-ffp-contract=off)

# Links with LLVM's lld where the machine has it (tools/deps.sh installs it):
# some sixty test executables and the plug-ins each link JUCE, and lld does
# that in about a third of the time GNU ld takes. OSTREL_LLD=OFF keeps the
# system's default linker.
option(OSTREL_LLD "Link with lld when it is installed" ON)
if(OSTREL_LLD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  find_program(OSTREL_LLD_PROGRAM ld.lld)
  if(OSTREL_LLD_PROGRAM)
    add_link_options(-fuse-ld=lld)
  endif()
endif()

# Warnings for our own sources (JUCE, GoogleTest and the system headers are
# included as system headers and keep their own). A warning fails the build:
# a shadowed name or a dropped result is a fault waiting to happen, and a
# warning that scrolls past in a build log is never read. OSTREL_WERROR=OFF
# turns the failures back into warnings, e.g. for a newer compiler's new
# warnings.
option(OSTREL_WERROR "Treat warnings in our own code as errors" ON)
add_library(ostrel_warnings INTERFACE)
target_compile_options(ostrel_warnings INTERFACE
  -Wall -Wextra -Wshadow -Wno-unused-parameter $<$<BOOL:${OSTREL_WERROR}>:-Werror>)

# Per-kernel-build instruction-set flags.
set(OSTREL_FLAGS_SSE41     -msse4.1)
set(OSTREL_FLAGS_AVX       -mavx)
set(OSTREL_FLAGS_AVXFMA    -mavx -mfma)
set(OSTREL_FLAGS_AVX2FMA   -mavx2 -mfma)
# GCC 12 reports false "may be used uninitialized" inside its own AVX-512
# intrinsic headers.
set(OSTREL_FLAGS_AVX512F   -mavx512f -mfma -Wno-maybe-uninitialized)
