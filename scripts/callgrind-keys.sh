#!/usr/bin/env bash
# Instructions per key on the key path: runs the key-path benchmark's C pass
# under callgrind and divides the inclusive instructions of qvl_process_key by
# its calls. Prints the top functions by inclusive cost too.
# Usage: scripts/callgrind-keys.sh [BUILD_DIR] (default build/release)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build/release}"
cmake --build "$build" --target bench_key_path -j "$(nproc)" >/dev/null
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
valgrind --tool=callgrind --callgrind-out-file="$out/callgrind.out" \
  --toggle-collect='*quorvel_type_stream*' \
  "$build/bench/bench_key_path" --benchmark_filter='^BM_KeyPathC' >"$out/bench.log" 2>"$out/valgrind.log"
callgrind_annotate --inclusive=yes --tree=caller "$out/callgrind.out" >"$out/annotate.txt"
callgrind_annotate "$out/callgrind.out" >"$out/self.txt"
python3 - "$out/annotate.txt" "$out/self.txt" <<'PY'
import re, sys
text = open(sys.argv[1], encoding="utf-8", errors="replace").read()
# The block of qvl_process_key: caller lines, then its own line with '*'.
m = re.search(r"((?:^.*<.*\n)+)^\s*([\d,]+) \([^)]*\)\s+\*\s+\S*:qvl_process_key\b", text, re.M)
if not m:
    sys.exit("qvl_process_key not found in the profile")
inclusive = int(m.group(2).replace(",", ""))
calls = sum(int(c.replace(",", "")) for c in re.findall(r"\(([\d,]+)x\)", m.group(1)))
print(f"qvl_process_key calls (keys x passes): {calls}")
print(f"instructions per key (inclusive in qvl_process_key): {inclusive / calls:.0f}")
rows = re.findall(r"^\s*([\d,]+) \([^)]*\)\s+\*\s+(.+)$", text, re.M)
print("top functions by inclusive instructions per key:")
below = sorted(((int(a.replace(",", "")), b) for a, b in rows if int(a.replace(",", "")) <= inclusive), reverse=True)
for ir, name in below[:20]:
    print(f"  {ir / calls:8.0f}  {name[:140]}")
print("top functions by their own instructions per key:")
own = open(sys.argv[2], encoding="utf-8", errors="replace").read()
for ir, name in re.findall(r"^\s*([\d,]+) \([^)]*\)\s+(\S.*)$", own, re.M)[1:21]:
    print(f"  {int(ir.replace(',', '')) / calls:8.0f}  {name[:140]}")
PY
