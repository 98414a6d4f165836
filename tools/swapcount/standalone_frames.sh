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
# plays into one sink and records the monitor of another, into which paplay
# plays the material (made by bench/editor/make_material.py, the same
# signals as the editor benchmarks). For each material the Standalone starts
# afresh with libswapcount_preload.so; HOME is a temporary folder, and
# JUCE's settings file there (~/.config/<plug-in name>.settings) is absent
# for the muted case and unmutes the input for the others. It runs until its
# editor settles: after the first frame, until no frame was swapped for 2 s
# (at most 3 s with sound, 60 s without: 0066's Threshold marker glides from
# 0 dB to the reading by a fixed step per frame, about 175 frames, which a
# loaded machine's software OpenGL draws at a few a second). Then `seconds`
# (default 20) are measured: swaps from the count file, CPU time (every
# thread) from /proc. Last, 2 s of the Standalone's output are recorded from
# its sink's monitor and their RMS level printed: a tone or programme that
# does not come out ends the script with an error, since its input then got
# nothing. Silence is measured twice: with the input muted (the Standalone's
# default) and unmuted with nothing playing.
#
# Needs: Xvfb, openbox, pulseaudio, pulseaudio-utils, libasound2-plugins,
# python3 (`bash tools/deps.sh --bench` installs them); the build's
# tools/swapcount/libswapcount_preload.so (or the one OSTREL_SWAP_PRELOAD
# names).
set -euo pipefail
program=$1
seconds=${2:-20}
root=$(cd "$(dirname "$0")/../.." && pwd)
preload=${OSTREL_SWAP_PRELOAD:-$root/build/tools/swapcount/libswapcount_preload.so}
[ -f "$preload" ] || { echo "no $preload: build the target swapcount_preload" >&2; exit 2; }
for tool in Xvfb openbox pulseaudio pactl paplay parecord python3; do
  command -v "$tool" >/dev/null || { echo "no $tool: bash tools/deps.sh --bench installs it" >&2; exit 2; }
done
[ -n "$(find /usr/lib -name libasound_module_pcm_pulse.so -print -quit 2>/dev/null)" ] ||
  { echo "no ALSA PulseAudio plug-in: bash tools/deps.sh --bench installs it" >&2; exit 2; }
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

# JUCE's Standalone application keeps its settings (the input mute, the
# audio setup) in ~/.config/<plug-in name>.settings on Linux; the program's
# file name is the plug-in name.
# a tie to JUCE's internals: docs/developers.md
name=$(basename "$program")
settings=$HOME/.config/$name.settings
ticks=$(getconf CLK_TCK)
# utime + stime: fields 14 and 15, counted after the name, which may hold
# spaces, in parentheses.
cpu_ticks() { sed 's/.*) //' "/proc/$1/stat" | awk '{ print $12 + $13 }'; }

# Swaps so far (the count file appears with the first).
swaps() {
  local n
  n=$(cat "$work/swaps" 2>/dev/null || true)
  echo "${n:-0}"
}

# Waits for the window's first frame (at most 30 s), then until no frame
# was swapped for 2 s or $1 seconds have passed; prints the seconds from
# the first frame to the last change. A limit reached is marked with "+".
# Two seconds, not one: the live views draw layers that wait for their
# full frame 1.05 s after a frame, so the first frames of a starting
# window may be followed by a pause of a second before the rest.
settle_after_first_frame() {
  local limit=$1 waited=0
  while [ "$(swaps)" = 0 ] && [ $waited -lt 300 ]; do sleep 0.1; waited=$((waited + 1)); done
  local start last count now
  start=$(date +%s.%N); last=$start; count=$(swaps)
  while true; do
    sleep 0.1
    now=$(date +%s.%N)
    if [ "$(swaps)" != "$count" ]; then count=$(swaps); last=$now; fi
    awk -v n="$now" -v l="$last" 'BEGIN { exit !(n - l >= 2) }' && break
    if awk -v n="$now" -v s="$start" -v m="$limit" 'BEGIN { exit !(n - s >= m) }'; then
      awk -v l="$last" -v s="$start" 'BEGIN { printf "%.1f+", l - s }'
      return
    fi
  done
  awk -v l="$last" -v s="$start" 'BEGIN { printf "%.1f", l - s }'
}

# RMS level in dBFS (-999 for digital silence) of 2 s of what the
# Standalone plays, recorded from the monitor of the sink it plays into: a
# signal there is one that came in through its input.
output_level() {
  parecord --device=play.monitor --format=s16le --channels=2 --file-format=wav "$work/out.wav" &
  local recorder=$!
  sleep 2
  kill $recorder; wait $recorder 2>/dev/null || true
  python3 - "$work/out.wav" <<'EOF'
import math, struct, sys, wave
with wave.open(sys.argv[1]) as w:
    data = w.readframes(w.getnframes())
samples = struct.unpack("<%dh" % (len(data) // 2), data)
power = sum(v * v for v in samples) / max(1, len(samples))
print("%.1f" % (10 * math.log10(power / 32768.0 ** 2)) if power > 0 else "-999")
EOF
}

# material: silence-muted, silence, tone, programme
measure() {
  local material=$1 player=""
  rm -f "$settings"
  if [ "$material" != silence-muted ]; then
    mkdir -p "$(dirname "$settings")"
    printf '<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n  <VALUE name="shouldMuteInput" val="0"/>\n</PROPERTIES>\n' >"$settings"
  fi
  if [ "$material" = tone ] || [ "$material" = programme ]; then
    (while true; do
      paplay --device=src "$work/$material.wav" & echo $! >"$work/paplay.pid"
      wait $! || exit 0
    done) & player=$!
  fi
  rm -f "$work/swaps"
  OSTREL_SWAP_COUNT_FILE=$work/swaps DISPLAY=$display LD_PRELOAD=$preload "$program" >/dev/null 2>&1 &
  local pid=$!
  local limit=3 settle
  [ "$material" = tone ] || [ "$material" = programme ] || limit=60
  settle=$(settle_after_first_frame "$limit")
  local s0 c0 t0 s1 c1 t1
  s0=$(swaps); c0=$(cpu_ticks $pid); t0=$(date +%s.%N)
  sleep "$seconds"
  s1=$(swaps); c1=$(cpu_ticks $pid); t1=$(date +%s.%N)
  local level
  level=$(output_level)
  kill $pid; wait $pid 2>/dev/null || true
  if [ -n "$player" ]; then
    kill $player 2>/dev/null || true
    kill "$(cat "$work/paplay.pid")" 2>/dev/null || true
    wait $player 2>/dev/null || true
  fi
  awk -v m="$material" -v s=$((s1 - s0)) -v c=$((c1 - c0)) -v hz="$ticks" -v a="$t0" -v b="$t1" -v l="$level" \
    -v settle="$settle" \
    'BEGIN { w = b - a; printf "%-14s %6.1f swaps/s %6.1f %% of one core, output %s dBFS, settled after %s s\n", m, s / w, 100 * c / hz / w, l, settle }'
  if [ "$material" = tone ] || [ "$material" = programme ]; then
    awk -v l="$level" 'BEGIN { exit !(l > -60) }' || {
      echo "the $material did not come out of the Standalone: its input got no signal" >&2
      exit 1
    }
  fi
}

echo "$name, ${seconds} s each after settling:"
for material in silence-muted silence tone programme; do measure "$material"; done
