#!/usr/bin/env bash
# Sets up the machine, builds the test build (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs every test. Display tests run under a
# virtual X server with Mesa's software OpenGL.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

build=build/test
# Passed each time: a build folder configured earlier keeps its cached choice otherwise.
werror=OFF
if [ -n "${CI:-}" ]; then
  werror=ON
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKYR_SANITIZE=ON -DKYR_BUILD_TESTS=ON -DKYR_WERROR="$werror"
cmake --build "$build"

jobs=$(nproc)
cd "$build"
# The audio tests pick OpenAL Soft's loopback or null output themselves; no
# sound card is needed.
export LIBGL_ALWAYS_SOFTWARE=1
# A test that hangs fails after ten minutes instead of holding the run (the
# slowest take about two; the playthroughs set their own limit).
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure --timeout 600 -j "$jobs" "$@"

# The threaded parts once more, under ThreadSanitizer (a build of their own).
cd "$OLDPWD"
scripts/test-threads.sh
