# JUCE, compiled once.
#
# Every JUCE module the project uses is compiled into the one static library
# `juce_modules`. Plug-ins, tests and benchmarks link it and never compile a
# module again: the modules take minutes to build, and a second copy with a
# different configuration would break the one-definition rule.
#
# The configuration macros are PUBLIC so that every translation unit that
# includes a JUCE header sees exactly the configuration the modules were built
# with.

# tools/deps.sh extracts Debian's JUCE CMake package into the project's cache
# folder (.cache/juce, or $OSTREL_CACHE_DIR/juce); an installed package is
# the fallback.
if(DEFINED ENV{OSTREL_CACHE_DIR})
  set(OSTREL_JUCE_PACKAGE_ROOT "$ENV{OSTREL_CACHE_DIR}/juce" CACHE PATH "Where tools/deps.sh extracted JUCE's CMake package")
else()
  set(OSTREL_JUCE_PACKAGE_ROOT "${PROJECT_SOURCE_DIR}/.cache/juce" CACHE PATH "Where tools/deps.sh extracted JUCE's CMake package")
endif()
# Exactly JUCE 7.0.5: the plug-ins reach into its wrappers' and window
# system's internals (docs/developers.md, "Ties to JUCE's and Xlib's
# internals"), which another version may change without a compile error.
# Found without a version, so that another one stops here with that reason
# rather than with CMake's generic one (the package's own rule of which
# versions it answers for is not ours); the module sources are a Debian
# package of their own and are checked too (the plug-in wrappers' units
# check them again as they compile: plugin/JuceVersionCheck.h).
set(OSTREL_JUCE_VERSION 7.0.5)
find_package(JUCE CONFIG REQUIRED
  HINTS ${OSTREL_JUCE_PACKAGE_ROOT}/usr/lib/x86_64-linux-gnu/cmake/JUCE-${OSTREL_JUCE_VERSION})
message(STATUS "JUCE CMake package: ${JUCE_DIR}")
function(ostrel_require_juce_version what found)
  if(NOT found STREQUAL OSTREL_JUCE_VERSION)
    message(FATAL_ERROR "JUCE ${OSTREL_JUCE_VERSION} exactly is required, but ${what} is version '${found}'. "
      "Another JUCE may break the ties to its internals without a compile error: check each one listed "
      "in docs/developers.md, section \"Ties to JUCE's and Xlib's internals\", before changing "
      "OSTREL_JUCE_VERSION.")
  endif()
endfunction()
ostrel_require_juce_version("the CMake package in ${JUCE_DIR}" "${JUCE_VERSION}")
set(juce_version_header "${JUCE_MODULES_DIR}/juce_core/system/juce_StandardHeader.h")
set(juce_modules_version "")
if(EXISTS "${juce_version_header}")
  file(STRINGS "${juce_version_header}" juce_version_lines
    REGEX "^#define JUCE_(MAJOR_VERSION|MINOR_VERSION|BUILDNUMBER) +[0-9]+")
  foreach(part MAJOR_VERSION MINOR_VERSION BUILDNUMBER)
    string(REGEX MATCH "JUCE_${part} +([0-9]+)" _ "${juce_version_lines}")
    list(APPEND juce_modules_version "${CMAKE_MATCH_1}")
  endforeach()
  list(JOIN juce_modules_version "." juce_modules_version)
endif()
ostrel_require_juce_version("the module sources in ${JUCE_MODULES_DIR}" "${juce_modules_version}")

set(OSTREL_JUCE_MODULES
  juce_core
  juce_events
  juce_data_structures
  juce_graphics
  juce_gui_basics
  juce_gui_extra
  juce_opengl
  juce_audio_basics
  juce_audio_formats
  juce_audio_processors
  juce_audio_devices
  juce_audio_utils)

add_library(juce_modules STATIC)
# Not ours to mend: no undefined-behaviour checks (cmake/OstrelSanitizers.cmake).
set_target_properties(juce_modules PROPERTIES OSTREL_NO_UBSAN ON)

set(juce_module_targets "")
foreach(m IN LISTS OSTREL_JUCE_MODULES)
  list(APPEND juce_module_targets juce::${m})
endforeach()

# PRIVATE: the module targets carry the module sources as interface sources;
# linking them PRIVATE compiles those sources here and nowhere else.
target_link_libraries(juce_modules
  PRIVATE ${juce_module_targets}
  PUBLIC juce::pkgconfig_JUCE_IMG_LINUX_DEPS)

# What a consumer needs to include the module headers, restated without the
# sources: the module folder and the module-availability macros.
set(juce_available "")
foreach(m IN LISTS OSTREL_JUCE_MODULES)
  list(APPEND juce_available JUCE_MODULE_AVAILABLE_${m}=1)
endforeach()
target_include_directories(juce_modules SYSTEM INTERFACE ${JUCE_MODULES_DIR})

target_compile_definitions(juce_modules PUBLIC
  ${juce_available}
  LINUX=1
  JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
  # Debian strips the bundled codecs; these formats are not available.
  JUCE_USE_FLAC=0
  JUCE_USE_OGGVORBIS=0
  JUCE_WEB_BROWSER=0
  JUCE_USE_CURL=0
  JUCE_DISPLAY_SPLASH_SCREEN=0
  # The modules are compiled with DEBUG and _DEBUG in a Debug tree (JUCE's
  # own rule), which turns JUCE_DEBUG on and changes class layouts; every
  # unit that includes a JUCE header must agree, or the link fails.
  $<$<CONFIG:Debug>:DEBUG=1>
  $<$<CONFIG:Debug>:_DEBUG=1>)

# Where the plug-ins are built, the same library also hosts plug-ins (VST3
# and LV2), for the test program that loads our binaries the way a host
# does. One configuration per tree: the plug-ins' own wrappers see it too.
if(OSTREL_BUILD_PLUGINS)
  target_compile_definitions(juce_modules PUBLIC JUCE_PLUGINHOST_VST3=1 JUCE_PLUGINHOST_LV2=1)
endif()
# The SDK headers JUCE ships (include paths only): the VST3 and LV2 format
# wrappers and the hosting code include them.
if(TARGET juce::juce_vst3_headers)
  target_link_libraries(juce_modules PUBLIC juce::juce_vst3_headers juce::juce_lilv_headers)
endif()

# GCC 12 reports false dangling-pointer warnings from JUCE's listener list,
# also where consumers instantiate it.
target_compile_options(juce_modules PUBLIC -Wno-dangling-pointer)

# The address-sanitizer tree compiles JUCE without optimisation: the modules
# are a third of that tree's compile time, and the tests that reach JUCE
# (GUI and plug-in parts) spend little time in it. Still instrumented.
#
# The undefined-behaviour checks stay off in JUCE: they test JUCE's own
# arithmetic, not ours, and their records (pointers, relocated in every
# test executable that links a module) tripled the modules' size. With
# some forty test executables, that filled a build machine's disk.
if(OSTREL_SANITIZER STREQUAL "address")
  target_compile_options(juce_modules PRIVATE -O0 -fno-sanitize=undefined)
endif()

set_target_properties(juce_modules PROPERTIES
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON)
