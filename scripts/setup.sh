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

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: nothing to install; the ${#packages[@]} Debian packages for building, running and testing Velorin are here (${packages[*]})"
  exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1; then
  as_root=(sudo)
else
  echo "setup: these packages are missing and installing them needs root (or sudo): ${missing[*]}" >&2
  exit 1
fi

echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
