#!/usr/bin/env bash
# Installs what is missing, checks the C and C++ formatting, builds a Release
# and an ASan+UBSan configuration with warnings as errors, runs every test in
# both and each fuzz target, and types into real applications with the
# Release build (tests/e2e: GTK3, Qt5 and Chromium in full, also with every
# CPU busy, and a slice of the others); with QUORVEL_PACKAGE_TEST=1 it also
# builds, installs and purges the Debian packages (scripts/test-packages.sh).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
scripts/install-deps.sh --e2e

jobs="$(nproc)"
summaries=()

run_config() {
  local name="$1"
  shift
  cmake -S . -B "build/$name" -DQUORVEL_WERROR=ON "$@"
  cmake --build "build/$name" -j "$jobs"
  local log="build/$name/ctest.log"
  local status=0
  ctest --test-dir "build/$name" --output-on-failure -j "$jobs" 2>&1 | tee "$log" || status=$?
  summaries+=("$name: $(grep -E 'tests passed|tests failed' "$log" | tail -n 1)")
  return "$status"
}

status=0
if scripts/check-format.sh; then
  summaries+=("format: every C and C++ file as clang-format writes it")
else
  summaries+=("format: FAILED (scripts/check-format.sh names the files)")
  status=1
fi
run_config release -DCMAKE_BUILD_TYPE=Release || status=1
e2e_log=build/release/e2e.log
tests/e2e/run.sh build/release 2>&1 | tee "$e2e_log" || status=1
e2e_verdict="$(grep -E '^e2e: (all cases passed|FAILED)' "$e2e_log" | tail -n 1 || true)"
summaries+=("real applications: ${e2e_verdict:-e2e: FAILED: the suite stopped before its verdict}")
# A slice of the other surfaces at 20 ms/key; the two XIM terminals at
# 5 ms/key, where their messages come fastest; Firefox in the mode its
# profile gives, its scripted sequences only (it loses an Enter of the
# running text now and then, also with the plain keyboard at 5 ms/key).
# DEVELOPERS.md has the command that runs all of them.
slice_log=build/release/e2e-slice.log
tests/e2e/run.sh build/release --apps gtk4,qt6,xterm,chromium-omnibox,chromium-chat,writer-qt5 \
  --delays 20 --lines 20 --no-saturated 2>&1 | tee "$slice_log" || status=1
tests/e2e/run.sh build/release --apps xterm,urxvt --delays 5 --lines 54 --no-saturated 2>&1 |
  tee -a "$slice_log" || status=1
tests/e2e/run.sh build/release --apps firefox,firefox-ce --modes preedit \
  --delays 20 --no-saturated --only 'after-enter|capital|backspace|escape|macro|reopen' 2>&1 |
  tee -a "$slice_log" || status=1
slice_verdicts="$(grep -E '^e2e: (all cases passed|FAILED)' "$slice_log" | tr '\n' ' ' || true)"
summaries+=("other applications: ${slice_verdicts:-e2e: FAILED: the suite stopped before its verdict}")
# The real daemon over D-Bus, typing into a real window.
config_log=build/release/e2e-config.log
/usr/bin/python3 tests/e2e/config_dbus.py build/release 2>&1 | tee "$config_log" || status=1
summaries+=("configuration over D-Bus: $(tail -n 1 "$config_log")")
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_config sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEL_SANITIZE=address,undefined \
  -DQUORVEL_BUILD_BENCHMARKS=OFF || status=1

# Each fuzz target for a minute under ASan+UBSan, against the reference too.
if scripts/fuzz.sh 60; then
  summaries+=("fuzz: every target ran 60 s without a finding")
else
  summaries+=("fuzz: FAILED")
  status=1
fi

# The packages install into the system, so this runs only when asked
# (QUORVEL_PACKAGE_TEST=1, as .ci/run does); it skips with a message otherwise.
if scripts/test-packages.sh build/release; then
  if [ "${QUORVEL_PACKAGE_TEST:-0}" = 1 ]; then
    summaries+=("packages: built, installed and purged cleanly")
  else
    summaries+=("packages: skipped (QUORVEL_PACKAGE_TEST=1 runs it)")
  fi
else
  summaries+=("packages: FAILED")
  status=1
fi

echo
echo "Summary:"
printf '  %s\n' "${summaries[@]}"
# A log's tail is often all there is to read: the wrong words go there too.
sed -n '/^e2e: what came out wrong:/,/^e2e: \(FAILED\|all cases passed\)/p' "$e2e_log" "$slice_log"
exit "$status"
