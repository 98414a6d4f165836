#!/usr/bin/env bash
# Configures and builds, installing missing system packages first.
#
#   bash tools/build.sh           Release: everything (libraries, tests,
#                                 benchmarks) into build/
#   bash tools/build.sh --asan    Debug with address, leak and undefined-
#                                 behaviour sanitizers: the test executables
#                                 that stage runs, into build-asan/
#   bash tools/build.sh --tsan    ThreadSanitizer: the concurrency test
#                                 executables only, into build-tsan/
#
# (cmake/OstrelSanitizers.cmake describes the sanitizer trees.) Each tree
# compiles JUCE at most once. OSTREL_BUILD_DIR moves the Release tree; the
# sanitizer trees then go to "$OSTREL_BUILD_DIR-asan" and "-tsan".
# OSTREL_JOBS sets the number of parallel jobs (default: every core).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${OSTREL_BUILD_DIR:-$root/build}
bash "$root/tools/deps.sh"
# The tests' precompiled headers: ccache may reuse results compiled with
# them only when told that their macros and time stamps do not matter.
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
jobs=${OSTREL_JOBS:-$(nproc 2>/dev/null || echo 2)}

configure() { cmake -S "$root" -B "$1" -G Ninja "${@:2}" >/dev/null; }
# The LV2 wrapper's manifest step (run by the build) opens the plug-in and
# creates its editor to ask whether it is resizable. JUCE connects to the X
# server DISPLAY names (":0" when unset) and ends the process when that
# connection breaks, as it does when a shared virtual server goes away. The
# build needs no display: it points JUCE at one that does not exist, and
# JUCE then runs without X.
build_cmd() { DISPLAY=:65500 cmake --build "$@"; }

case "${1:-}" in
  --asan)
    configure "$build-asan" -DCMAKE_BUILD_TYPE=Debug -DOSTREL_SANITIZER=address -DOSTREL_BUILD_BENCHMARKS=OFF
    build_cmd "$build-asan" -j "$jobs" --target ostrel_tests
    ;;
  --tsan)
    configure "$build-tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOSTREL_SANITIZER=thread -DOSTREL_BUILD_BENCHMARKS=OFF
    build_cmd "$build-tsan" -j "$jobs" --target tsan_tests
    ;;
  "")
    # tools/test.sh sets OSTREL_SANITIZED_TESTS_IN_RELEASE=OFF when its
    # address-sanitizer stage runs those tests (cmake/OstrelTargets.cmake),
    # and OSTREL_BENCHMARKS_IN_ALL=OFF (the benchmarks configured, not built).
    configure "$build" -DCMAKE_BUILD_TYPE=Release \
      -DOSTREL_SANITIZED_TESTS_IN_RELEASE="${OSTREL_SANITIZED_TESTS_IN_RELEASE:-ON}" \
      -DOSTREL_BENCHMARKS_IN_ALL="${OSTREL_BENCHMARKS_IN_ALL:-ON}"
    build_cmd "$build" -j "$jobs"
    ;;
  *)
    echo "usage: bash tools/build.sh [--asan | --tsan]" >&2
    exit 2
    ;;
esac
