#!/usr/bin/env bash
# Builds the Debian package from a Release build and checks it as a distribution would: lintian
# finds no error and no warning; it holds its files, a manual page for every command and a valid
# AppStream record, and names its dependencies; apt-get installs it; the menu's command then
# starts the program, which finds its library in /usr/lib/velorin and opens a port on the
# simulator, and `man` shows every page; a purge leaves none of its files behind.
#   scripts/check-package.sh [BUILD_DIR]     the Release build and the package in BUILD_DIR
#                                            (default build-package), a folder of its own
# Installing and purging need root (or sudo). The package it installed is purged again whatever
# happens; on a machine that has velorin already (installed, or removed with its settings kept)
# it refuses before building, and leaves that copy alone.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath -m "${1:-build-package}")

source scripts/common.sh
fail() { say "$*"; exit 1; }

# The purge at the end would take away a copy of velorin that someone else put here, and its
# settings with it: dpkg knows the package in any state but not-installed.
refuse_a_copy_already_here() {
  local state
  state=$(dpkg-query -W -f='${db:Status-Status}' velorin 2>/dev/null) || return 0
  [ -z "$state" ] || [ "$state" = not-installed ] && return 0
  fail "velorin is on this machine already (dpkg: $state). This check installs the package and purges" \
       "it at the end, so it stops and leaves that copy alone: run it where velorin is not installed, or" \
       "purge velorin yourself first."
}

refuse_a_copy_already_here
scripts/setup.sh
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" >/dev/null
rm -f "$build"/velorin_*.deb
(cd "$build" && cpack >/dev/null)
deb=$(ls "$build"/velorin_*_amd64.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || fail "no package was built in $build"

# Info and pedantic tags are for a look by hand: lintian --info --display-info --pedantic DEB
lintian --fail-on error,warning "$deb" || fail "lintian finds errors or warnings in $deb"

contents=$(dpkg-deb -c "$deb" | awk '{ print $6 }')
for path in ./usr/bin/velorin ./usr/bin/velorin-devsim ./usr/bin/velorin-log ./usr/lib/velorin/libELEXS.so \
            ./usr/share/applications/velorin.desktop \
            ./usr/share/metainfo/org.velorin.Velorin.metainfo.xml \
            ./usr/share/doc/velorin/copyright ./usr/share/doc/velorin/changelog.gz \
            ./usr/share/icons/hicolor/32x32/apps/velorin.png \
            ./usr/share/icons/hicolor/128x128/apps/velorin.png; do
  grep -qx "$path" <<<"$contents" || fail "$path is missing from $deb"
done
# The library is the program's own; in a public library folder other programs would find it.
! grep -q '^\./usr/lib/[^/]*\.so' <<<"$contents" || fail "a library lies in the public /usr/lib"
commands=$(sed -n 's|^\./usr/bin/||p' <<<"$contents")
for command in $commands; do
  grep -qx "./usr/share/man/man1/$command.1.gz" <<<"$contents" \
    || fail "/usr/bin/$command has no manual page /usr/share/man/man1/$command.1.gz"
done
depends=$(dpkg-deb -f "$deb" Depends)
for dependency in libqt6widgets6 libqt6gui6 libc6 libudev1 fonts-dejavu-core; do
  grep -q "$dependency" <<<"$depends" || fail "Depends lacks $dependency: $depends"
done

unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"
exec_line=$(grep '^Exec=' "$unpacked/usr/share/applications/velorin.desktop")
[ "$exec_line" = "Exec=velorin" ] || fail "the menu entry does not start velorin: $exec_line"
appstreamcli validate --no-net "$unpacked/usr/share/metainfo/org.velorin.Velorin.metainfo.xml" >/dev/null \
  || fail "appstreamcli finds the AppStream record invalid: $(appstreamcli validate --no-net \
          "$unpacked/usr/share/metainfo/org.velorin.Velorin.metainfo.xml" 2>&1)"

# Installed for real, then purged.
root_at_hand || fail "installing and purging the package needs root (or sudo)"
# One check at a time on a machine, since they install the same package.
exec 9>"${TMPDIR:-/tmp}/velorin-check-package.lock"
flock 9
refuse_a_copy_already_here # again, under the lock: it may have come while the package was built
# What the package would add: every path of it that is not there yet must be gone after a purge.
added=()
while read -r path; do
  path=${path#.}
  [ -n "$path" ] && [ "$path" != / ] || continue
  [ -e "$path" ] || [ -L "$path" ] || added+=("${path%/}")
done <<<"$contents"

scratch=$(mktemp -d)
installed=
cleanup() {
  kill "${sim:-}" "${app:-}" 2>/dev/null || true
  wait 2>/dev/null || true
  [ -z "$installed" ] || as_root dpkg --purge velorin >/dev/null 2>&1 || true
  rm -rf "$unpacked" "$scratch"
}
trap cleanup EXIT

installed=yes
apt_get install -y -qq "$deb" >"$scratch/apt" 2>&1 || fail "apt-get could not install $deb: $(cat "$scratch/apt")"

for command in $commands; do
  man -w "$command" >/dev/null 2>&1 || fail "man finds no page for $command"
  [ -n "$(MANWIDTH=80 man "$command" 2>/dev/null)" ] || fail "man shows nothing for $command"
done

# The menu's command, run as the menu would: found on PATH, from an unrelated folder, nothing set
# but the line to use.
velorin-devsim --link "$scratch/COM4" >/dev/null &
sim=$!
for _ in $(seq 50); do [ -e "$scratch/COM4" ] && break; sleep 0.1; done
# exec, so that the process the trap ends is the program itself and not a shell around it.
(cd / && exec env -i PATH=/usr/bin:/bin QT_QPA_PLATFORM=offscreen ELEXS_COM4="$scratch/COM4" \
   ELEXS_TRACE="$scratch/trace" ${exec_line#Exec=} >"$scratch/out" 2>&1) &
app=$!
for _ in $(seq 50); do grep -q 'OPENCOM' "$scratch/trace" 2>/dev/null && break; sleep 0.1; done
grep -q '^[0-9.]* OPENCOM COM4:38400,N,8,2 -> 1$' "$scratch/trace" 2>/dev/null \
  || fail "the installed program did not open COM4: $(cat "$scratch/trace" "$scratch/out" 2>/dev/null)"
grep -q ' /usr/lib/velorin/libELEXS\.so$' "/proc/$app/maps" \
  || fail "the installed program did not load /usr/lib/velorin/libELEXS.so: $(grep ELEXS "/proc/$app/maps")"
kill "$app" "$sim" 2>/dev/null || true
wait "$app" "$sim" 2>/dev/null || true

as_root dpkg --purge velorin >"$scratch/purge" 2>&1 \
  || fail "dpkg could not purge velorin: $(cat "$scratch/purge")"
installed=
left=()
for path in "${added[@]}"; do
  [ -e "$path" ] || [ -L "$path" ] && left+=("$path")
done
[ ${#left[@]} -eq 0 ] || fail "the purge left these behind: ${left[*]}"

echo "check-package: $(basename "$deb") passes lintian, installs, runs and purges cleanly"
