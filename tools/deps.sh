#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build and test the project.
# Idempotent and quiet; needs root (uses sudo when not root and sudo exists).
set -euo pipefail

packages=(
  g++ cmake ninja-build pkgconf make python3
  libgtest-dev libbenchmark-dev nlohmann-json3-dev
  libfftw3-dev libsleef-dev
  # The reference implementation the loudness meter is tested against.
  libebur128-dev
  # Generates the parameter tables from their data files (needs tomllib, 3.11).
  python3
  # JUCE modules and what they compile against (lean set; the CMake package
  # itself is extracted below without its heavy dependencies).
  juce-modules-source-data libasound2-dev libfreetype-dev libx11-dev libxext-dev
  libxinerama-dev libxrandr-dev libxcursor-dev libxrender-dev libxcomposite-dev
  libgl-dev libpng-dev libjpeg-dev
  # A virtual X server for the tests that open windows, with Mesa's GLX so
  # the compositor's OpenGL windows run on the software driver.
  xvfb libglx-mesa0
  # Text: the font tests read our fonts with FreeType and HarfBuzz and rebuild
  # them with fontTools. The text layer shapes with HarfBuzz, analyses with
  # ICU (BiDi, scripts, breaks) and finds system fonts with fontconfig; its
  # tests need a system font with Hebrew and U+2714 for fallback and BiDi.
  libharfbuzz-dev python3-fonttools libicu-dev libfontconfig-dev fonts-dejavu-core
  # The drawing layer (Cairo on pixman) and its GPU-context tests: a
  # headless OpenGL context through EGL on Mesa's software driver.
  libcairo2-dev libpixman-1-dev libegl-dev libegl1 libegl-mesa0 libgl1-mesa-dri
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then SUDO="sudo"; else
    echo "deps.sh: not root and no sudo; install these packages by hand: ${packages[*]}" >&2
    exit 1
  fi
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

export DEBIAN_FRONTEND=noninteractive
if [ ${#missing[@]} -gt 0 ]; then
  echo "deps.sh: installing ${missing[*]}"
  $SUDO apt-get update -qq >/dev/null
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# JUCE's CMake package, juceaide and the LV2 helper, without the ~430 GUI and
# codec packages the Debian package would drag in.
if [ ! -f /usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5/JUCEConfig.cmake ]; then
  echo "deps.sh: extracting juce-modules-source"
  tmp=$(mktemp -d)
  (cd "$tmp" && apt-get download -qq juce-modules-source >/dev/null && $SUDO dpkg-deb -x juce-modules-source_*.deb /)
  rm -rf "$tmp"
fi
