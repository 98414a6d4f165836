#!/usr/bin/env bash
# Writes pictures of both products' editors into a folder (default:
# build/screenshots): each editor at window sizes 80 %, 100 % and 200 %,
# light and dark, with the advanced pane closed and open. Without a display the tools
# run under a virtual X server. The pictures are not part of the sources.
#
#   bash tools/screenshots/run.sh [output folder]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${OSTREL_BUILD_DIR:-$root/build}
out=${1:-$build/screenshots}
mkdir -p "$out"
for id in 0066 0067; do
  tool="$build/tools/screenshots/editor_screenshots_$id"
  if [[ ! -x "$tool" ]]; then
    echo "missing $tool: build it first (cmake --build $build --target editor_screenshots_$id)" >&2
    exit 1
  fi
  if [[ -n "${DISPLAY:-}" ]]; then
    "$tool" "$out"
  else
    xvfb-run -a -s "-screen 0 2048x1024x24 -nolisten tcp" "$tool" "$out"
  fi
done
