#!/usr/bin/env bash
# Builds and runs the whole test suite in three stages (all of them by
# default, or those named):
#
#   bash tools/test.sh [release] [asan] [tsan]
#
#   release  the Release build: the plug-ins and every test, but (when
#            the asan stage runs too) those that stage runs, whose slow
#            cases only are run here; the benchmarks are configured but not
#            built (tools/run.sh and tools/build.sh build them)
#   asan     a Debug build with address and leak sanitizers (and undefined-
#            behaviour checks on our libraries) of the tests of the audio,
#            state, file and parameter code: every test but the slow ones
#            and those of the GUI and editor folders and of executables
#            declared NO_ASAN (drawing, compositing and windows over our
#            own inputs), which the release stage runs; any leak, invalid
#            access or undefined operation fails its test
#   tsan     a ThreadSanitizer build of the concurrency tests (label tsan)
#
# The sanitizer stages run with address-space randomisation off (setarch -R):
# GCC 12's sanitizers map their shadow memory at fixed addresses, which a
# kernel with many random mmap bits (vm.mmap_rnd_bits above 30, common in
# containers) may already have used ("unexpected memory mapping").
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${OSTREL_BUILD_DIR:-$root/build}
jobs=${OSTREL_JOBS:-$(nproc 2>/dev/null || echo 2)}
stages=("$@")
[ ${#stages[@]} -gt 0 ] || stages=(release asan tsan)

# Runs a command without address-space randomisation where the kernel lets
# us; elsewhere as it is.
norandom() {
  if setarch "$(uname -m)" -R true 2>/dev/null; then
    setarch "$(uname -m)" -R "$@"
  else
    "$@"
  fi
}

# Each test is built and run once: when the asan stage runs, the Release
# tree leaves that stage's tests (the audio, state, file and parameter code)
# to it and builds the rest (the plug-ins, the GUI and editor tests, the
# slow end-to-end runs, the benchmarks).
in_release=ON
for stage in "${stages[@]}"; do
  [ "$stage" != asan ] || in_release=OFF
done

for stage in "${stages[@]}"; do
  echo "== test stage: $stage"
  case "$stage" in
    release)
      OSTREL_SANITIZED_TESTS_IN_RELEASE=$in_release OSTREL_BENCHMARKS_IN_ALL=OFF bash "$root/tools/build.sh"
      ctest --test-dir "$build" -j "$jobs" --output-on-failure --timeout 600
      ;;
    asan)
      bash "$root/tools/build.sh" --asan
      # halt_on_error: the first fault fails the test instead of only
      # printing it; detect_leaks: a leak at exit fails the test.
      ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:abort_on_error=0:strict_string_checks=1" \
      LSAN_OPTIONS="suppressions=$root/tools/lsan.supp:print_suppressions=0" \
      UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" \
        norandom ctest --test-dir "$build-asan" -LE slow -j "$jobs" --output-on-failure --timeout 1200
      ;;
    tsan)
      bash "$root/tools/build.sh" --tsan
      TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/tools/tsan.supp" \
        norandom ctest --test-dir "$build-tsan" -L tsan -j "$jobs" --output-on-failure --timeout 600
      ;;
    *)
      echo "tools/test.sh: unknown stage '$stage' (release, asan, tsan)" >&2
      exit 2
      ;;
  esac
done
