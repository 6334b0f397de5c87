#!/usr/bin/env bash
# Installs from Debian's packages whatever building, running and testing Velorin needs and this
# machine lacks. Safe to run again: when everything is there it says so in one line and changes
# nothing.
#   scripts/setup.sh             what the Linux build and its tests need
#   scripts/setup.sh --windows   that, and MinGW-w64 and Wine, for ELEXS.dll and its tests
set -euo pipefail

packages=(
  g++ clang libclang-rt-dev cmake make pkg-config dpkg-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev qt6-svg-dev libudev-dev
  fonts-dejavu-core
  xvfb xauth imagemagick
  util-linux
  lintian appstream man-db
)
case "${1:-}" in
  "") ;;
  # The cross compiler with POSIX threads (the one that builds ELEXS.dll) and Wine's 64-bit
  # loader, which runs its tests here; xdotool clicks in the real window under Wine.
  --windows) packages+=(g++-mingw-w64-x86-64-posix wine64 xdotool) ;;
  *) echo "usage: $0 [--windows]" >&2; exit 2 ;;
esac

source "$(dirname "$0")/debian-packages.sh"
if [ -z "$(missing_packages "${packages[@]}")" ]; then
  echo "setup: nothing to install; the ${#packages[@]} Debian packages for building, running and testing Velorin are here (${packages[*]})"
  exit 0
fi
install_missing setup "${packages[@]}"
