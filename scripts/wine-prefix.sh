# Sourced by the scripts that show the Windows program's window under Wine
# (scripts/run-demo-windows.sh, scripts/screenshot-windows.sh), so that making a private prefix
# and ending it are written once. Debian's wine64 is not on the PATH: $wine is its path, and
# $wineserver the server beside it.
#   wine_prefix_boot FOLDER   a fresh prefix in FOLDER/prefix, exported as WINEPREFIX with Wine
#                             kept quiet, booted on $DISPLAY so that the prefix's desktop is made
#                             there (made with no display, every later window of the prefix would
#                             fail). Wine's server makes a folder of its own in TMPDIR and leaves
#                             it there; TMPDIR is FOLDER/tmp from here on, so it goes with FOLDER.
#   wine_prefix_end           ends the prefix's wineserver and every Wine program still running in
#                             it, by the prefix (wineserver -k), never by a process's name: other
#                             Wine programs on the machine keep running. Nothing when none was made.

wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver

wine_prefix_boot() {
  mkdir -p "$1/tmp"
  export WINEPREFIX=$1/prefix TMPDIR=$1/tmp WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  # Waited for in the background, so that a signal to the script is taken at once rather than
  # when the boot is over (bash holds a trap back until a foreground child ends).
  "$wine" wineboot -i >/dev/null 2>&1 &
  wait $!
}

wine_prefix_end() {
  [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ] || return 0
  "$wineserver" -k >/dev/null 2>&1 || true
}
