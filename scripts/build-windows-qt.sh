#!/usr/bin/env bash
# Builds Qt for 64-bit Windows from Debian's own qt6-base source, the very version the host's
# qt6-base-dev has, so that the Windows program and the Linux one run on the same Qt. Debian
# ships no Qt for MinGW; this cross-compiles one with MinGW-w64 against the host Qt's tools and
# keeps it in a cache, so only the first run takes minutes.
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

say() { echo "build-windows-qt: $*" >&2; }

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

# --- Debian's packages --------------------------------------------------------------------
as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"
  elif command -v sudo >/dev/null 2>&1; then sudo "$@"
  else say "this needs root (or sudo) for: $*"; exit 1
  fi
}

# Other builds on the same machine may hold dpkg's lock for a while; wait rather than fail.
apt_get() { as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 "$@"; }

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

# --- Debian's source ------------------------------------------------------------------------
# The deb-src entries go beside the configured ones, one for each Debian archive that is
# already there (same mirror, suites, components and key), and for nothing else.
deb_src_list=/etc/apt/sources.list.d/velorin-deb-src.list
deb_src_sources=/etc/apt/sources.list.d/velorin-deb-src.sources
is_debian_uri='debian\.org|/debian(-security)?/?$'

one_line_entries() {
  local f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] && [ "$f" != "$deb_src_list" ] || continue
    # deb [options] URI suite components: the URI is the first word after the options.
    sed -n 's/^[[:space:]]*deb[[:space:]]\+//p' "$f" | awk -v re="$is_debian_uri" '
      { line = $0; uri = line; sub(/^\[[^]]*\][[:space:]]*/, "", uri); split(uri, w, /[[:space:]]+/)
        if (w[1] ~ re) print "deb-src " line }'
  done
}

deb822_entries() {
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && [ "$f" != "$deb_src_sources" ] || continue
    # One stanza per paragraph; fields that go on over several lines (an inline Signed-By
    # key) are kept as they are. Only stanzas of binary archives, enabled, at a Debian URI.
    awk -v re="$is_debian_uri" '
      function flush() {
        if (n && types ~ /(^|[[:space:]])deb([[:space:]]|$)/ && types !~ /deb-src/ &&
            uris ~ re && tolower(enabled) != "no") {
          print "Types: deb-src"
          for (i = 1; i <= n; i++) print body[i]
          print ""
        }
        n = 0; types = ""; uris = ""; enabled = ""
      }
      /^#/ { next }
      /^[[:space:]]*$/ { flush(); next }
      /^Types:/ { types = $0; sub(/^Types:[[:space:]]*/, "", types); next }
      /^Enabled:/ { enabled = $2 }
      /^URIs:/ { uris = $0; sub(/^URIs:[[:space:]]*/, "", uris) }
      { body[++n] = $0 }
      END { flush() }' "$f"
  done
}

source_known() { apt-cache showsrc qt6-base 2>/dev/null | grep -qx "Version: $qt_version"; }

ensure_deb_src() {
  source_known && return 0
  local lines stanzas
  lines=$(one_line_entries)
  stanzas=$(deb822_entries)
  if [ -z "$lines" ] && [ -z "$stanzas" ]; then
    say "no Debian archive is configured in /etc/apt/sources.list(.d), so there is no source to fetch"
    exit 1
  fi
  say "adding deb-src entries for the configured Debian archives"
  local note="# Debian's source packages for the archives configured beside this file (scripts/build-windows-qt.sh)."
  if [ -n "$lines" ]; then printf '%s\n%s\n' "$note" "$lines" | as_root tee "$deb_src_list" >/dev/null; fi
  if [ -n "$stanzas" ]; then printf '%s\n%s\n' "$note" "$stanzas" | as_root tee "$deb_src_sources" >/dev/null; fi
  apt_get update -qq
  source_known || { say "Debian's archives offer no qt6-base source of version $qt_version"; exit 1; }
}

# The .dsc's checksum, as apt has it from the archive's signed index, without downloading.
dsc_sha256() {
  apt-get source --print-uris -qq "qt6-base=$qt_version" 2>/dev/null |
    awk '$2 ~ /\.dsc$/ { for (i = 4; i <= NF; i++) if ($i ~ /^SHA256:/) { sub(/^SHA256:/, "", $i); print $i } }' |
    head -n 1
}

# --- The cache ------------------------------------------------------------------------------
cache=${XDG_CACHE_HOME:-$HOME/.cache}/velorin

# A cached Qt is used only when its stamp, written last, names the same key and every file
# the manifest lists is still there with the same contents.
cache_valid() {
  local prefix=$1 key=$2
  [ -f "$prefix/velorin-qt.stamp" ] && [ "$(cat "$prefix/velorin-qt.stamp")" = "$key" ] &&
    (cd "$prefix" && sha256sum --quiet --strict -c velorin-qt.manifest >/dev/null 2>&1)
}

if [ $print_prefix -eq 1 ]; then
  source_known || { say "no qt6-base source is known to apt; run without --print-prefix first"; exit 1; }
else
  ensure_deb_src
fi
dsc=$(dsc_sha256)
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

build_qt() {
  local work src build stage
  mkdir -p "$cache"
  work=$(mktemp -d "$cache/.build-qt.XXXXXX")
  # The half-built tree is removed however the build ends; only the final rename publishes it.
  trap 'rm -rf "$work"' EXIT
  trap 'exit 130' INT TERM HUP
  src=$work/src build=$work/build stage=$work/stage

  say "fetching Debian's qt6-base $qt_version source"
  # dpkg-source's warnings about Debian's own patches are no concern of ours; shown on failure.
  if ! (cd "$work" && apt-get source -qq "qt6-base=$qt_version") >"$work/source.log" 2>&1; then
    cat "$work/source.log" >&2
    say "apt-get source qt6-base=$qt_version failed"
    exit 1
  fi
  local dsc_file
  dsc_file=$(ls "$work"/qt6-base_*.dsc)
  [ "$(sha256sum < "$dsc_file" | cut -d' ' -f1)" = "$dsc" ] ||
    { say "the downloaded $(basename "$dsc_file") does not match the archive's checksum"; exit 1; }
  mv "$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'qt6-base-*')" "$src"

  say "configuring for x86_64-w64-mingw32 (log: $work/configure.log while it runs)"
  mkdir -p "$build"
  local started=$SECONDS
  if ! (cd "$build" && "$src/configure" -prefix "$prefix" "${configure_options[@]}" \
        -qt-host-path /usr -- -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake) >"$work/configure.log" 2>&1; then
    tail -n 40 "$work/configure.log" >&2
    cp "$work/configure.log" "$cache/last-failed-configure.log"
    say "configure failed; the whole log is in $cache/last-failed-configure.log"
    exit 1
  fi
  say "compiling with $jobs jobs (load now: $(cut -d' ' -f1-3 /proc/loadavg))"
  if ! cmake --build "$build" --parallel "$jobs" >"$work/build.log" 2>&1; then
    grep -E -m 20 'FAILED:|error:' "$work/build.log" >&2 || tail -n 40 "$work/build.log" >&2
    cp "$work/build.log" "$cache/last-failed-build.log"
    say "the build failed; the whole log is in $cache/last-failed-build.log"
    exit 1
  fi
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

  # Stamp last: the manifest covers every file, the stamp says the tree is whole.
  printf '%s\n' "$key_text" > "$tree/velorin-qt.key"
  (cd "$tree" && find . -type f ! -name velorin-qt.manifest -print0 | LC_ALL=C sort -z |
     xargs -0 sha256sum > velorin-qt.manifest)
  printf '%s\n' "$key" > "$tree/velorin-qt.stamp"
  rm -rf "$prefix"
  mv -T "$tree" "$prefix"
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

mkdir -p "$cache"
# One build at a time per cache; a second caller waits and then finds the first one's Qt.
exec 9>"$cache/.lock"
flock 9
# With the lock held, any build folder left is one an interrupted run did not clear.
rm -rf "$cache"/.build-qt.*
if cache_valid "$prefix" "$key"; then
  say "using the cached Qt $qt_version"
else
  [ -e "$prefix" ] && say "the cached Qt in $prefix is not whole; building it again"
  build_qt
fi
flock -u 9

[ $check -eq 1 ] && "$here/scripts/check-windows-qt.sh" "$prefix"
echo "$prefix"
