#!/usr/bin/env bash
# The Windows program's window under Wine against the device simulator, in one command, as
# scripts/run-demo.sh shows the Linux one: installs what is missing, builds what is missing or
# out of date (Qt for Windows from its cache, or built there first, and the Windows folder by
# scripts/build-windows.sh; the simulator in the Linux build), makes a private Wine prefix in a
# temporary folder, links the prefix's COM4 to the simulator's terminal and opens velorin.exe.
# Closing the window ends the simulator and the prefix's Wine server too; so does Ctrl-C (the
# only way under xvfb-run, which shows no window); either way the temporary folder goes.
#   scripts/run-demo-windows.sh                 Linux build in build/, Windows in build-windows/
#   ... --build-dir DIR --windows-build-dir DIR elsewhere
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=build
windows_dir=build-windows
source scripts/build-folders.sh
read_build_folders "$@"

source scripts/common.sh
if [ -z "${DISPLAY:-}" ]; then
  say "the window needs a desktop (DISPLAY); without one: xvfb-run $0"
  exit 1
fi

source scripts/demo-children.sh
source scripts/wine-prefix.sh

scripts/setup.sh
# The folder's path is the first of the three lines it ends with.
program=$(scripts/build-windows.sh "$windows_dir" | sed -n 1p)/velorin.exe
[ -f "$program" ] || { say "scripts/build-windows.sh left no $program"; exit 1; }
# A build folder made before is brought up to date by its own build; a fresh one is configured.
[ -f "$build_dir/CMakeCache.txt" ] || cmake -S . -B "$build_dir" >/dev/null
cmake --build "$build_dir" -j "$(nproc)" --target velorin-devsim

work=$(mktemp -d)
sim=
app=
# The program, the simulator and the prefix's server are this script's; it ends them and removes
# the temporary folder however it ends: the window closed, Ctrl-C, a TERM or a failed step.
stop() {
  end_children $app $sim
  wine_prefix_end
  rm -rf "$work"
}
trap stop EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

say "making a private Wine prefix in $work/prefix (seconds; a minute on a loaded machine)"
wine_prefix_boot "$work"
port=$WINEPREFIX/dosdevices/com4
start_simulator "$build_dir/bin/velorin-devsim" "$port"
say "COM4 of that prefix is a link to the simulator's terminal; close the window or press Ctrl-C to stop"
"$wine" "$program" &
app=$!
status=0
wait "$app" || status=$?
app=
exit "$status"
