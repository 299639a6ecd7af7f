#!/usr/bin/env bash
# Builds the Debian packages, installs them with apt on this machine, checks
# the installed tool, addon and library, then purges them and checks that no
# file is left behind.
#
#   QUORVEL_PACKAGE_TEST=1 scripts/test-packages.sh [build-dir]
#
# It changes the system, so it runs only when asked: QUORVEL_PACKAGE_TEST=1
# (.ci/run sets it on its throw-away machine). build-dir (default
# build/release) is a configured build whose Fcitx5 test program, when
# present, loads the installed addon.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
build="${1:-build/release}"

if [ "${QUORVEL_PACKAGE_TEST:-0}" != 1 ]; then
  echo "test-packages: skipped: it installs and purges system packages;" \
    "run it with QUORVEL_PACKAGE_TEST=1 on a machine you may change"
  exit 0
fi

sudo=()
if [ "$(id -u)" -ne 0 ]; then
  sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive

out="$root/build/packages"
scripts/package.sh "$out"

packages=(fcitx5-quorvel libqvl0 libqvl-dev quorvel)
debs=()
for p in "${packages[@]}"; do
  debs+=("$out/${p}_"*.deb)
done

failures=0
fail() {
  echo "test-packages: FAILED: $*" >&2
  failures=$((failures + 1))
}

work="$(mktemp -d)"
# Whatever bears the project's names, for the files that maintainer scripts
# or dpkg itself could leave.
named_files() {
  find /usr /etc /var/lib /opt -xdev \( -name '*quorvel*' -o -name '*qvl*' \) 2>/dev/null | sort
}
named_files >"$work/before"
purge() {
  "${sudo[@]}" apt-get purge -y "${packages[@]}" >/dev/null
}
trap 'purge 2>/dev/null || true; rm -rf "$work"' EXIT

echo "test-packages: installing ${debs[*]##*/}"
"${sudo[@]}" apt-get install -y --no-install-recommends "${debs[@]}"

# The tool, on the installed library.
tool=/usr/bin/quorvel
if ! "$tool" --help >"$work/help" 2>&1 || ! grep -q '^Usage: quorvel' "$work/help"; then
  fail "quorvel --help: $(cat "$work/help")"
elif [ "$(printf 'Tieengs Vieetj' | "$tool" type)" != "Tiếng Việt" ]; then
  fail "quorvel type does not compose Vietnamese"
fi

# The addon beside Fcitx5's own addons, its descriptions where Fcitx5 reads
# them.
multiarch="$(dpkg-architecture -qDEB_HOST_MULTIARCH)"
addon_dir="/usr/lib/$multiarch/fcitx5"
data_dir=/usr/share/fcitx5
for f in "$addon_dir/libquorvel.so" "$data_dir/addon/quorvel.conf" \
  "$data_dir/inputmethod/quorvel.conf" /usr/share/icons/hicolor/scalable/apps/quorvel.svg; do
  if ! dpkg -S "$f" 2>/dev/null | grep -q '^fcitx5-quorvel:'; then
    fail "$f is not installed by fcitx5-quorvel"
  fi
done
# Fcitx5 loads the installed addon and types through it.
test_program="$build/fcitx5/quorvel_fcitx5_test"
if [ -x "$test_program" ]; then
  if ! QUORVEL_TEST_ADDON_DIR="$addon_dir" QUORVEL_TEST_DATA_DIR="$data_dir" \
    "$test_program" --gtest_filter='AddonTest.*' >"$work/addon.log" 2>&1; then
    fail "Fcitx5 does not load the installed addon:"
    cat "$work/addon.log" >&2
  fi
else
  echo "test-packages: $test_program not built; the addon is not loaded"
fi

# A C program built against the installed library through pkg-config alone.
# It expects the version the package states.
version=$(pkg-config --modversion qvl || true)
if ! cc -std=c99 -Wall -Wextra -Werror "-DQVL_VERSION_STRING=\"$version\"" \
  libs/qvl-ffi/tests/c_header_test.c $(pkg-config --cflags --libs qvl) -o "$work/c_client" \
  2>"$work/cc.log"; then
  fail "a C program does not build with pkg-config qvl: $(cat "$work/cc.log")"
elif ! "$work/c_client"; then
  fail "the C program fails on the installed library"
fi

# Purge, then nothing the packages installed may remain, except directories
# that other packages own or that hold other files.
for p in "${packages[@]}"; do
  dpkg -L "$p"
done | sort -u >"$work/files"
purge
while IFS= read -r path; do
  if [ ! -e "$path" ] && [ ! -L "$path" ]; then
    continue
  fi
  if [ -d "$path" ] && [ ! -L "$path" ] &&
    { dpkg -S "$path" >/dev/null 2>&1 || [ -n "$(ls -A "$path")" ]; }; then
    continue
  fi
  fail "left behind after purge: $path"
done <"$work/files"
for p in "${packages[@]}"; do
  status="$(dpkg-query -W -f='${db:Status-Abbrev}' "$p" 2>/dev/null || true)"
  if [ -n "$status" ] && [ "${status:0:2}" != un ]; then
    fail "$p is still known to dpkg: $status"
  fi
done
while IFS= read -r path; do
  fail "left behind after purge: $path"
done < <(named_files | comm -13 "$work/before" -)
if /sbin/ldconfig -p | grep -q 'libqvl\.so'; then
  fail "libqvl is still in the linker cache"
fi

if [ "$failures" -ne 0 ]; then
  exit 1
fi
echo "test-packages: the packages install, work and purge cleanly"
