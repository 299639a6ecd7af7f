#!/usr/bin/env bash
# Instructions per key on the key path: runs the key-path benchmark's C
# passes under callgrind and divides the inclusive instructions of
# qvl_process_key by its calls. Three figures: every pass in a new session
# (the stream typed once, each word composed the first time it comes), every
# pass in one session (the steady state of a long session), and the text's
# distinct words each typed once in a new session (words never seen before).
# Prints the top functions of the first too, of the second with STEADY_TOP=1
# and of the third with FIRST_TOP=1.
# Usage: [STEADY_TOP=1] [FIRST_TOP=1] scripts/callgrind-keys.sh [BUILD_DIR] (default build/release)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build/release}"
cmake --build "$build" --target bench_key_path -j "$(nproc)" >/dev/null
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT

# measure NAME FILTER TOP: prints instructions per key, and the top functions
# when TOP is 1.
measure() {
  local name="$1" filter="$2" top="$3"
  valgrind --tool=callgrind --callgrind-out-file="$out/$name.out" \
    --toggle-collect='*quorvel_type_stream*' \
    "$build/bench/bench_key_path" --benchmark_filter="$filter" >"$out/$name.log" 2>"$out/$name.valgrind"
  callgrind_annotate --inclusive=yes --tree=caller "$out/$name.out" >"$out/$name.annotate"
  callgrind_annotate "$out/$name.out" >"$out/$name.self"
  python3 - "$name" "$out/$name.annotate" "$out/$name.self" "$top" <<'PY'
import re, sys
name, annotate, self_file, top = sys.argv[1:5]
text = open(annotate, encoding="utf-8", errors="replace").read()
# The block of qvl_process_key: caller lines, then its own line with '*'.
m = re.search(r"((?:^.*<.*\n)+)^\s*([\d,]+) \([^)]*\)\s+\*\s+\S*:qvl_process_key\b", text, re.M)
if not m:
    sys.exit("qvl_process_key not found in the profile")
inclusive = int(m.group(2).replace(",", ""))
calls = sum(int(c.replace(",", "")) for c in re.findall(r"\(([\d,]+)x\)", m.group(1)))
print(f"{name}: qvl_process_key calls (keys x passes): {calls}")
print(f"{name}: instructions per key (inclusive in qvl_process_key): {inclusive / calls:.0f}")
if top != "1":
    sys.exit(0)
rows = re.findall(r"^\s*([\d,]+) \([^)]*\)\s+\*\s+(.+)$", text, re.M)
print(f"{name}: top functions by inclusive instructions per key:")
below = sorted(((int(a.replace(",", "")), b) for a, b in rows if int(a.replace(",", "")) <= inclusive), reverse=True)
for ir, fn in below[:20]:
    print(f"  {ir / calls:8.0f}  {fn[:140]}")
print(f"{name}: top functions by their own instructions per key:")
own = open(self_file, encoding="utf-8", errors="replace").read()
for ir, fn in re.findall(r"^\s*([\d,]+) \([^)]*\)\s+(\S.*)$", own, re.M)[1:21]:
    print(f"  {int(ir.replace(',', '')) / calls:8.0f}  {fn[:140]}")
PY
}

measure "new session per pass" '^BM_KeyPathCFresh/' 1
measure "one session" '^BM_KeyPathC/' "${STEADY_TOP:-0}"
measure "words typed for the first time" '^BM_KeyPathCFirstTime/' "${FIRST_TOP:-0}"
