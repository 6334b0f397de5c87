#!/usr/bin/env bash
# Installs what is missing (MinGW-w64, Wine, NSIS, xdotool), makes the Windows program with
# scripts/build-windows.sh (Qt for Windows from its cache when it is there), builds the Linux side
# of the tests and runs the Windows tests under Wine (ctest -L windows): the library against the
# simulator, the window's tests on the offscreen platform, the real window on a private Xvfb
# display with the simulator behind COM4, the installer installed, run and uninstalled (also while
# the program runs, which refuses an upgrade and a removal), for every user and for the user alone
# (/CurrentUser), and
# velorin-log.exe beside the Linux velorin-log on the same logs.
#   scripts/run-windows-tests.sh                  Linux side in build-windows-tests/, Windows in build-windows/
#   ... --build-dir DIR --windows-build-dir DIR   elsewhere
# The Linux side has a folder of its own: a folder configured with the Windows build registers its
# tests for good, and the suite of build/ must not come to depend on a DLL built at some other time.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=build-windows-tests
windows_dir=build-windows
source scripts/build-folders.sh
read_build_folders "$@"

scripts/setup.sh --windows
# The folder, the zip and the installer, with the tests' programs in its bin/ (ELEXS.dll,
# elexs-calls.exe, the window's tests); the last three lines name the artefacts.
scripts/build-windows.sh "$windows_dir" | tail -n 3
# Given the Windows build, the Linux build registers the tests that run it; only what they need
# is built (the target windows_tests, tests/CMakeLists.txt).
cmake -S . -B "$build_dir" -DVELORIN_WINDOWS_BUILD="$(realpath "$windows_dir")" >/dev/null
cmake --build "$build_dir" -j "$(nproc)" --target windows_tests

# As in run-tests.sh: a failed test runs once more before the run counts as failed, since a
# loaded machine can stall a live line past its (wide) bounds; a test that needed it is named.
# Each test binary makes its own Wine prefix (and display), so they run side by side.
QT_QPA_PLATFORM=offscreen ctest --test-dir "$build_dir" -L windows --output-on-failure -j "$(nproc)" \
  --repeat until-pass:2
