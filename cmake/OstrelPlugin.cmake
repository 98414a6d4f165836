# The plug-in binaries of a product.
#
#   ostrel_add_plugin(<target>
#     PRODUCT <id>            product number, e.g. 0066 (factory presets)
#     NAME <name>             the name hosts show and the binaries' file name
#     CODE <4 characters>     the product's plug-in code
#     LV2URI <uri>            the LV2 plug-in's URI (our own address)
#     LV2CLASS <class>        the LV2 plug-in class, e.g. lv2:CompressorPlugin
#     HOMEPAGE <url>          the product's page on the maker's site
#     SOURCES <file>...       the entry point (createPluginFilter)
#     LINKS <target>...       the product's processor library
#     [FORMATS <format>...])  VST3, LV2, Standalone (all by default; AU too
#                             on macOS)
#
# juce_add_plugin makes <target> the shared code and one target per format:
# <target>_VST3, <target>_LV2, <target>_Standalone (and <target>_AU on
# macOS). None of them compiles a JUCE module: the shared code links the
# project's one juce_modules library; only JUCE's format wrappers, which are
# different for every plug-in, are compiled here. The binaries land in
# <build>/<folder>/<target>_artefacts/<config>/<format>/, each with the
# product's factory preset file in the bundle's Contents/Resources (beside
# the binary, for the LV2 bundle and the Standalone).
#
# The version is the project's (the top CMakeLists.txt). After JUCE's helper
# has written the LV2 description, lv2_finish_bundle.py completes it (plug-in
# class, sidechain ports, homepage, maintainer and licence, preset label; see
# the script for what and why), on every build of the LV2 target.
#
# The products' plug-ins are built only in the Release-type trees
# (OSTREL_BUILD_PLUGINS): the sanitizer trees test the processor directly,
# and the ThreadSanitizer tree builds one lean VST3 of its own for the
# host's teardown (tests/plugin/teardown).
include_guard(GLOBAL)

find_package(Python3 3.11 COMPONENTS Interpreter REQUIRED GLOBAL)

set(OSTREL_COMPANY_NAME "Morvane")
set(OSTREL_MANUFACTURER_CODE "Mrvn")
# The maker's site and support address: the VST3 factory's vendor URL and
# e-mail, the LV2 maintainer.
set(OSTREL_COMPANY_WEBSITE "https://www.morvane.com")
set(OSTREL_COMPANY_EMAIL "support@morvane.com")
# Debian's JUCE is the GPLv3 edition, so the plug-ins are GPL-3.0-or-later.
set(OSTREL_LICENSE_URI "http://spdx.org/licenses/GPL-3.0-or-later")

# Compiles JUCE's client unit of a format inside a unit of ours (which
# includes it) for the format target: JUCE's own unit is left out of the
# target (it is empty in the other format targets).
# a tie to JUCE's internals: docs/developers.md
function(ostrel_compile_juce_client_in format_target format our_unit)
  get_target_property(juce_units juce_audio_plugin_client_${format} INTERFACE_SOURCES)
  list(FILTER juce_units INCLUDE REGEX "/juce_audio_plugin_client_${format}\\.cpp$")
  set_source_files_properties(${juce_units} TARGET_DIRECTORY ${format_target} PROPERTIES HEADER_FILE_ONLY ON)
  target_sources(${format_target} PRIVATE ${our_unit})
  target_include_directories(${format_target} PRIVATE ${PROJECT_SOURCE_DIR})
endfunction()

function(ostrel_add_plugin target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "PRODUCT;NAME;CODE;LV2URI;LV2CLASS;HOMEPAGE" "SOURCES;LINKS;FORMATS")
  set(formats VST3 LV2 Standalone)
  if(APPLE)
    list(APPEND formats AU)
  endif()
  if(arg_FORMATS)
    set(formats ${arg_FORMATS})
  endif()

  juce_add_plugin(${target}
    PRODUCT_NAME "${arg_NAME}"
    COMPANY_NAME "${OSTREL_COMPANY_NAME}"
    COMPANY_WEBSITE "${OSTREL_COMPANY_WEBSITE}"
    COMPANY_EMAIL "${OSTREL_COMPANY_EMAIL}"
    PLUGIN_MANUFACTURER_CODE ${OSTREL_MANUFACTURER_CODE}
    PLUGIN_CODE ${arg_CODE}
    VERSION ${PROJECT_VERSION}
    FORMATS ${formats}
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT TRUE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS TRUE
    COPY_PLUGIN_AFTER_BUILD FALSE
    VST3_CATEGORIES Fx Dynamics
    LV2URI "${arg_LV2URI}")

  target_sources(${target} PRIVATE ${arg_SOURCES})
  target_compile_definitions(${target} PUBLIC
    # Debian's JUCE defines the URI as the plug-in name before it reads the
    # CMake value; the definition on the target wins.
    JucePlugin_LV2URI="${arg_LV2URI}"
    # No VST2 SDK: the VST3 is a plug-in of its own, not a VST2 replacement.
    JUCE_VST3_CAN_REPLACE_VST2=0)
  target_link_libraries(${target} PRIVATE ${arg_LINKS} ostrel_warnings PUBLIC juce_modules)

  foreach(format IN LISTS formats)
    if(TARGET ${target}_${format})
      # A host loads both products (and the same product in two formats)
      # into one process. Our libraries are not compiled with hidden
      # symbols, so without this every binary would export them, and the
      # loader would bind one binary's calls to another's copy (a crash once
      # that one is unloaded). Only the wrappers' entry points stay exported.
      if(NOT APPLE AND NOT format STREQUAL "Standalone")
        target_link_options(${target}_${format} PRIVATE -Wl,--exclude-libs,ALL -Wl,-Bsymbolic)
        # A host loads and unloads these binaries, and may never show an
        # editor. Every thread started from their code (JUCE's message thread
        # among them) begins in a guard that keeps the binary mapped until
        # the thread has left it, and no thread of theirs is ever cancelled:
        # a stop that gives up on a thread waits for it instead
        # (plugin/ThreadExitGuard.h). JUCE loads Xlib, and so connects to the
        # display, only once an editor is asked for (plugin/EditorDisplay.h),
        # and OpenGL never draws into a window that is gone nor holds JUCE's
        # X display lock while it runs (gui/glguard/QWKGLDrawableGuard.h).
        # Each wrap is a tie to JUCE's internals: docs/developers.md
        target_link_options(${target}_${format} PRIVATE
          -Wl,--wrap=pthread_create -Wl,--wrap=pthread_cancel -Wl,--wrap=dlopen)
        # The binary's static objects are destroyed when it is unloaded, not
        # when the process exits with a host's threads still in our code
        # (plugin/BinaryStatics.h).
        target_link_options(${target}_${format} PRIVATE -Wl,--wrap=__cxa_atexit -Wl,--wrap=__cxa_finalize)
        target_link_options(${target}_${format} PRIVATE -Wl,--wrap=glXMakeCurrent -Wl,--wrap=glXSwapBuffers
          -Wl,--wrap=dlsym)
        target_link_libraries(${target}_${format} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,plugin_binary_hooks>"
          "$<LINK_LIBRARY:WHOLE_ARCHIVE,plugin_binary_statics>"
          "$<LINK_LIBRARY:WHOLE_ARCHIVE,gui_glguard>")
      endif()
      if(format STREQUAL "LV2")
        # JUCE's LV2 wrapper is compiled inside our unit, which hands each
        # instance the lock-free way to tell the host a value from a block
        # (plugin/lv2/QWKLV2Client.cpp); JUCE's own unit of it is left out.
        # Both of JUCE's entry points are compiled there under other names:
        # ours are the ones exported, the plug-in's (same unit) and the UI's,
        # which refuses a UI where JUCE's would instantiate one with no editor
        # to show (no display, a parent that is no window;
        # plugin/LV2UIEntry.cpp). The export list keeps the renamed ones (and
        # everything else) inside.
        ostrel_compile_juce_client_in(${target}_${format} LV2 ${PROJECT_SOURCE_DIR}/plugin/lv2/QWKLV2Client.cpp)
        target_sources(${target}_${format} PRIVATE ${PROJECT_SOURCE_DIR}/plugin/LV2UIEntry.cpp)
        target_link_options(${target}_${format} PRIVATE
          -Wl,--version-script=${PROJECT_SOURCE_DIR}/plugin/lv2_exports.map)
        set_property(TARGET ${target}_${format} APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/plugin/lv2_exports.map)
      endif()
      if(format STREQUAL "VST3")
        # JUCE's VST3 wrapper is compiled inside our unit, which tells the
        # processor what only the wrapper knows and makes the component and
        # edit controller as classes of ours (plugin/vst3/QWKVST3Client.cpp).
        ostrel_compile_juce_client_in(${target}_${format} VST3 ${PROJECT_SOURCE_DIR}/plugin/vst3/QWKVST3Client.cpp)
        # The factory is ours, in front of JUCE's, which is compiled under
        # another name and kept inside with everything else.
        target_link_options(${target}_${format} PRIVATE
          -Wl,--version-script=${PROJECT_SOURCE_DIR}/plugin/vst3_exports.map)
        set_property(TARGET ${target}_${format} APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/plugin/vst3_exports.map)
        # The VST3 bundle's own resource folder, <name>.vst3/Contents/
        # Resources, beside the binary's <name>.vst3/Contents/<arch> folder.
        # Trees built before kept a copy below the binary's folder: gone.
        ostrel_install_factory_presets(${target}_${format} ${arg_PRODUCT} CONTENTS "..")
        add_custom_command(TARGET ${target}_${format} POST_BUILD
          COMMAND ${CMAKE_COMMAND} -E rm -rf "$<TARGET_FILE_DIR:${target}_${format}>/Contents"
          VERBATIM)
      else()
        ostrel_install_factory_presets(${target}_${format} ${arg_PRODUCT})
      endif()
    endif()
  endforeach()

  if(TARGET ${target}_LV2)
    foreach(fact LV2CLASS HOMEPAGE)
      if(NOT arg_${fact})
        message(FATAL_ERROR "ostrel_add_plugin(${target}): ${fact} is missing")
      endif()
    endforeach()
    # POST_BUILD commands run in the order they were added: this one after
    # the helper juce_add_plugin added above.
    add_custom_command(TARGET ${target}_LV2 POST_BUILD
      COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/cmake/lv2_finish_bundle.py
              "$<TARGET_FILE_DIR:${target}_LV2>"
              --class ${arg_LV2CLASS}
              --homepage ${arg_HOMEPAGE}
              --maintainer-page ${OSTREL_COMPANY_WEBSITE}
              --maintainer-email ${OSTREL_COMPANY_EMAIL}
              --license ${OSTREL_LICENSE_URI}
              --factory-presets "${PROJECT_SOURCE_DIR}/resources/presets/${arg_PRODUCT}/QWPresets.json"
              --plugin-code ${arg_CODE}
      VERBATIM)
  endif()
endfunction()

# A test or tool that loads the built binaries: built after them and told
# where they are (tests/plugin/hosting/BuiltPlugins.h reads these names).
function(ostrel_loads_built_plugins target)
  add_dependencies(${target} Ostrel3_VST3 OstrelSoftClip3_VST3 Ostrel3_LV2 OstrelSoftClip3_LV2)
  target_compile_definitions(${target} PRIVATE
    OSTREL_PLUGIN_0066_VST3="$<TARGET_FILE_DIR:Ostrel3_VST3>/../.."
    OSTREL_PLUGIN_0067_VST3="$<TARGET_FILE_DIR:OstrelSoftClip3_VST3>/../.."
    OSTREL_PLUGIN_0066_LV2DIR="$<TARGET_FILE_DIR:Ostrel3_LV2>/.."
    OSTREL_PLUGIN_0067_LV2DIR="$<TARGET_FILE_DIR:OstrelSoftClip3_LV2>/.."
    OSTREL_PLUGIN_0066_LV2URI="$<TARGET_PROPERTY:Ostrel3,JUCE_LV2URI>"
    OSTREL_PLUGIN_0067_LV2URI="$<TARGET_PROPERTY:OstrelSoftClip3,JUCE_LV2URI>")
endfunction()
