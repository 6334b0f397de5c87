#!/usr/bin/env bash
# Builds Qt for 64-bit Windows from Debian's own qt6-base source, the very version the host's
# qt6-base-dev has, so that the Windows program and the Linux one run on the same Qt. Debian
# ships no Qt for MinGW; this cross-compiles one with MinGW-w64 against the host Qt's tools and
# keeps it in a cache, so only the first run takes minutes; while it compiles, a line every half
# minute says how far it is (ninja's step count) and names the log.
#   scripts/build-windows-qt.sh [--check] [--print-prefix] [-jN]
#     --check         also cross-build a small Widgets program against it and run it under Wine
#     --print-prefix  only print the prefix of a Qt already in the cache (exit 1 if there is none)
#     -jN             parallel compile jobs (default: the number of cores, at most 8)
# The last line on standard output is the Qt prefix, for build scripts that use it.
# Runs on Debian 12 as root or with sudo (for apt-get only; the build itself runs as the caller).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
toolchain=$here/cmake/mingw-w64-x86_64.cmake

check=0
print_prefix=0
jobs=$(( $(nproc) < 8 ? $(nproc) : 8 ))
for arg in "$@"; do
  case $arg in
    --check) check=1 ;;
    --print-prefix) print_prefix=1 ;;
    -j[0-9]*) jobs=${arg#-j} ;;
    *) echo "usage: $0 [--check] [--print-prefix] [-jN]" >&2; exit 2 ;;
  esac
done

# Only what the program needs: Core, Gui, Widgets and Test, the windows and offscreen platform
# plugins and the windowsvista style. Direct2D goes, and on 6.4 the Windows plugin then fails to
# link unless DirectWrite 3 goes with it; Debian's source has no wintab.h, so no tablet events.
configure_options=(
  -release -shared
  -nomake examples -nomake tests
  -no-opengl -no-feature-vulkan -no-dbus
  -no-feature-network -no-feature-sql -no-feature-printsupport
  -no-feature-concurrent -no-feature-xml
  -no-feature-direct2d -no-feature-directwrite3 -no-feature-tabletevent
  -no-libjpeg -no-gif
  -qt-zlib -qt-libpng -qt-pcre -qt-freetype -qt-harfbuzz -qt-doubleconversion
  -no-icu -no-feature-zstd
)

source "$here/scripts/common.sh"
source "$here/scripts/windows-qt-cache.sh"
source "$here/scripts/debian-packages.sh"

qt_version=$(dpkg-query -W -f='${Version}' qt6-base-dev 2>/dev/null || true)
if [ -z "$qt_version" ] && [ $print_prefix -eq 0 ]; then
  install_missing build-windows-qt qt6-base-dev qt6-base-dev-tools
  qt_version=$(dpkg-query -W -f='${Version}' qt6-base-dev)
fi
[ -n "$qt_version" ] || { say "qt6-base-dev is not installed, so there is no Qt version to match"; exit 1; }

if [ $print_prefix -eq 0 ]; then
  install_missing build-windows-qt g++-mingw-w64-x86-64-posix mingw-w64-tools dpkg-dev cmake ninja-build \
    qt6-base-dev-tools
  [ $check -eq 1 ] && install_missing build-windows-qt wine64 fonts-dejavu-core
fi

# --- The cache ------------------------------------------------------------------------------
cache=$velorin_cache

if [ $print_prefix -eq 1 ]; then
  source_known qt6-base "$qt_version" || { say "no qt6-base source is known to apt; run without --print-prefix first"; exit 1; }
else
  ensure_deb_src qt6-base "$qt_version"
fi
dsc=$(dsc_sha256 qt6-base "$qt_version")
[ -n "$dsc" ] || { say "apt gives no SHA256 for qt6-base_$qt_version.dsc"; exit 1; }

# The key: what Qt is built from and how. The compiler's version stands for the toolchain
# file, whose comments may change without changing what it builds; the recipe's number goes
# up when this script changes what it makes of the same source and options.
recipe=2
compiler_version=$(x86_64-w64-mingw32-g++-posix -dumpfullversion 2>/dev/null || echo none)
key_text=$(printf '%s\n' "recipe $recipe" "qt6-base $qt_version" "dsc sha256 $dsc" \
  "x86_64-w64-mingw32-g++-posix $compiler_version" "${configure_options[@]}")
key=$(printf '%s\n' "$key_text" | sha256sum | cut -c1-16)
prefix=$cache/qt-${qt_version//[^0-9A-Za-z.]/_}-mingw64-$key

# Qt's configure is run in the build folder; configure_logged runs it in a subshell of its own.
configure_qt() {
  local src=$1 build=$2
  cd "$build" && "$src/configure" -prefix "$prefix" "${configure_options[@]}" \
    -qt-host-path /usr -- -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
}

build_qt() {
  local work src build stage
  mkdir -p "$cache"
  work=$(mktemp -d "$cache/.build-qt.XXXXXX")
  # The half-built tree is removed however the build ends; only the final rename publishes it.
  trap 'stop_progress; rm -rf "$work"' EXIT
  trap 'exit 130' INT TERM HUP
  src=$work/src build=$work/build stage=$work/stage

  fetch_source "$work" qt6-base "$qt_version" "$dsc" || { say "$fetch_problem"; exit 1; }

  say "configuring for x86_64-w64-mingw32 (log: $work/configure.log while it runs)"
  mkdir -p "$build"
  local started=$SECONDS
  configure_logged "$work/configure.log" "$cache/last-failed-configure.log" configure_qt "$src" "$build"
  # Some ten thousand steps, minutes: a line every half minute says how far it is.
  say "compiling with $jobs jobs (load now: $(cut -d' ' -f1-3 /proc/loadavg); log: $work/build.log while it runs)"
  compile_logged build-windows-qt "$work/build.log" "$cache/last-failed-build.log" \
    cmake --build "$build" --parallel "$jobs"
  DESTDIR=$stage cmake --install "$build" >"$work/install.log" 2>&1
  local tree=$stage$prefix

  # Qt's own toolchain file (behind qt-cmake) loads the one it was configured with by its
  # absolute path; a copy in the prefix keeps the cache good for any clone of the repository.
  local qt_toolchain=$tree/lib/cmake/Qt6/qt.toolchain.cmake
  cp "$toolchain" "$tree/lib/cmake/Qt6/mingw-w64-x86_64.cmake"
  sed -i "s|\"$toolchain\"|\"\${CMAKE_CURRENT_LIST_DIR}/mingw-w64-x86_64.cmake\"|" "$qt_toolchain"
  if grep -q -F "$toolchain" "$qt_toolchain"; then
    say "$qt_toolchain still names $toolchain"
    exit 1
  fi

  publish_cache "$tree" "$prefix" "$key" "$key_text"
  say "Qt built in $(( (SECONDS - started) / 60 )) min $(( (SECONDS - started) % 60 )) s at -j$jobs" \
    "(load now: $(cut -d' ' -f1-3 /proc/loadavg)); $(du -sh "$prefix" | cut -f1) in $prefix"
  rm -rf "$work"
  trap - EXIT
}

if [ $print_prefix -eq 1 ]; then
  cache_valid "$prefix" "$key" || { say "no whole Qt for this key in $cache"; exit 1; }
  echo "$prefix"
  exit 0
fi

# One build at a time per cache; a second caller waits and then finds the first one's Qt.
lock_cache
# With the lock held, any build folder left is one an interrupted run did not clear.
rm -rf "$cache"/.build-qt.*
if cache_valid "$prefix" "$key"; then
  say "using the cached Qt $qt_version"
else
  [ -e "$prefix" ] && say "the cached Qt in $prefix is not whole; building it again"
  build_qt
fi
unlock_cache

[ $check -eq 1 ] && "$here/scripts/check-windows-qt.sh" "$prefix"
echo "$prefix"
