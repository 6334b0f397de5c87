#!/usr/bin/env bash
# Installs what is missing, builds Velorin and starts its window against the device simulator,
# which plays the measuring device on a pseudo-terminal mapped to COM4.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
cmake -S . -B build >/dev/null
cmake --build build -j "$(nproc)"

link_dir=$(mktemp -d)
port="$link_dir/COM4"
build/bin/velorin-devsim --link "$port" &
sim=$!
trap 'kill "$sim" 2>/dev/null; wait "$sim" 2>/dev/null; rm -rf "$link_dir"' EXIT

for _ in $(seq 50); do [ -e "$port" ] && break; sleep 0.1; done
ELEXS_COM4="$port" build/bin/velorin
