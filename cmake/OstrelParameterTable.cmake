# Generated parameter tables.
#
# A product's parameters are transcribed once into a TOML data file; at build
# time params/generate_parameter_table.py turns it into a header (count,
# compact records and conversion curves as constexpr arrays) and a source
# (the descriptor rows, and the product's identity and editor layout records
# when the data file gives them). Both land under <build>/generated/ with the include
# path given, so code includes them like any project header.
#
#   ostrel_add_parameter_table(<target>
#     DATA <file.toml>               data file, relative to the current source dir
#     NAMESPACE <ns>                 namespace of the generated tables
#     HEADER <include path>          e.g. products/0066/params/MRV0066ParameterData.h
#     SOURCE <path>                  generated source, below <build>/generated/
#     DECLARATIONS <include path>    hand-written header that declares parameterDescriptors()
#     [LAYOUT_DECLARATIONS <include path>]) header that declares productIdentity() and
#                                    productLayout(), for a data file with [identity] and [editor]
include_guard(GLOBAL)

find_package(Python3 3.11 COMPONENTS Interpreter REQUIRED GLOBAL) # tomllib; GLOBAL: tests run it too

function(ostrel_add_parameter_table target)
  set(generator ${PROJECT_SOURCE_DIR}/params/generate_parameter_table.py)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "DATA;NAMESPACE;HEADER;SOURCE;DECLARATIONS;LAYOUT_DECLARATIONS" "")
  set(layout_option)
  if(arg_LAYOUT_DECLARATIONS)
    set(layout_option --layout-declarations ${arg_LAYOUT_DECLARATIONS})
  endif()
  set(root ${PROJECT_BINARY_DIR}/generated)
  set(data ${CMAKE_CURRENT_SOURCE_DIR}/${arg_DATA})
  add_custom_command(
    OUTPUT ${root}/${arg_HEADER} ${root}/${arg_SOURCE}
    COMMAND Python3::Interpreter ${generator} ${data}
            --namespace ${arg_NAMESPACE}
            --header ${root}/${arg_HEADER}
            --source ${root}/${arg_SOURCE}
            --declarations ${arg_DECLARATIONS}
            ${layout_option}
    DEPENDS ${generator} ${data}
    COMMENT "Generating the parameter tables of ${target} from ${arg_DATA}"
    VERBATIM)
  target_sources(${target} PRIVATE ${root}/${arg_HEADER} ${root}/${arg_SOURCE})
  target_include_directories(${target} PUBLIC ${root})
endfunction()
