#!/usr/bin/env bash
# Builds the libFuzzer harnesses of tests/fuzz with clang (AddressSanitizer,
# UndefinedBehaviorSanitizer and the fuzzer's coverage) and runs each for a
# fixed number of inputs, starting from seeds taken from the content set.
# A crash, a sanitizer report, a leak, a slow input or an input that takes
# too much memory fails the run; the input is left in the build folder.
#   KYR_FUZZ_RUNS   inputs per harness (default 2000)
#   KYR_FUZZ_BUILD  build folder (default build/fuzz)
set -euo pipefail
cd "$(dirname "$0")/.."

runs="${KYR_FUZZ_RUNS:-2000}"
build="${KYR_FUZZ_BUILD:-build/fuzz}"
jobs="${KYR_FUZZ_JOBS:-$(nproc)}"
if [ "$jobs" -gt 6 ] && [ -z "${CI:-}" ]; then jobs=6; fi

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
# Optimised a little and without debug information: the harnesses only have
# to run fast and report where a fault is, which the sanitizers' symbolised
# stacks do.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_FLAGS="-O1 -gline-tables-only" \
  -DCMAKE_C_FLAGS="-O1" -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DKYR_FUZZ=ON -DKYR_SANITIZE=ON -DKYR_BUILD_TESTS=OFF -DKYR_BUILD_BENCH=OFF -DKYR_WERROR=OFF "${launcher[@]}" >/dev/null
cmake --build "$build" --target kyr_fuzz -j "$jobs"

assets=content/assets
corpus="$build/corpus"
rm -rf "$corpus"
seed() {
  local harness=$1
  shift
  mkdir -p "$corpus/$harness"
  for f in "$@"; do
    if [ -f "$f" ]; then cp "$f" "$corpus/$harness/$(echo "$f" | tr '/' '_')"; fi
  done
}
seed level_configuration "$assets"/levels/*/LevelConfiguration.xml
seed global_configuration "$assets"/levels/common/GlobalConfig.xml "$assets"/logos/Logos.xml
seed objects_configuration "$assets"/levels/common/BuildingsConfiguration.xml \
  "$assets"/levels/common/WorkersConfiguration.xml "$assets"/levels/common/WorkersStateTimes.xml
seed tutorial_script "$assets"/levels/*/*Tutorial*.xml "$assets"/levels/common/*Tutorial*.xml
seed level_scene "$assets"/levels/*/Level.kscn
seed profile tests/fuzz/seeds/profile/*
# The videos are made by the content tools; a built tree has them.
seed theora_decoder build/test/content/assets/videos/*.ogv "$build"/../test/content/assets/videos/*.ogv \
  tests/fuzz/seeds/theora/*

export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=1:allocator_may_return_null=1"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}print_stacktrace=1"
failed=0
for harness in level_configuration global_configuration objects_configuration tutorial_script level_scene profile \
               theora_decoder; do
  start=$(date +%s)
  if ! (cd "$build" && "./tests/fuzz/fuzz_$harness" -runs="$runs" -seed=35 -max_len=65536 -timeout=20 \
        -rss_limit_mb=2048 -print_final_stats=0 "corpus/$harness" >"fuzz_$harness.log" 2>&1); then
    echo "fuzz_$harness: FAILED (see $build/fuzz_$harness.log)"
    tail -n 40 "$build/fuzz_$harness.log"
    failed=1
  else
    echo "fuzz_$harness: $runs inputs, $(( $(date +%s) - start )) s"
  fi
done
exit "$failed"
