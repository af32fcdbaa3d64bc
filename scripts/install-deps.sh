#!/usr/bin/env bash
# Installs every Debian package the build, the game and the tests need.
# Idempotent and non-interactive: packages already present are skipped, and the
# package lists are refreshed only when something is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libsdl2-dev libx11-dev libxtst-dev libpng-dev libjpeg62-turbo-dev zlib1g-dev libdeflate-dev
  libogg-dev libvorbis-dev libtheora-dev libopenal-dev
  libgl-dev libgl1-mesa-dri mesa-utils
  xvfb xauth xfonts-base
  libgtest-dev libgmock-dev libbenchmark-dev
  zip unzip imagemagick sox vorbis-tools ffmpeg
  python3-pil fonts-dejavu-core
  libxml2-dev libpugixml-dev
  python3-pil fonts-dejavu-core xdotool
  openbox
  # The libFuzzer harnesses (scripts/fuzz-smoke.sh) build with clang.
  clang-14 libclang-rt-14-dev
  # Installing and packaging the game, and checking what is installed.
  desktop-file-utils appstream dpkg-dev fakeroot file lintian
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
