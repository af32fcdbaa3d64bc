#!/usr/bin/env bash
# The threaded parts under ThreadSanitizer: sound streaming (the audio
# tests), the platform layer with its band threads and the software
# Direct3D devices that share their draws out to them. Only those test
# programs are built, in a build folder of their own; the band work is
# forced onto several threads however busy the machine is.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/tsan
werror=OFF
if [ -n "${CI:-}" ]; then
  werror=ON
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKYR_TSAN=ON -DKYR_SANITIZE=OFF \
  -DKYR_BUILD_TESTS=ON -DKYR_WERROR="$werror"
programs=(
  tests/audio/audio_unit_tests
  tests/audio/audio_audio_tests
  tests/platform/platform_unit_tests
  tests/video/d3d9/video_d3d9_unit_tests
  tests/video/d3d8/video_d3d8_unit_tests
)
targets=()
for p in "${programs[@]}"; do targets+=("$(basename "$p")"); done
cmake --build "$build" --target "${targets[@]}" ${KYR_BUILD_JOBS:+-j "$KYR_BUILD_JOBS"}

root=$PWD
cd "$build"
export KYR_BAND_THREADS=4
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/tests/thread_sanitizer.supp"
export LIBGL_ALWAYS_SOFTWARE=1
# One virtual X server for all of them (the Direct3D devices open windows).
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
  status=0
  for p in "$@"; do
    echo "== $p"
    # Each program from its own folder, as ctest runs it.
    (cd "$(dirname "$p")" && "./$(basename "$p")" --gtest_brief=1) || status=1
  done
  exit $status' runs "${programs[@]}"
