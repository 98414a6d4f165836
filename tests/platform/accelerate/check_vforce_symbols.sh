#!/usr/bin/env bash
# Each vForce unit is compiled with its own instruction-set flags. A code
# symbol it defines under a name another unit could define too (an inline
# function or template that was not inlined) could be merged by the linker
# with the baseline copy, and a processor without that instruction set would
# then run it. The only code symbols a unit may define are those of its own
# namespace, accelerate::vforce_<build>.
set -euo pipefail
status=0
for obj in "$@"; do
  build=$(basename "$obj" | sed -E 's/^vForce_([A-Z0-9]+)\.cpp\.o$/\1/' | tr 'A-Z' 'a-z')
  leaks=$(nm -C --defined-only "$obj" | awk '$2 == "W" || $2 == "T" || $2 == "i" || $2 == "V" || $2 == "u"' \
          | grep -v "accelerate::vforce_${build}::" || true)
  if [ -n "$leaks" ]; then
    echo "$obj defines code shared by name with other units:"
    echo "$leaks"
    status=1
  fi
done
[ $status -eq 0 ] && echo "vForce units define no shared code symbols ($# units checked)"
exit $status
