#!/usr/bin/env bash
# Buffer swaps per second and CPU share of a product's Standalone with its
# editor open, fed silence, a steady tone or music-like material through
# its own audio input, as a user runs it:
#
#   bash tools/swapcount/standalone_frames.sh <Standalone program> [seconds]
#
# It starts a virtual X server with openbox, and a PulseAudio server whose
# null sinks pace the audio in real time (the Standalone opens ALSA's
# default device, which PulseAudio's ALSA plug-in serves): the Standalone
# plays into one sink and records the monitor of another, into which
# paplay plays the material (made by bench/editor/make_material.py, the
# same signals as the editor benchmarks). For each material the Standalone
# starts afresh with libswapcount_preload.so, runs 10 s to settle, then
# `seconds` (default 20) are measured: swaps from the count file, CPU time
# (every thread) from /proc. Silence is measured twice: with the input
# muted (the Standalone's default) and unmuted with nothing playing.
#
# Needs: Xvfb, openbox, pulseaudio, pulseaudio-utils, libasound2-plugins,
# python3; the build's tools/swapcount/libswapcount_preload.so.
set -euo pipefail
program=$1
seconds=${2:-20}
root=$(cd "$(dirname "$0")/../.." && pwd)
preload=${OSTREL_SWAP_PRELOAD:-$root/build/tools/swapcount/libswapcount_preload.so}
[ -f "$preload" ] || { echo "no $preload: build the target swapcount_preload" >&2; exit 2; }
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  HOME=$work pulseaudio --kill 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

export HOME=$work XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/run
mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
display=:$((200 + RANDOM % 400))
Xvfb "$display" -screen 0 1280x900x24 >/dev/null 2>&1 & pids+=($!)
sleep 1
DISPLAY=$display openbox >/dev/null 2>&1 & pids+=($!)
pulseaudio --start --exit-idle-time=-1 -n -F /dev/null --load=module-native-protocol-unix 2>/dev/null
pactl load-module module-null-sink sink_name=play >/dev/null
pactl load-module module-null-sink sink_name=src >/dev/null
pactl set-default-sink play
pactl set-default-source src.monitor
python3 "$root/bench/editor/make_material.py" "$work" 60

name=$(basename "$program")
settings=$work/.$name/$name.settings
ticks=$(getconf CLK_TCK)
# utime + stime: fields 14 and 15, counted after the name, which may hold
# spaces, in parentheses.
cpu_ticks() { sed 's/.*) //' "/proc/$1/stat" | awk '{ print $12 + $13 }'; }

# material: silence-muted, silence, tone, programme
measure() {
  local material=$1 player=""
  rm -rf "$work/.$name"
  if [ "$material" != silence-muted ]; then
    mkdir -p "$work/.$name"
    printf '<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n  <VALUE name="shouldMuteInput" val="0"/>\n</PROPERTIES>\n' >"$settings"
  fi
  if [ "$material" = tone ] || [ "$material" = programme ]; then
    (while true; do
      paplay --device=src "$work/$material.wav" & echo $! >"$work/paplay.pid"
      wait $! || exit 0
    done) & player=$!
  fi
  OSTREL_SWAP_COUNT_FILE=$work/swaps DISPLAY=$display LD_PRELOAD=$preload "$program" >/dev/null 2>&1 &
  local pid=$!
  sleep 10
  local s0 c0 t0 s1 c1 t1
  s0=$(cat "$work/swaps" 2>/dev/null || echo 0); c0=$(cpu_ticks $pid); t0=$(date +%s.%N)
  sleep "$seconds"
  s1=$(cat "$work/swaps" 2>/dev/null || echo 0); c1=$(cpu_ticks $pid); t1=$(date +%s.%N)
  kill $pid; wait $pid 2>/dev/null || true
  if [ -n "$player" ]; then
    kill $player 2>/dev/null || true
    kill "$(cat "$work/paplay.pid")" 2>/dev/null || true
    wait $player 2>/dev/null || true
  fi
  awk -v m="$material" -v s=$((s1 - s0)) -v c=$((c1 - c0)) -v hz="$ticks" -v a="$t0" -v b="$t1" \
    'BEGIN { w = b - a; printf "%-14s %6.1f swaps/s %6.1f %% of one core\n", m, s / w, 100 * c / hz / w }'
}

echo "$name, ${seconds} s each after 10 s:"
for material in silence-muted silence tone programme; do measure "$material"; done
