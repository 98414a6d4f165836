#!/usr/bin/env bash
# Builds everything and runs the whole test suite, then runs the concurrency
# tests again in a ThreadSanitizer build (only those executables are built
# there; see cmake/OstrelTsan.cmake).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${OSTREL_BUILD_DIR:-$root/build}
jobs=${OSTREL_JOBS:-$(nproc 2>/dev/null || echo 2)}

bash "$root/tools/build.sh"
ctest --test-dir "$build" -j "$jobs" --output-on-failure --timeout 600

bash "$root/tools/build.sh" --tsan
# halt_on_error: the first race fails the test instead of only printing it.
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  ctest --test-dir "$build-tsan" -L tsan -j "$jobs" --output-on-failure --timeout 600
