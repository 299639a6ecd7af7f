#!/usr/bin/env bash
# The real-application suite: installs a build into a staging directory
# (DESTDIR) and types Vietnamese into GTK3, Qt5 and Chromium windows through
# a real Fcitx5 on a private X server and session bus.
#   tests/e2e/run.sh [BUILD_DIR] [harness options, see --help]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="${1:-build/release}"
shift || true
stage="$(mktemp -d "${TMPDIR:-/tmp}/quorvel-stage-XXXXXX")"
trap 'rm -rf "$stage"' EXIT
DESTDIR="$stage" cmake --install "$build" >/dev/null
# Debian's python3, which has python3-gi and python3-pyqt5.
PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 "$here/harness.py" --stage "$stage" "$@"
