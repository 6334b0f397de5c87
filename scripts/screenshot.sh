#!/usr/bin/env bash
# Makes docs/velorin-window.png: the window under Xvfb against the device simulator, with Auto
# pressed so that the trace and the readouts are live.
#   scripts/screenshot.sh [OUTPUT.png]
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-docs/velorin-window.png}

scripts/setup.sh
source scripts/debian-packages.sh
install_missing screenshot xdotool
cmake -S . -B build >/dev/null
cmake --build build -j "$(nproc)" >/dev/null

if [ -z "${DISPLAY_FOR_SHOT:-}" ]; then
  # Re-run this script inside a virtual screen the size of the window plus a margin.
  exec env DISPLAY_FOR_SHOT=1 xvfb-run -a -s "-screen 0 733x453x24" "$0" "$out"
fi

work=$(mktemp -d)
build/bin/velorin-devsim --link "$work/COM4" >/dev/null &
sim=$!
trap 'kill "$app" "$sim" 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$work"' EXIT
for _ in $(seq 50); do [ -e "$work/COM4" ] && break; sleep 0.1; done

ELEXS_COM4="$work/COM4" build/bin/velorin 2>/dev/null &
app=$!
window=$(xdotool search --sync --name '^Quorbex$' | head -n 1)
xdotool windowmove "$window" 10 10
# Auto: 1680,5640 twips, 975 x 735, so its middle is at 144,400 pixels in the window.
xdotool mousemove --window "$window" 144 400 click 1
sleep 2.2
import -window root -crop 713x433+10+10 +repage "$out"
echo "wrote $out"
