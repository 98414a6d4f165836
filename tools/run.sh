#!/usr/bin/env bash
# The main job: build everything, then print the kernel benchmark summary
# (each kernel build's speed beside a plain -O3 -march=native loop).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/tools/build.sh"
"$root/build/bench/core/vector/bench_kernels" --summary-only --benchmark_min_time=0.05
