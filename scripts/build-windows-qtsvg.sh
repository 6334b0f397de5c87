#!/usr/bin/env bash
# Builds Qt's SVG module for 64-bit Windows (Qt6Svg.dll, for velorin-log plot's SVG pictures) from
# Debian's own qt6-svg source, the very version the host's qt6-svg-dev has, against a Qt for
# Windows from scripts/build-windows-qt.sh, with the same toolchain and the host's Qt tools. It
# keeps the result in a cache of its own beside that Qt's, keyed by its version, its source's
# checksum, its options and that Qt's own key, trusted as that Qt's cache is (a stamp written
# last, a manifest of every file); so only the first run builds it, in about a minute.
#   scripts/build-windows-qtsvg.sh [-jN] QT_PREFIX
# The last line on standard output is the module's prefix, for CMAKE_PREFIX_PATH beside Qt's.
# Exit status 3: Debian's archive gives no such source (apt knows none of that version, or
# apt-get source failed; told in one line on standard error, and remembered in the cache so that
# later runs tell it without asking again until the archive or the version changes);
# scripts/build-windows.sh then makes velorin-log.exe without SVG. Any other failure is 1.
# Runs on Debian 12 as root or with sudo (for apt-get only; the build itself runs as the caller).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

jobs=$(( $(nproc) < 8 ? $(nproc) : 8 ))
qt=
for arg in "$@"; do
  case $arg in
    -j[0-9]*) jobs=${arg#-j} ;;
    -*) echo "usage: $0 [-jN] QT_PREFIX" >&2; exit 2 ;;
    *) qt=$arg ;;
  esac
done
[ -n "$qt" ] || { echo "usage: $0 [-jN] QT_PREFIX" >&2; exit 2; }

source "$here/scripts/common.sh"
source "$here/scripts/windows-qt-cache.sh"
source "$here/scripts/debian-packages.sh"

package=qt6-svg
[ -f "$qt/velorin-qt.stamp" ] && [ -f "$qt/lib/cmake/Qt6/qt.toolchain.cmake" ] ||
  { say "$qt is no Qt for Windows from scripts/build-windows-qt.sh"; exit 1; }
qt_key=$(cat "$qt/velorin-qt.stamp")

install_missing build-windows-qtsvg qt6-svg-dev cmake ninja-build dpkg-dev g++-mingw-w64-x86-64-posix
version=$(dpkg-query -W -f='${Version}' qt6-svg-dev)

# Whether the archive gives this source at all is asked once: a no is remembered in the cache and
# told in one line by the runs after, until the archive, the version or what apt knows of the
# source changes (answer_file), instead of asking the archive again at every build.
dsc=
if source_known "$package" "$version"; then dsc=$(dsc_sha256 "$package" "$version"); fi
answer=$(answer_file "$package" "$version" "$dsc")
no_source() {
  mkdir -p "$(dirname "$answer")"
  printf '%s\n' "$1" > "$answer"
  say "$1"
  exit 3
}
if [ -f "$answer" ]; then
  say "$(head -n 1 "$answer") (asked on $(date -r "$answer" +%F), remembered in $answer; remove it to ask again)"
  exit 3
fi
if [ -z "$dsc" ]; then
  # An archive that knows no such source is an archive that gives none. apt's own lines go to a
  # log; this script's plain ones are shown.
  mkdir -p "$velorin_cache"
  asked=$velorin_cache/last-failed-source-$package.log
  if ! (ensure_deb_src "$package" "$version") 2>"$asked"; then
    grep -q "offer no $package source\|no Debian archive is configured" "$asked" &&
      no_source "Debian's archives offer no $package source of version $version; apt's words are in $asked"
    say "apt could not tell whether Debian's archives offer a $package source; its words are in $asked"
    exit 3
  fi
  grep "^build-windows-qtsvg: " "$asked" >&2 || true
  dsc=$(dsc_sha256 "$package" "$version")
fi
[ -n "$dsc" ] || no_source "apt gives no SHA256 for ${package}_$version.dsc"

# Only the module: no examples, no tests. Its two plug-ins and the small SvgWidgets library
# come with it (Qt's own build has no switch for them); the folder takes Qt6Svg.dll alone.
options=(
  -DCMAKE_BUILD_TYPE=Release
  -DQT_BUILD_EXAMPLES=OFF
  -DQT_BUILD_TESTS=OFF
)

# The key: what the module is built from and how, and the Qt it is built against (whose own key
# stands for its version, its source and the compiler). The recipe's number goes up when this
# script changes what it makes of the same source and options.
recipe=1
key_text=$(printf '%s\n' "recipe $recipe" "$package $version" "dsc sha256 $dsc" "qtbase $qt_key" "${options[@]}")
key=$(printf '%s\n' "$key_text" | sha256sum | cut -c1-16)
prefix=$velorin_cache/qtsvg-${version//[^0-9A-Za-z.]/_}-mingw64-$key

build_module() {
  local work src build stage
  work=$(mktemp -d "$velorin_cache/.build-qtsvg.XXXXXX")
  # The half-built tree is removed however the build ends; only the final rename publishes it.
  trap 'stop_progress; rm -rf "$work"' EXIT
  trap 'exit 130' INT TERM HUP
  src=$work/src build=$work/build stage=$work/stage
  if ! fetch_source "$work" "$package" "$version" "$dsc"; then
    # Only the archive's own no is remembered: a line or a mirror down for a while is asked again.
    [ "$fetch_refused" -eq 1 ] && no_source "$fetch_problem"
    say "$fetch_problem"
    exit 3
  fi

  say "configuring for x86_64-w64-mingw32 against $qt"
  local started=$SECONDS
  configure_logged "$work/configure.log" "$velorin_cache/last-failed-qtsvg-configure.log" \
    cmake -S "$src" -B "$build" -G Ninja \
      -DCMAKE_TOOLCHAIN_FILE="$qt/lib/cmake/Qt6/qt.toolchain.cmake" \
      -DCMAKE_INSTALL_PREFIX="$prefix" \
      -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
      "${options[@]}"
  say "compiling with $jobs jobs (log: $work/build.log while it runs)"
  compile_logged build-windows-qtsvg "$work/build.log" "$velorin_cache/last-failed-qtsvg-build.log" \
    cmake --build "$build" --parallel "$jobs"
  DESTDIR=$stage cmake --install "$build" >"$work/install.log" 2>&1
  local tree=$stage$prefix
  [ -f "$tree/bin/Qt6Svg.dll" ] || { say "the build left no bin/Qt6Svg.dll"; exit 1; }
  publish_cache "$tree" "$prefix" "$key" "$key_text"
  say "Qt's SVG module built in $(( SECONDS - started )) s at -j$jobs; $(du -sh "$prefix" | cut -f1) in $prefix"
  rm -rf "$work"
  trap - EXIT
}

# One build at a time per cache; a second caller waits and then finds the first one's module.
lock_cache
# With the lock held, any build folder left is one an interrupted run did not clear.
rm -rf "$velorin_cache"/.build-qtsvg.*
if cache_valid "$prefix" "$key"; then
  say "using the cached $package $version"
else
  [ -e "$prefix" ] && say "the cached module in $prefix is not whole; building it again"
  build_module
fi
unlock_cache
echo "$prefix"
