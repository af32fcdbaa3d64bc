#!/usr/bin/env bash
# Sets up the machine, builds the release build and plays the game on its
# bundled content. Arguments are passed on to the game (the first one names an
# extra content root).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKYR_BUILD_TESTS=OFF
cmake --build "$build"

game="$PWD/$build/game/app/kyr"
if [ ! -x "$game" ]; then
  echo "The game cannot start yet: the engine is built, the game application is not." >&2
  exit 1
fi
cd content
exec "$game" "$@"
