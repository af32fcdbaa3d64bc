#!/usr/bin/env bash
# Sets up the machine, builds the release build and the game's content tree,
# and plays the game on it. Arguments are passed on to the game (the first
# one names an extra content root).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKYR_BUILD_TESTS=OFF
cmake --build "$build"
# The content: pictures, fonts and sounds made by tools/content/ from the
# hand-written files of content/, packed into assets.kca.
cmake --build "$build" --target kyr_content

game="$PWD/$build/game/app/kyr"
# The game would find its content from anywhere; started in the content
# folder, a "cheats" file put there is found as well.
cd "$build/content/play"
exec "$game" "$@"
