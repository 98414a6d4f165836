#!/usr/bin/env bash
# Configures and builds everything (release, with tests and benchmarks) into
# build/. Installs missing system packages first.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/tools/deps.sh"
export CCACHE_SLOPPINESS=time_macros
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build" -j "$jobs"
