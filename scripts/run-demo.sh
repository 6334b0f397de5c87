#!/usr/bin/env bash
# Installs what is missing, builds the program, its serial-link library and the device simulator
# (nothing else) and starts the window against the simulator, which plays the measuring device
# on a pseudo-terminal mapped to COM4. The simulator prints that terminal's path (/dev/pts/N) as
# its first line.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
cmake -S . -B build >/dev/null
cmake --build build -j "$(nproc)" --target velorin velorin-devsim ELEXS

link_dir=$(mktemp -d)
port="$link_dir/COM4"
build/bin/velorin-devsim --link "$port" &
sim=$!
trap 'kill "$sim" 2>/dev/null; wait "$sim" 2>/dev/null; rm -rf "$link_dir"' EXIT

for _ in $(seq 50); do [ -e "$port" ] && break; sleep 0.1; done
echo "run-demo: COM4 is $port, a link to the simulator's terminal; close the window to stop both"
ELEXS_COM4="$port" build/bin/velorin
