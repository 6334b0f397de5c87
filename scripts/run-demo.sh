#!/usr/bin/env bash
# Installs what is missing, builds the program, its serial-link library and the device simulator
# (nothing else) and starts the window against the simulator, which plays the measuring device
# on a pseudo-terminal mapped to COM4. The simulator prints that terminal's path (/dev/pts/N) as
# its first line. Closing the window ends both; so does Ctrl-C (the only way under xvfb-run,
# which shows no window), and either way the folder of the terminal's link goes with them.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
cmake -S . -B build >/dev/null
cmake --build build -j "$(nproc)" --target velorin velorin-devsim ELEXS

source scripts/demo-children.sh
link_dir=$(mktemp -d)
port="$link_dir/COM4"
sim=
app=
# Both children are started in the background, so that a signal to this script is taken at
# once (bash holds a trap back until a foreground child ends) and the script ends them itself:
# a background child of a script ignores Ctrl-C.
stop() {
  end_children $app $sim
  rm -rf "$link_dir"
}
trap stop EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

start_simulator build/bin/velorin-devsim "$port"
echo "run-demo: COM4 is $port, a link to the simulator's terminal; close the window or press Ctrl-C to stop both"
ELEXS_COM4="$port" build/bin/velorin &
app=$!
status=0
wait "$app" || status=$?
app=
exit "$status"
