#!/usr/bin/env bash
# Plays the front-end tour: the game on its bundled content, driven through
# the platform layer's input injection under a virtual X server, once in
# English and once in Russian, keeping a picture of every screen and the
# run's log.
#
# Usage: tools/front_end_tour.sh BUILD_DIR OUT_DIR
# BUILD_DIR is a build with tests (any build type); OUT_DIR receives the
# pictures (en-*.png, ru-*.png) and the logs.
set -euo pipefail
build=$(cd "$1" && pwd)
out=$(mkdir -p "$2" && cd "$2" && pwd)
ninja -C "$build" kyr_content game_scenes_display_tests
export KYR_TOUR_OUT="$out" LIBGL_ALWAYS_SOFTWARE=1 ASAN_OPTIONS=detect_leaks=0
xvfb-run -a -s "-screen 0 1280x1024x24" \
  "$build/tests/game/scenes/game_scenes_display_tests" --gtest_filter='Languages/FrontEndTour.*'
