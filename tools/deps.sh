#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build and test the project.
# Idempotent and quiet; needs root for apt-get (uses sudo when not root and
# sudo exists).
#
#   bash tools/deps.sh           what building and every test stage need
#   bash tools/deps.sh --bench   also what the Standalone's frame count
#                                (tools/swapcount/standalone_frames.sh) needs:
#                                PulseAudio's server and clients, and ALSA's
#                                PulseAudio plug-in, through which the
#                                Standalone reaches it
#
# JUCE's CMake package (with juceaide and the LV2 helper) is not installed
# from its Debian package, which would drag in ~430 GUI and codec packages:
# it is extracted into the project's own cache folder, .cache/juce (or
# $OSTREL_CACHE_DIR/juce), which cmake/OstrelJuce.cmake looks in first. No
# root is needed for that step and nothing lands outside the project.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cache=${OSTREL_CACHE_DIR:-$root/.cache}

packages=(
  g++ cmake ninja-build pkgconf make python3
  # A faster linker for the many executables that link JUCE.
  lld
  libgtest-dev libbenchmark-dev nlohmann-json3-dev
  libfftw3-dev libsleef-dev
  # The reference implementation the loudness meter is tested against.
  libebur128-dev
  # Generates the parameter tables from their data files (needs tomllib, 3.11).
  python3
  # JUCE modules and what they compile against (the lean set).
  juce-modules-source-data libasound2-dev libfreetype-dev libx11-dev libxext-dev
  libxinerama-dev libxrandr-dev libxcursor-dev libxrender-dev libxcomposite-dev
  libgl-dev libpng-dev libjpeg-dev
  # A virtual X server for the tests that open windows, with Mesa's GLX so
  # the compositor's OpenGL windows run on the software driver.
  xvfb libglx-mesa0
  # A small window manager for the tests that drive the Standalone window as
  # a user's desktop does (frames, late configure events), and the X test
  # extension's client library for their real clicks.
  openbox libxtst-dev
  # Text: the font tests read our fonts with FreeType and HarfBuzz and rebuild
  # them with fontTools. The text layer shapes with HarfBuzz, analyses with
  # ICU (BiDi, scripts, breaks) and finds system fonts with fontconfig; its
  # tests need a system font with Hebrew and U+2714 for fallback and BiDi.
  libharfbuzz-dev python3-fonttools libicu-dev libfontconfig-dev fonts-dejavu-core
  # The drawing layer (Cairo on pixman) and its GPU-context tests: a
  # headless OpenGL context through EGL on Mesa's software driver.
  libcairo2-dev libpixman-1-dev libegl-dev libegl1 libegl-mesa0 libgl1-mesa-dri
  # The offline renderer reads and writes sound files.
  libsndfile1-dev
  # The hosting test loads our LV2 plug-ins with the system's LV2 host library
  # and validates their descriptions against the LV2 specifications (lv2-dev)
  # with sord_validate (sordi).
  liblilv-dev lv2-dev sordi
  # The unloading test holds a plug-in thread still in the debugger while its
  # host unloads the binary; the exit test reads the C library's lists of
  # functions exit() runs there, with its symbols.
  gdb libc6-dbg
)
case "${1:-}" in
  --bench) packages+=(pulseaudio pulseaudio-utils libasound2-plugins) ;;
  "") ;;
  *)
    echo "usage: bash tools/deps.sh [--bench]" >&2
    exit 2
    ;;
esac

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then SUDO="sudo"; else SUDO="none"; fi
fi

export DEBIAN_FRONTEND=noninteractive
lists_updated=false
update_lists() {
  if ! $lists_updated; then
    $SUDO apt-get update -qq >/dev/null
    lists_updated=true
  fi
}

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  if [ "$SUDO" = "none" ]; then
    echo "deps.sh: not root and no sudo; install these packages by hand: ${missing[*]}" >&2
    exit 1
  fi
  echo "deps.sh: installing ${missing[*]}"
  update_lists
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# JUCE's CMake package into the cache. The package names its files by
# absolute /usr paths; they are rewritten to the cache folder, except the
# modules, which juce-modules-source-data installs in /usr/share/juce.
juce_dir="$cache/juce"
juce_config="$juce_dir/usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5/JUCEConfig.cmake"
if [ ! -f "$juce_config" ]; then
  echo "deps.sh: extracting juce-modules-source into $juce_dir"
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  # apt-get download needs the package lists, which a pre-built image may
  # ship empty even with every package above installed.
  if ! (cd "$tmp" && apt-get download -qq juce-modules-source >/dev/null 2>&1); then
    if [ "$SUDO" = "none" ]; then
      echo "deps.sh: cannot download juce-modules-source and cannot update the package lists" >&2
      exit 1
    fi
    update_lists
    (cd "$tmp" && apt-get download -qq juce-modules-source >/dev/null)
  fi
  rm -rf "$juce_dir.partial"
  mkdir -p "$juce_dir.partial"
  dpkg-deb -x "$tmp"/juce-modules-source_*.deb "$juce_dir.partial"
  find "$juce_dir.partial/usr/lib/x86_64-linux-gnu/cmake" -type f -name '*.cmake' \
    -exec sed -i "s#/usr/lib/x86_64-linux-gnu/#$juce_dir/usr/lib/x86_64-linux-gnu/#g" {} +
  rm -rf "$juce_dir"
  mv "$juce_dir.partial" "$juce_dir"
fi
