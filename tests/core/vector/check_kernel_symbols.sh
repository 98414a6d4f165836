#!/usr/bin/env bash
# Each kernel build is compiled with its own instruction-set flags. Any code
# symbol such a unit defines weakly (an inline function or template that was
# not inlined) could be merged by the linker with a copy from another build,
# and a processor lacking that build's instructions would then run them.
# Every weak code symbol of a kernel unit must therefore carry its build's
# tag: the build class (MRVSSE41::...) or the build's tag type (ArchSSE41).
set -euo pipefail
status=0
for obj in "$@"; do
  build=$(basename "$obj" | sed -E 's/^MRV([A-Z0-9]+)\.cpp\.o$/\1/')
  leaks=$(nm -C --defined-only "$obj" | awk '$2 == "W" || $2 == "T" || $2 == "i"' \
          | grep -v -e "MRV${build}::" -e "mrv::simd::Arch${build}\b" -e " MRV${build}\b" || true)
  if [ -n "$leaks" ]; then
    echo "$obj defines code shared by name with other units:"
    echo "$leaks"
    status=1
  fi
done
[ $status -eq 0 ] && echo "kernel units define no shared code symbols ($# units checked)"
exit $status
