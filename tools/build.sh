#!/usr/bin/env bash
# Configures and builds everything (release, with tests and benchmarks) into
# build/. Installs missing system packages first.
#
#   bash tools/build.sh          the normal build, into build/
#   bash tools/build.sh --tsan   only the ThreadSanitizer test executables,
#                                into build-tsan/ (see cmake/OstrelTsan.cmake)
#
# OSTREL_BUILD_DIR moves the normal build elsewhere; the sanitizer build then
# goes to "$OSTREL_BUILD_DIR-tsan". OSTREL_JOBS sets the number of parallel jobs
# (default: every core).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${OSTREL_BUILD_DIR:-$root/build}
bash "$root/tools/deps.sh"
export CCACHE_SLOPPINESS=time_macros
jobs=${OSTREL_JOBS:-$(nproc 2>/dev/null || echo 2)}

if [ "${1:-}" = "--tsan" ]; then
  tsan=-fsanitize=thread
  cmake -S "$root" -B "$build-tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DOSTREL_TSAN=ON -DOSTREL_BUILD_BENCHMARKS=OFF \
    -DCMAKE_C_FLAGS="$tsan" -DCMAKE_CXX_FLAGS="$tsan" \
    -DCMAKE_EXE_LINKER_FLAGS="$tsan" -DCMAKE_SHARED_LINKER_FLAGS="$tsan" >/dev/null
  cmake --build "$build-tsan" -j "$jobs" --target tsan_tests
  exit 0
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$jobs"
