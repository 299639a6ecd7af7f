#!/usr/bin/env bash
# Installs the Debian packages that building and testing Quorvel need,
# skipping those already present. With --e2e also what the real-application
# suite (tests/e2e) needs: a real Fcitx5, an X server, xdotool and the target
# applications.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libicu-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  hunspell-vi
  # Read by bench_english_words: English lists other than the built-in one
  # and a real Vietnamese text.
  wamerican wbritish wbritish-large hunspell-en-us maint-guide-vi
  clang-14 libclang-rt-14-dev clang-format-14
  libfcitx5core-dev libfcitx5utils-dev libfcitx5config-dev fcitx5-modules-dev
  libxkbcommon-dev libxcb1-dev libxcb-ewmh-dev
  gettext
)
if [ "${1:-}" = "--e2e" ]; then
  packages+=(
    fcitx5 fcitx5-modules fcitx5-frontend-gtk3 fcitx5-frontend-qt5
    xvfb xdotool x11-utils dbus-daemon dbus-bin
    python3 python3-gi gir1.2-gtk-3.0 python3-pyqt5 python3-websocket chromium
    # Terminals through XIM.
    xterm rxvt-unicode
    # Chosen with --apps: GTK4, Qt6, Firefox under a window manager, Writer
    # under its GTK3 and Qt5 plugins, and the clipboard for Chromium's omnibox.
    fcitx5-frontend-gtk4 gir1.2-gtk-4.0 fcitx5-frontend-qt6 python3-pyqt6
    firefox-esr openbox libreoffice-writer libreoffice-gtk3 libreoffice-qt5 python3-uno
    xclip
    # A competing process for the cases typed with every CPU busy.
    stress-ng
  )
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo=()
if [ "$(id -u)" -ne 0 ]; then
  sudo=(sudo)
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update
"${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
