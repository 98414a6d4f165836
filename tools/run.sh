#!/usr/bin/env bash
# The main job: build everything (both plug-ins in every format, tests,
# benchmarks, tools), then run a demo signal through both products offline,
# with HQ off and on, and say where the plug-ins are.
# OSTREL_BUILD_DIR moves the build tree, as for tools/build.sh and
# tools/test.sh.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${OSTREL_BUILD_DIR:-$root/build}
bash "$root/tools/build.sh"

demo="$build/demo"
mkdir -p "$demo"
python3 "$root/tools/render/make_demo_signal.py" "$demo/in.wav"
render="$build/tools/render/ostrel_render"

# A readout line reads "readout <index> <value>": 0 is the held limiter
# gain reduction (dB), 1 the integrated loudness (LUFS), 2 the loudness
# range (LU); latency is in samples.
summarise() {
  awk -v what="$1" '
    $1 == "latency" { latency = $2 }
    $1 == "readout" && $2 == 0 { gr = $3 }
    $1 == "readout" && $2 == 1 { lufs = $3 }
    END { printf "%-44s latency %4d  limiter GR %7.2f dB  loudness %7.2f LUFS\n", what, latency, gr, lufs }'
}

echo
echo "Demo signal $demo/in.wav through each product (outputs beside it):"
for product in 0066 0067; do
  # The compressor product with its threshold at -20 dB; the soft clipper
  # with its input 6 dB hotter.
  case $product in
    0066) set_args=(--set 3=-20) ;;
    0067) set_args=(--set 11=6) ;;
  esac
  for hq in off on; do
    hq_args=()
    [ $hq = on ] && hq_args=(--hq)
    out="$demo/out-$product-hq-$hq.wav"
    "$render" --product $product --in "$demo/in.wav" --out "$out" "${set_args[@]}" "${hq_args[@]}" |
      summarise "$product ${set_args[*]} HQ $hq"
  done
done

echo
echo "Plug-ins (copy a .vst3 bundle to ~/.vst3/ or an .lv2 bundle to ~/.lv2/ and rescan):"
find "$build/products" -path '*_artefacts/Release/*' -maxdepth 6 \
  \( -name '*.vst3' -o -name '*.lv2' -o -path '*/Standalone/*' -type f \) -print | sort
