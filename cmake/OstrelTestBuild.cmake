# What compiling the tests costs, and how it is kept low.
#
# The tests' own files are most of a build's compile time: a test file is
# small, but it reads GoogleTest, the standard library and, for everything
# near the GUI, JUCE's headers and ours again, and instantiates their
# templates again. CI builds every test twice (Release and the
# address-sanitizer tree) on a two-core machine, so the tests' files are
# compiled
#
# - in batches: the files of one test executable are compiled together in
#   one translation unit per OSTREL_TEST_UNITY_BATCH files (a unity build),
#   so headers are read and templates instantiated once per batch. A file
#   whose file-local names clash with another's in the same executable is
#   named in ostrel_files_alone(<file>...) beside its ostrel_add_test
#   and compiled on its own (libraries are batched the same way:
#   ostrel_add_library);
#   OSTREL_UNITY_TESTS=OFF compiles every file on its own (to check that
#   each file includes what it uses, or to bisect a clash);
# - over precompiled headers: GoogleTest and the standard headers for every
#   test, and JUCE's headers as well for the tests that see JUCE's
#   configuration (a test that links juce_modules, directly or through a
#   library's public links). A precompiled header is only used with the
#   exact flags and definitions it was built with, so each one is built in
#   an executable that compiles as the tests do (tests/CMakeLists.txt);
# - at OSTREL_TEST_OPTIMIZATION: the optimisation of the tests' own code.
#   The libraries under test keep their tree's flags (-O3 in Release, the
#   sanitizer trees' own): what a test checks is compiled as it ships.
#   Header-only code under test is compiled into the test's own files, at
#   their level; no result of ours depends on the optimisation level
#   (-ffp-contract=off everywhere, no fast-math).
include_guard(GLOBAL)

option(OSTREL_UNITY_TESTS "Compile each test executable's files together, in batches" ON)
set(OSTREL_TEST_UNITY_BATCH 8 CACHE STRING "Test files per batch of a test executable's unity build")

set(OSTREL_TEST_OPTIMIZATION -O1 CACHE STRING
  "Optimisation flags of the tests' own files (the libraries under test keep their tree's)")

# Sets <out> to TRUE when <target> compiles with <wanted>'s usage
# requirements (headers, definitions): <wanted> is one of its links, or is
# reached through the public links of those.
function(_ostrel_compiles_with out target wanted)
  get_target_property(queue ${target} LINK_LIBRARIES)
  set(seen "")
  while(queue)
    list(POP_FRONT queue t)
    if(t STREQUAL wanted)
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
    if(t MATCHES "^\\$<LINK_ONLY:" OR NOT TARGET ${t} OR t IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${t})
    get_target_property(links ${t} INTERFACE_LINK_LIBRARIES)
    if(links)
      list(APPEND queue ${links})
    endif()
  endwhile()
  set(${out} FALSE PARENT_SCOPE)
endfunction()

# ostrel_files_alone(<file>...)
# Compiles the files named (relative to the calling CMakeLists.txt) on
# their own, outside their target's batches: their file-local names clash
# with another file's of the same target.
function(ostrel_files_alone)
  set_source_files_properties(${ARGN} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

# ostrel_test_compilation(<target>)
# Compiles the test target's own files as described above.
function(ostrel_test_compilation target)
  target_compile_options(${target} PRIVATE ${OSTREL_TEST_OPTIMIZATION})
  # The address-sanitizer tree checks the tests' own files for invalid
  # accesses only (cmake/OstrelSanitizers.cmake).
  set_target_properties(${target} PROPERTIES OSTREL_NO_UBSAN ON)
  if(OSTREL_UNITY_TESTS)
    set_target_properties(${target} PROPERTIES
      UNITY_BUILD ON
      UNITY_BUILD_BATCH_SIZE ${OSTREL_TEST_UNITY_BATCH})
    # GCC warns when a class defined outside the main file derives from a
    # type of an anonymous namespace (a header's class would differ in every
    # unit); in a batch, each test file is such a file and each fixture such
    # a class, yet every file is still compiled exactly once.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()

  _ostrel_compiles_with(juce ${target} juce_modules)
  if(juce AND TARGET ostrel_test_pch_juce)
    set(pch ostrel_test_pch_juce)
  elseif(TARGET ostrel_test_pch)
    set(pch ostrel_test_pch)
  else()
    return()
  endif()
  # A test whose flags still make the precompiled headers unusable reads
  # them as text instead: worth a warning, not a failed build.
  target_precompile_headers(${target} REUSE_FROM ${pch})
  target_compile_options(${target} PRIVATE -Wno-error=invalid-pch)
endfunction()

# ostrel_add_test_pch(<name> HEADERS <header>... [LINKS <target>...])
# An executable that carries precompiled headers for the tests: compiled
# with the tests' flags and the usage requirements of LINKS.
function(ostrel_add_test_pch name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "HEADERS;LINKS")
  add_executable(${name} ${PROJECT_SOURCE_DIR}/tests/support/PrecompiledHeaders.cpp)
  target_link_libraries(${name} PRIVATE ${arg_LINKS} GTest::gtest_main ostrel_warnings)
  target_compile_options(${name} PRIVATE ${OSTREL_TEST_OPTIMIZATION})
  set_target_properties(${name} PROPERTIES OSTREL_NO_UBSAN ON)
  target_precompile_headers(${name} PRIVATE ${arg_HEADERS})
endfunction()
