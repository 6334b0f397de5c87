#!/usr/bin/env bash
# Builds the Debian package from a build folder and checks it: the files it must hold, the
# dependencies it must name, and that the program unpacked from it starts from another folder
# with nothing set, finds its own serial-link library and opens a port on the simulator.
#   scripts/check-package.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")

fail() { echo "check-package: $*" >&2; exit 1; }

(cd "$build" && cpack --config CPackConfig.cmake >/dev/null)
deb=$(ls "$build"/velorin_*_amd64.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || fail "no package was built in $build"

contents=$(dpkg-deb -c "$deb")
for path in ./usr/bin/velorin ./usr/bin/velorin-devsim ./usr/lib/libELEXS.so \
            ./usr/share/applications/velorin.desktop \
            ./usr/share/icons/hicolor/32x32/apps/velorin.png \
            ./usr/share/icons/hicolor/128x128/apps/velorin.png; do
  grep -q " $path\$" <<<"$contents" || fail "$path is missing from $deb"
done
depends=$(dpkg-deb -f "$deb" Depends)
for dependency in libqt6widgets6 libqt6gui6 libc6 fonts-dejavu-core; do
  grep -q "$dependency" <<<"$depends" || fail "Depends lacks $dependency: $depends"
done
grep -q '^Exec=velorin$' <(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/applications/velorin.desktop) \
  || fail "the menu entry does not start velorin"

# The unpacked tree, run as an installation would be, from an unrelated folder.
root=$(mktemp -d)
trap 'kill "${sim:-}" "${app:-}" 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
"$root/usr/bin/velorin-devsim" --link "$root/COM4" >/dev/null &
sim=$!
for _ in $(seq 50); do [ -e "$root/COM4" ] && break; sleep 0.1; done
# exec, so that the process the trap ends is the program itself and not a shell around it.
(cd / && exec env -i PATH=/usr/bin:/bin QT_QPA_PLATFORM=offscreen ELEXS_COM4="$root/COM4" \
   ELEXS_TRACE="$root/trace" "$root/usr/bin/velorin" >"$root/out" 2>&1) &
app=$!
for _ in $(seq 50); do grep -q 'OPENCOM' "$root/trace" 2>/dev/null && break; sleep 0.1; done
grep -q '^[0-9.]* OPENCOM COM4:38400,N,8,2 -> 1$' "$root/trace" 2>/dev/null \
  || fail "the unpacked program did not open COM4: $(cat "$root/trace" "$root/out" 2>/dev/null)"
echo "check-package: $(basename "$deb") is complete and its program runs"
