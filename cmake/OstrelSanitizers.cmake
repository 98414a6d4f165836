# Sanitizer configurations of the whole build tree.
#
# OSTREL_SANITIZER instruments every translation unit of a build tree, JUCE
# included (a sanitizer must see every access of the code it checks):
#
#   address  AddressSanitizer with LeakSanitizer and UndefinedBehaviorSanitizer.
#            Meant for a Debug tree (assertions and precondition checks on),
#            built as target ostrel_tests: every test executable but the NO_ASAN
#            ones and those whose tests are all slow.
#   thread   ThreadSanitizer. Built as target tsan_tests: the executables of
#            tests of code that runs on several threads (ostrel_add_test ...
#            TSAN), run with ctest -L tsan. JUCE is compiled there only
#            because the GUI's frame hand-over test needs it.
#
#   cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DOSTREL_SANITIZER=address
#   cmake --build build-asan --target ostrel_tests
#   ctest --test-dir build-asan
#
# tools/test.sh runs both stages after the normal Release run, with the
# run-time options each needs (and the leak suppressions, tools/lsan.supp).
include_guard(GLOBAL)

set(OSTREL_SANITIZER "" CACHE STRING "Instrument the whole tree: address (with leak and undefined) or thread")
set_property(CACHE OSTREL_SANITIZER PROPERTY STRINGS "" address thread)

if(OSTREL_SANITIZER STREQUAL "address")
  # Recovery off: an undefined operation fails its test instead of printing.
  set(sanitize -fsanitize=address,undefined -fno-sanitize-recover=undefined)
  add_compile_options(-fsanitize=address -fno-omit-frame-pointer)
  # The undefined-behaviour checks instrument our libraries and programs,
  # not the tests' own files nor JUCE (targets with OSTREL_NO_UBSAN): in a
  # test file they doubled its compile time (a test's templates and
  # GoogleTest's macros are most of it) and checked only the test's own
  # arithmetic, and JUCE is not ours to mend. Templates of ours that only a
  # test instantiates are checked where a library uses them too.
  set(ubsan_here $<NOT:$<BOOL:$<TARGET_PROPERTY:OSTREL_NO_UBSAN>>>)
  add_compile_options($<${ubsan_here}:-fsanitize=undefined> $<${ubsan_here}:-fno-sanitize-recover=undefined>)
  add_link_options(${sanitize})
  # GCC 12's flow analysis sees the instrumentation's extra branches and
  # reports values the standard library's own code initialises (std::regex's
  # states) as maybe uninitialised; the Release tree keeps the warning, and
  # here the sanitizer checks the real thing at run time.
  add_compile_options(-Wno-maybe-uninitialized)
  # Debug at -O0 makes the numeric tests needlessly slow; -O1 keeps every
  # check, assertion and precondition and stack traces readable.
  string(APPEND CMAKE_CXX_FLAGS_DEBUG " -O1")
  string(APPEND CMAKE_C_FLAGS_DEBUG " -O1")
elseif(OSTREL_SANITIZER STREQUAL "thread")
  add_compile_options(-fsanitize=thread)
  add_link_options(-fsanitize=thread)
  # -O1, not RelWithDebInfo's -O2: the instrumented JUCE compiles a third
  # faster (juce_gui_basics 90 s against 59 s), which a two-core CI run
  # feels, and ThreadSanitizer sees the same accesses and orderings.
  string(APPEND CMAKE_CXX_FLAGS_RELWITHDEBINFO " -O1")
  string(APPEND CMAKE_C_FLAGS_RELWITHDEBINFO " -O1")
elseif(NOT OSTREL_SANITIZER STREQUAL "")
  message(FATAL_ERROR "OSTREL_SANITIZER must be empty, address or thread, not '${OSTREL_SANITIZER}'")
endif()

if(NOT OSTREL_SANITIZER STREQUAL "")
  # Line tables and function names only (the last -g on the command line
  # wins): enough for every sanitizer report's file:line stack. Full debug
  # information, JUCE's included, would be repeated in each of some forty
  # test executables; with the rest below it would make the address tree
  # 12 GB, more than a build machine's disk spares. With line tables only it
  # stays under 5 GB.
  add_compile_options(-g1)
  # Fixed-address test executables: a position-independent one carries a
  # relocation for every pointer of the sanitizers' check records, a fifth
  # of its size.
  add_link_options($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-no-pie>)
endif()
