#!/usr/bin/env bash
# Makes docs/velorin-window-wine.png: the Windows program's window under Wine, on Xvfb, against
# the device simulator behind COM4, with Auto pressed, as scripts/screenshot.sh makes the Linux
# one (docs/velorin-window.png), to be set side by side.
#   scripts/screenshot-windows.sh [OUTPUT.png]      after scripts/build-windows.sh
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-docs/velorin-window-wine.png}")
program=$PWD/build-windows/Velorin/velorin.exe
[ -f "$program" ] || { echo "screenshot-windows: $program is missing: scripts/build-windows.sh makes it" >&2; exit 1; }

scripts/setup.sh --windows >/dev/null
cmake -S . -B build >/dev/null
cmake --build build -j "$(nproc)" --target velorin-devsim >/dev/null

if [ -z "${DISPLAY_FOR_SHOT:-}" ]; then
  # Re-run this script inside a virtual screen the size of the window plus a margin.
  exec env DISPLAY_FOR_SHOT=1 xvfb-run -a -s "-screen 0 733x453x24" "$0" "$out"
fi

source scripts/demo-children.sh
source scripts/wine-prefix.sh
work=$(mktemp -d)
sim=
cleanup() {
  end_children $sim
  wine_prefix_end
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
wine_prefix_boot "$work"
start_simulator build/bin/velorin-devsim "$WINEPREFIX/dosdevices/com4" >/dev/null

"$wine" "$program" >/dev/null 2>&1 &
window=$(xdotool search --sync --onlyvisible --name '^Quorbex$' | head -n 1)
# Wine's X window is the client area; there is no window manager to move it.
xdotool windowmove "$window" 10 10
sleep 1
# Auto: 1680,5640 twips, 975 x 735, so its middle is at 144,400 pixels in the window.
xdotool mousemove --window "$window" 144 400 click 1
sleep 2.2
import -window root -crop 713x433+10+10 +repage "$out"
"$wine" taskkill /IM velorin.exe >/dev/null 2>&1 || true
echo "wrote $out"
