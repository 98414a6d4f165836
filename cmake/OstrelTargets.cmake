# How a folder declares its library and its tests.
#
# One folder = one library target; its tests live in the mirrored folder
# under tests/ and form one executable (plus, for code that runs on several
# threads, a second one that the ThreadSanitizer stage also runs).
#
#   # dsp/delay/CMakeLists.txt
#   ostrel_add_library(dsp_delay
#     LINKS dsp_base dsp_buffers core_vector platform_accelerate)
#
#   # tests/dsp/delay/CMakeLists.txt
#   ostrel_add_test(test_dsp_delay LINKS dsp_delay)
#
# Rules the helpers keep (and tests/check_layering.py checks):
# - Every include is written from the project root ("platform/accelerate/
#   vDSP.h", "dsp/buffers/MRVAudioBuffer.h"); there is no other include root.
# - A target links every library whose header it includes, directly. Links
#   are PUBLIC: a header of the library may include the linked headers.
# - Links go one way: the link graph has no cycle, and a target links only
#   libraries of its own layer or a lower one (cmake/layers.txt ranks the
#   folders, lowest first: platform, core, params, dsp, ... editor).
# - Our code is compiled with ostrel_warnings (-Wall -Wextra -Wshadow, and
#   -Werror unless OSTREL_WERROR is OFF); JUCE and system headers are not.
include_guard(GLOBAL)
include(GoogleTest)
include(OstrelTestBuild)

option(OSTREL_UNITY_LIBRARIES "Compile each library's files together, in batches" ON)
set(OSTREL_LIBRARY_UNITY_BATCH 8 CACHE STRING "Source files per batch of a library's unity build")

# Every library and test executable declared here, for the layering check.
set_property(GLOBAL PROPERTY OSTREL_CHECKED_TARGETS "")

# Builds every test executable (the sanitizer stages build only this).
add_custom_target(ostrel_tests)
# Builds the test executables that also run under ThreadSanitizer.
add_custom_target(tsan_tests)

# ostrel_add_library(<name>
#   [HEADER_ONLY]             an INTERFACE library: headers only
#   [SOURCES <file>...]       default: every *.cpp of the calling folder
#   [HEADERS <file>...]       default: every *.h and *.inl of the calling folder
#   [LINKS <target>...]       libraries whose headers it includes (PUBLIC)
#   [PRIVATE_LINKS <target>...]  libraries only its .cpp files include
#   [SYSTEM_LINKS <target>...]   third-party libraries (PUBLIC, not checked)
#   [PRIVATE_SYSTEM_LINKS <target>...])
#
# Files are named relative to the calling folder. A folder with two libraries
# names each one's files. Every listed header belongs to this target alone.
function(ostrel_add_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "HEADER_ONLY"
    "" "SOURCES;HEADERS;LINKS;PRIVATE_LINKS;SYSTEM_LINKS;PRIVATE_SYSTEM_LINKS")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "ostrel_add_library(${name}): unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT arg_HEADERS)
    file(GLOB arg_HEADERS CONFIGURE_DEPENDS
      ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.inl)
  endif()

  if(arg_HEADER_ONLY)
    if(arg_SOURCES OR arg_PRIVATE_LINKS OR arg_PRIVATE_SYSTEM_LINKS)
      message(FATAL_ERROR "ostrel_add_library(${name}): a header-only library has no sources or private links")
    endif()
    add_library(${name} INTERFACE ${arg_HEADERS})
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${arg_LINKS} ${arg_SYSTEM_LINKS})
  else()
    if(NOT arg_SOURCES)
      file(GLOB arg_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    endif()
    if(NOT arg_SOURCES)
      message(FATAL_ERROR "ostrel_add_library(${name}): no sources in ${CMAKE_CURRENT_SOURCE_DIR}; "
                          "use HEADER_ONLY for a library of headers")
    endif()
    add_library(${name} STATIC ${arg_SOURCES} ${arg_HEADERS})
    # Compiled in batches, as the tests are: most of a GUI file's compile
    # time is JUCE's headers and their inline code, read once per batch
    # instead of once per file (cmake/OstrelTestBuild.cmake says more).
    if(OSTREL_UNITY_LIBRARIES)
      set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${OSTREL_LIBRARY_UNITY_BATCH})
      target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
    endif()
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name}
      PUBLIC ${arg_LINKS} ${arg_SYSTEM_LINKS}
      PRIVATE ${arg_PRIVATE_LINKS} ${arg_PRIVATE_SYSTEM_LINKS} ostrel_warnings)
  endif()
  ostrel_check_target(${name})
endfunction()

# ostrel_add_test(<name>
#   [SOURCES <file>...]   default: every test_*.cpp of the calling folder
#                         except the *_concurrency.cpp ones
#   [LINKS <target>...]   the libraries under test and whatever else the
#                         test includes; tests_support is always linked
#   [SYSTEM_LINKS <target>...]
#   [OWN_MAIN]            the test defines main() (default: GoogleTest's)
#   [TSAN]                also built and run by the ThreadSanitizer stage
#                         (tests of code that runs on several threads)
#   [NO_LEAK_CHECK]       the address-sanitizer stage checks these tests for
#                         invalid accesses and undefined behaviour but not
#                         for leaks (for code whose leaks lie outside ours;
#                         say why where it is used)
#   [NO_ASAN]             not built by the address-sanitizer stage: tests of
#                         drawing, compositing and windows whose inputs are
#                         our own (the parsers, files, parameters and DSP
#                         they drive are checked there by their own tests);
#                         the release stage runs them; a folder sets
#                         OSTREL_TESTS_NO_ASAN to leave all its tests out
#                         of that stage (those of the TSAN stage included)
#                         A folder of tests that load the built plug-ins
#                         sets OSTREL_TESTS_OF_BUILT_PLUGINS: the sanitizer
#                         trees build no plug-ins, so the Release tree runs
#                         all its tests, whatever else runs in other stages
#   [SLOW [<regex>...]]   labels the executable's tests (or those whose
#                         GoogleTest names match) `slow`, and starts them first
#   [SHARDS <n>]          runs the executable as n CTest entries, each a
#                         GoogleTest shard (for a long executable whose
#                         cases may run side by side)
#   [DISCOVERY_TIMEOUT <seconds>])
#
# How the tests reach CTest (OSTREL_TEST_PER_CASE):
#
# - OFF (the default): one CTest entry per executable (<name>), which runs
#   all its cases in one process; its slow cases, when only some are, in a
#   second entry (<name>.slow). Starting a process costs far more than most
#   cases (a GUI test starts its own X server and JUCE): one process per
#   case made the release stage's tests take three times as long. A
#   failure's output names the case; run it alone with
#   `<executable> --gtest_filter=<Suite.Case>`.
# - ON: one CTest entry per case, named by GoogleTest's names alone (a
#   parameterised test without a name generator is numbered,
#   Suite/Test.Name/0, never named by its parameter's bytes, which change
#   from build to build), for `ctest -R` on a single case.
#
# A test that runs for more than about half a minute in the Release tree is
# declared SLOW: CTest starts it before the short ones (a long test started
# last would end the run alone), the address-sanitizer stage of
# tools/test.sh leaves it out (the release stage runs it), and
# `ctest -LE slow` makes a quick local run.
#
# What compiling the tests costs (cmake/OstrelTestBuild.cmake): a test's own
# files are compiled in batches (OSTREL_UNITY_TESTS) over shared
# precompiled headers, at OSTREL_TEST_OPTIMIZATION; the libraries under test
# keep their own flags.
option(OSTREL_TEST_PER_CASE "Register each GoogleTest case with CTest (default: each test executable)" OFF)
# tools/test.sh turns this off in the Release tree when it also runs the
# address-sanitizer stage, so that each test is compiled and run once.
option(OSTREL_SANITIZED_TESTS_IN_RELEASE
  "Build and run in the Release tree the tests the address-sanitizer stage runs too" ON)

function(ostrel_add_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "OWN_MAIN;TSAN;NO_LEAK_CHECK;NO_ASAN" "DISCOVERY_TIMEOUT;SHARDS"
    "SOURCES;LINKS;SYSTEM_LINKS;SLOW")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "ostrel_add_test(${name}): unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  set(slow FALSE)
  if(DEFINED arg_SLOW OR "SLOW" IN_LIST arg_KEYWORDS_MISSING_VALUES)
    set(slow TRUE)
  endif()
  if(NOT arg_SOURCES)
    file(GLOB arg_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/test_*.cpp)
    list(FILTER arg_SOURCES EXCLUDE REGEX "_concurrency\\.cpp$")
  endif()
  if(NOT arg_SOURCES)
    message(FATAL_ERROR "ostrel_add_test(${name}): no test sources in ${CMAKE_CURRENT_SOURCE_DIR}")
  endif()
  if(NOT arg_DISCOVERY_TIMEOUT)
    set(arg_DISCOVERY_TIMEOUT 60)
  endif()

  add_executable(${name} ${arg_SOURCES})
  if(arg_OWN_MAIN)
    set(main GTest::gtest)
  else()
    set(main GTest::gtest_main)
  endif()
  target_link_libraries(${name} PRIVATE ${arg_LINKS} tests_support ${arg_SYSTEM_LINKS} ${main} ostrel_warnings)
  ostrel_test_compilation(${name})
  # The address-sanitizer stage runs no slow test (tools/test.sh), so an
  # executable whose tests are all slow is not even built there; nor is one
  # declared NO_ASAN, unless the ThreadSanitizer stage runs it too; nor any
  # of a folder that sets OSTREL_TESTS_NO_ASAN.
  set(in_asan_stage TRUE)
  if(OSTREL_TESTS_NO_ASAN OR (((slow AND NOT arg_SLOW) OR arg_NO_ASAN) AND NOT arg_TSAN))
    set(in_asan_stage FALSE)
  endif()
  if(OSTREL_SANITIZER STREQUAL "address" AND NOT in_asan_stage)
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
    ostrel_check_target(${name})
    return()
  endif()
  # A Release tree built for a run that also has the address-sanitizer
  # stage leaves that stage's tests to it (each test is built and run once):
  # only their slow cases, which that stage skips, are run here.
  # Tests of the built plug-ins are not left to it: it builds none (the
  # hosting tests once ran in no stage of tools/test.sh for that reason).
  set(only_slow FALSE)
  if(OSTREL_SANITIZER STREQUAL "" AND in_asan_stage AND NOT OSTREL_SANITIZED_TESTS_IN_RELEASE
     AND NOT OSTREL_TEST_PER_CASE AND NOT OSTREL_TESTS_OF_BUILT_PLUGINS)
    if(NOT slow)
      set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
      ostrel_check_target(${name})
      return()
    endif()
    set(only_slow TRUE)
  endif()
  add_dependencies(ostrel_tests ${name})

  # A display no server offers: a test that starts JUCE's GUI without a
  # server of its own then runs without X, rather than on whatever server
  # DISPLAY names, which may be another test's and vanish under it. Tests
  # that need windows start their own server (tests/gui/support).
  set(extra ENVIRONMENT_MODIFICATION "DISPLAY=set::65500")
  set(labels "")
  if(arg_TSAN)
    add_dependencies(tsan_tests ${name})
    list(APPEND labels tsan)
  endif()
  if(labels)
    list(APPEND extra LABELS "${labels}")
  endif()
  if(arg_NO_LEAK_CHECK AND OSTREL_SANITIZER STREQUAL "address")
    list(APPEND extra ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0:halt_on_error=1:strict_string_checks=1")
  endif()
  if(OSTREL_TEST_PER_CASE)
    list(PREPEND extra PROPERTIES)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT ${arg_DISCOVERY_TIMEOUT} NO_PRETTY_VALUES ${extra})
    if(slow)
      _ostrel_label_slow_tests(${name} "${labels}" ${arg_SLOW})
    endif()
  else()
    _ostrel_add_executable_tests(${name} "${labels}" "${slow}" "${arg_SLOW}" "${arg_SHARDS}" "${arg_NO_LEAK_CHECK}"
      "${only_slow}")
  endif()
  ostrel_check_target(${name})
endfunction()

# Registers executable <name> as whole-process CTest entries (see
# ostrel_add_test): <name>, or <name> and <name>.slow when only the cases
# matching <slow_patterns> are slow; each entry split into <shards>
# GoogleTest shards (<entry>/<i>) when more than one is asked for.
function(_ostrel_add_executable_tests name labels slow slow_patterns shards no_leak_check only_slow)
  # The slow patterns are regular expressions over case names ("Suite.Case.*",
  # ".*Part.*"): as GoogleTest filters, ".*" is "*" and "." is itself.
  set(globs "")
  foreach(pattern IN LISTS slow_patterns)
    string(REPLACE ".*" "*" glob "${pattern}")
    list(APPEND globs "${glob}")
  endforeach()
  list(JOIN globs ":" filter)

  set(entries "")
  if(slow AND filter)
    if(NOT only_slow)
      list(APPEND entries "${name}|--gtest_filter=-${filter}|")
    endif()
    list(APPEND entries "${name}.slow|--gtest_filter=${filter}|slow")
  elseif(slow)
    list(APPEND entries "${name}||slow")
  else()
    list(APPEND entries "${name}||")
  endif()
  if(NOT shards)
    set(shards 1)
  endif()

  set(environment "")
  if(no_leak_check AND OSTREL_SANITIZER STREQUAL "address")
    list(APPEND environment "ASAN_OPTIONS=detect_leaks=0:halt_on_error=1:strict_string_checks=1")
  endif()
  foreach(entry IN LISTS entries)
    string(REPLACE "|" ";" fields "${entry}")
    list(GET fields 0 test)
    list(GET fields 1 args)
    list(GET fields 2 slow_label)
    set(entry_labels ${labels} ${slow_label})
    math(EXPR last "${shards} - 1")
    foreach(i RANGE ${last})
      set(test_name ${test})
      set(entry_environment ${environment})
      if(shards GREATER 1)
        set(test_name ${test}/${i})
        list(APPEND entry_environment GTEST_TOTAL_SHARDS=${shards} GTEST_SHARD_INDEX=${i})
      endif()
      add_test(NAME ${test_name} COMMAND ${name} ${args})
      # A display no server offers (see ostrel_add_test).
      set_tests_properties(${test_name} PROPERTIES ENVIRONMENT_MODIFICATION "DISPLAY=set::65500")
      if(entry_environment)
        set_tests_properties(${test_name} PROPERTIES ENVIRONMENT "${entry_environment}")
      endif()
      if(entry_labels)
        set_tests_properties(${test_name} PROPERTIES LABELS "${entry_labels}")
      endif()
      if(slow_label)
        set_tests_properties(${test_name} PROPERTIES COST 1000)
      endif()
    endforeach()
  endforeach()
endfunction()

# Labels the tests of executable <name> whose CTest names match one of the
# regular expressions (all of them when none is given) `slow`, beside
# <labels>, and gives them a cost that makes CTest start them first. The
# tests are only known once the executable has listed them (at build time),
# so this is a CTest script run after the list is read.
function(_ostrel_label_slow_tests name labels)
  set(patterns ${ARGN})
  if(NOT patterns)
    set(patterns ".*")
  endif()
  list(APPEND labels slow)
  list(JOIN patterns "|" regex)
  set(script "${CMAKE_CURRENT_BINARY_DIR}/${name}_slow.cmake")
  file(WRITE "${script}"
    "foreach(test IN LISTS ${name}_TESTS)\n"
    "  if(test MATCHES [==[^(${regex})$]==])\n"
    "    set_tests_properties(\"\${test}\" PROPERTIES LABELS \"${labels}\" COST 1000)\n"
    "  endif()\n"
    "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${script}")
endfunction()

# ostrel_add_benchmark(<name>
#   [SOURCES <file>...]   default: <name>.cpp
#   [LINKS <target>...] [SYSTEM_LINKS <target>...]
#   [OWN_MAIN])           the benchmark defines main() (default: Google Benchmark's)
#
# A Google Benchmark program under bench/, built with the Release tree and
# run by hand (its results are figures, not pass or fail).
function(ostrel_add_benchmark name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "OWN_MAIN" "" "SOURCES;LINKS;SYSTEM_LINKS")
  if(NOT arg_SOURCES)
    set(arg_SOURCES ${name}.cpp)
  endif()
  add_executable(${name} ${arg_SOURCES})
  set(main benchmark::benchmark)
  if(NOT arg_OWN_MAIN)
    list(APPEND main benchmark::benchmark_main)
  endif()
  target_link_libraries(${name} PRIVATE ${arg_LINKS} ${arg_SYSTEM_LINKS} ${main} ostrel_warnings)
  ostrel_check_target(${name})
endfunction()

# ostrel_add_test_program(<name> SOURCES <file>... [LINKS <target>...])
#
# A helper program a test starts (not a test itself): built with the tests.
function(ostrel_add_test_program name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;LINKS")
  add_executable(${name} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE ${arg_LINKS} ostrel_warnings)
  add_dependencies(ostrel_tests ${name})
  ostrel_check_target(${name})
endfunction()

# Enters a target declared by hand (add_library/add_executable) in the
# layering check. HEADERS names the headers it owns besides its sources.
function(ostrel_check_target name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "HEADERS")
  if(arg_HEADERS)
    set_property(TARGET ${name} APPEND PROPERTY OSTREL_EXTRA_HEADERS ${arg_HEADERS})
  endif()
  set_property(GLOBAL APPEND PROPERTY OSTREL_CHECKED_TARGETS ${name})
endfunction()

# Writes what the layering check reads: per checked target its folder, its
# files and its direct links. Called once, after every folder is added.
function(ostrel_write_layering_manifest file)
  get_property(targets GLOBAL PROPERTY OSTREL_CHECKED_TARGETS)
  list(REMOVE_DUPLICATES targets)
  set(out "")
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    get_target_property(dir ${t} SOURCE_DIR)
    get_target_property(sources ${t} SOURCES)
    get_target_property(extra ${t} OSTREL_EXTRA_HEADERS)
    get_target_property(links ${t} LINK_LIBRARIES)
    get_target_property(ilinks ${t} INTERFACE_LINK_LIBRARIES)
    set(files "")
    foreach(s IN LISTS sources extra)
      if(s AND NOT s MATCHES "^\\$<" AND NOT s MATCHES "-NOTFOUND$")
        cmake_path(ABSOLUTE_PATH s BASE_DIRECTORY ${dir} NORMALIZE OUTPUT_VARIABLE abs)
        list(APPEND files ${abs})
      endif()
    endforeach()
    set(all_links "")
    foreach(l IN LISTS links ilinks)
      if(l AND NOT l MATCHES "-NOTFOUND$" AND NOT l MATCHES "^\\$<")
        list(APPEND all_links ${l})
      endif()
    endforeach()
    list(REMOVE_DUPLICATES all_links)
    list(JOIN files "|" files)
    list(JOIN all_links "|" all_links)
    string(APPEND out "${t}\t${type}\t${dir}\t${files}\t${all_links}\n")
  endforeach()
  file(WRITE ${file} "${out}")
endfunction()
