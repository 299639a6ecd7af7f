#!/usr/bin/env bash
# Builds the Debian packages of Quorvel into a folder (default:
# build/packages), installing what packaging needs, and checks them with
# lintian.
#
#   scripts/package.sh [--check] [out-dir]
#
# The unit tests are left out of the package build (scripts/test.sh runs
# them); --check runs them there too.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

check=0
if [ "${1:-}" = "--check" ]; then
  check=1
  shift
fi
out="${1:-build/packages}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"

sudo=()
if [ "$(id -u)" -ne 0 ]; then
  sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive

profiles=()
if [ "$check" -eq 0 ]; then
  profiles=(-Pnocheck)
  export DEB_BUILD_OPTIONS="nocheck ${DEB_BUILD_OPTIONS:-}"
fi

# The packaging tools, then the build dependencies that debian/control lists.
tools=()
for p in dpkg-dev lintian; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    tools+=("$p")
  fi
done
if [ ${#tools[@]} -gt 0 ] || ! dpkg-checkbuilddeps "${profiles[@]}" >/dev/null 2>&1; then
  echo "package: installing the packaging tools and build dependencies"
  "${sudo[@]}" apt-get update
  if [ ${#tools[@]} -gt 0 ]; then
    "${sudo[@]}" apt-get install -y --no-install-recommends "${tools[@]}"
  fi
  "${sudo[@]}" apt-get build-dep -y --no-install-recommends "${profiles[@]}" ./
fi

version="$(dpkg-parsechangelog -S Version)"
project_version="$(sed -n 's/^project(quorvel VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
if [ "$version" != "$project_version" ]; then
  echo "package: debian/changelog is at $version but the project at $project_version;" \
    "add a debian/changelog entry for $project_version first" >&2
  exit 1
fi
# dpkg-buildpackage writes next to the source tree, so it builds a copy of
# the sources (those git knows about when this is a clone) inside the folder.
src="$out/src/quorvel-$version"
rm -rf "$out/src"
mkdir -p "$src"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z --cached --others --exclude-standard |
    tar --null --ignore-failed-read -T - -cf - 2>/dev/null | tar -C "$src" -xf -
else
  tar --exclude-vcs --exclude='./build*' --exclude='./obj-*' -cf - . | tar -C "$src" -xf -
fi

(cd "$src" && dpkg-buildpackage -b -us -uc "${profiles[@]}")

rm -f "$out"/*.deb "$out"/*.changes "$out"/*.buildinfo
mv "$out"/src/*.deb "$out"/src/*.changes "$out"/src/*.buildinfo "$out"/
rm -rf "$out/src"

changes=("$out"/quorvel_"$version"_*.changes)
echo
echo "package: lintian"
lintian --fail-on error,warning --display-info --show-overrides "${changes[@]}"
echo
echo "package: built into $out"
for deb in "$out"/*.deb; do
  printf '  %-44s %8s bytes, %6s KiB installed\n' "$(basename "$deb")" "$(stat -c %s "$deb")" \
    "$(dpkg-deb -f "$deb" Installed-Size)"
done
