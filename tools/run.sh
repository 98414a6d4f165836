#!/usr/bin/env bash
# The main job: build everything, then print the kernel benchmark summary
# (each kernel build's speed beside a plain -O3 -march=native loop).
# OSTREL_BUILD_DIR moves the build tree, as for tools/build.sh and
# tools/test.sh.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${OSTREL_BUILD_DIR:-$root/build}
bash "$root/tools/build.sh"
"$build/bench/core/vector/bench_kernels" --summary-only --benchmark_min_time=0.05
