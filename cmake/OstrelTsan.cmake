# ThreadSanitizer build of the concurrency tests.
#
# The tests of code that runs on several threads (the data mover, the work
# thread, later the meter FIFOs and the DSP host) are also run in a second
# build tree compiled with -fsanitize=thread. Only those test executables are
# built there, which keeps that build short. The GL frame hand-over test links
# JUCE, so this tree compiles JUCE too (once; ccache keeps it).
#
#   cmake -S . -B build-tsan -DOSTREL_TSAN=ON -DOSTREL_BUILD_BENCHMARKS=OFF \
#         -DCMAKE_BUILD_TYPE=RelWithDebInfo \
#         -DCMAKE_C_FLAGS=-fsanitize=thread -DCMAKE_CXX_FLAGS=-fsanitize=thread \
#         -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread
#   cmake --build build-tsan --target tsan_tests
#   ctest --test-dir build-tsan -L tsan
#
# tools/test.sh does exactly this. A test executable joins the set through
# ostrel_discover_tests(<target> TSAN).
include_guard(GLOBAL)
include(GoogleTest)

option(OSTREL_TSAN "This tree is the ThreadSanitizer build of the concurrency tests" OFF)

if(OSTREL_TSAN AND NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize=thread")
  message(FATAL_ERROR "OSTREL_TSAN needs -fsanitize=thread in CMAKE_CXX_FLAGS, CMAKE_C_FLAGS "
                      "and CMAKE_EXE_LINKER_FLAGS, so that every library is instrumented")
endif()

# Builds every test executable that runs under the sanitizer.
add_custom_target(tsan_tests)

# Registers a GoogleTest executable with CTest. With TSAN its tests carry the
# label "tsan" and the executable is part of the tsan_tests target.
function(ostrel_discover_tests target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "TSAN" "" "")
  set(extra "")
  if(arg_TSAN)
    add_dependencies(tsan_tests ${target})
    set(extra PROPERTIES LABELS tsan)
  endif()
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 ${extra})
endfunction()

# Address and undefined-behaviour checks for a test executable of the normal
# build (the two sanitizers cannot be combined with ThreadSanitizer). Only the
# test's own translation units and the header templates they instantiate are
# checked; the libraries it links are not.
function(ostrel_check_memory target)
  if(NOT OSTREL_TSAN)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer
                                             -fno-sanitize-recover=undefined)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()
