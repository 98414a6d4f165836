# Instruction-set units: translation units compiled with one instruction-set
# level's flags and reached only through a dispatcher that has found the
# processor able to run that level (the kernel builds here, the vForce and FFT
# levels of the platform stand-in). Included by every folder that defines
# such units.
include_guard(GLOBAL)

# ostrel_isa_unit(<target> <source> <build> <family> <tags>)
# An object library of one source compiled with OSTREL_FLAGS_<build>,
# registered in the global property OSTREL_ISA_UNITS_<family> with its
# level and <tags>, a regular expression every global symbol it defines must
# match (see tests/core/vector/check_isa_units.py).
function(ostrel_isa_unit target source build family tags)
  # The GNU assembler's names for what each level may use, for the test that
  # assembles every instruction of a unit again restricted to its level. A
  # level-9 processor has AVX2 and FMA3 too (the dispatchers require both).
  set(asarch_SSE41 sse4.1)
  set(asarch_AVX avx)
  set(asarch_AVXFMA avx,fma)
  set(asarch_AVX2FMA avx2,fma)
  set(asarch_AVX512F avx2,fma,avx512f)
  if(NOT DEFINED asarch_${build})
    message(FATAL_ERROR "ostrel_isa_unit: unknown instruction-set level ${build}")
  endif()
  add_library(${target} OBJECT ${source})
  # -O3 where the units are measured and shipped; the sanitizer trees keep
  # their own -O1: at -O3 with AddressSanitizer the AVX-512 FFT unit takes
  # 99 s to compile, at -O1 31 s, and these units would be the long tail of
  # a two-core build.
  if(OSTREL_SANITIZER)
    set(isa_optimization)
  else()
    set(isa_optimization -O3)
  endif()
  target_compile_options(${target} PRIVATE ${OSTREL_FLAGS_${build}} ${isa_optimization})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PRIVATE ostrel_warnings)
  # No undefined-behaviour checks here (cmake/OstrelSanitizers.cmake): they
  # made these units the slowest files of the address-sanitizer tree (the
  # AVX-512 FFT 276 s at -O3, 89 s without them), for straight-line vector
  # arithmetic whose every access AddressSanitizer still checks.
  set_target_properties(${target} PROPERTIES OSTREL_NO_UBSAN ON)
  set_property(GLOBAL APPEND PROPERTY OSTREL_ISA_UNITS_${family}
    --unit $<TARGET_OBJECTS:${target}> ${asarch_${build}} "${tags}")
endfunction()
