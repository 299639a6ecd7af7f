#!/usr/bin/env bash
# Builds the libFuzzer targets with clang under ASan+UBSan in build/fuzz and
# runs each for the given number of seconds (default 60). A crash, a
# sanitizer report or a difference from the reference session fails.
# Usage: scripts/fuzz.sh [SECONDS]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
seconds="${1:-60}"
build=build/fuzz
CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUORVEL_BUILD_FUZZERS=ON -DQUORVEL_SANITIZE=address,undefined -DQUORVEL_WERROR=ON \
  -DQUORVEL_BUILD_TESTS=OFF -DQUORVEL_BUILD_BENCHMARKS=OFF -DQUORVEL_BUILD_FCITX5=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target differential_fuzz process_key_fuzz
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
for target in differential_fuzz process_key_fuzz; do
  corpus="$build/corpus/$target"
  mkdir -p "$corpus"
  echo "fuzz: $target for ${seconds}s"
  "$build/fuzz/$target" -max_total_time="$seconds" -max_len=512 -timeout=10 \
    -print_final_stats=1 "$corpus"
done
