#!/usr/bin/env bash
# Runs one of the Windows build's Qt Test programs under Wine, in a Wine prefix of its own made
# fresh for this run and removed after it, and prints the test's report.
#   run-under-wine.sh BIN_DIR PROGRAM.exe [ARGUMENTS...]
# The program runs in BIN_DIR, where the Windows build keeps the DLLs and plug-ins beside it.
# Under Wine Qt's QT_* variables do not reach the program, so platform options go as arguments
# (-platform offscreen). Qt Test's report goes to Windows' debugger output unless it is given a
# file, so it is written into the prefix's folder and printed from there.
set -uo pipefail
bin_dir=${1:?usage: $0 BIN_DIR PROGRAM.exe [ARGUMENTS...]}
program=${2:?usage: $0 BIN_DIR PROGRAM.exe [ARGUMENTS...]}
shift 2
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
for tool in "$wine" "$wineserver"; do
  [ -x "$tool" ] || { echo "run-under-wine: $tool is missing (Debian package wine64)" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/velorin-wine.XXXXXX")
export WINEPREFIX=$work/prefix
export WINEDEBUG=-all
# No .NET or Internet Explorer engine is wanted; asking for them would cost minutes.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
# This prefix's server, and only it, is ended: other Wine programs on the machine keep running.
trap '"$wineserver" -k >/dev/null 2>&1; rm -rf "$work"' EXIT

# Making the prefix is the slow part, and slower still on a loaded machine; the test's own time
# starts after it.
if ! "$wine" wineboot --init >"$work/wineboot.log" 2>&1; then
  cat "$work/wineboot.log" >&2
  echo "run-under-wine: Wine could not make its prefix in $WINEPREFIX" >&2
  exit 1
fi
"$wineserver" -w

report=$work/report.txt
cd "$bin_dir" || exit 1
# Ended here, well before CTest's own limit (tests/windows_app/CMakeLists.txt), so that a hung
# program still leaves its report and this prefix is still cleared away: CTest's kill would
# leave both behind.
timeout --kill-after=10 ${VELORIN_WINE_TEST_SECONDS:-480} "$wine" "./$program" "$@" -o "Z:$report,txt"
status=$?
[ $status -ne 124 ] && [ $status -ne 137 ] || echo "run-under-wine: $program did not end in time" >&2
if [ -s "$report" ]; then
  cat "$report"
else
  echo "run-under-wine: $program left no report (exit status $status)" >&2
  [ $status -ne 0 ] || status=1
fi
exit $status
