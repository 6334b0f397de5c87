#!/usr/bin/env bash
# Makes the Windows program on this Debian machine, in one command:
#   build-windows/Velorin/                     the folder that runs as it is (velorin.exe,
#                                              velorin-log.exe, ELEXS.dll, Qt's DLLs and plug-ins,
#                                              MinGW's run-time DLLs, the window's and the plot's
#                                              faces)
#   build-windows/Velorin-<version>-win64.zip  that folder
#   build-windows/Velorin-<version>-setup.exe  the installer (64-bit, into %ProgramFiles%\Velorin;
#                                              /S installs silently, /CurrentUser for the user
#                                              alone)
#   scripts/build-windows.sh [-jN] [BUILD_DIR]   (BUILD_DIR: build-windows in the source tree)
# build-windows/bin/ holds the same program with the tests' programs beside it; a Linux build
# configured with -DVELORIN_WINDOWS_BUILD=build-windows runs those under Wine (ctest -L windows).
# Runs on Debian 12 as root or with sudo (for apt-get only). The first run builds Qt for Windows
# (scripts/build-windows-qt.sh; minutes) and its SVG module (scripts/build-windows-qtsvg.sh; a
# minute), later ones take them from the cache and take seconds.
# The last lines on standard output are the three artefacts' paths.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(( $(nproc) < 6 ? $(nproc) : 6 ))
build=$here/build-windows
for arg in "$@"; do
  case $arg in
    -j[0-9]*) jobs=${arg#-j} ;;
    -*) echo "usage: $0 [-jN] [BUILD_DIR]" >&2; exit 2 ;;
    *) build=$(realpath -m "$arg") ;;
  esac
done

source "$here/scripts/common.sh"
source "$here/scripts/debian-packages.sh"
started=$SECONDS

# MinGW-w64 and its tools, the host's Qt tools (moc, rcc) of the same version as the Windows Qt,
# Wine for the tests, NSIS for the installer, zip, and the face the window is laid out in.
install_missing build-windows cmake ninja-build zip g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 \
  mingw-w64-tools qt6-base-dev qt6-base-dev-tools wine64 nsis fonts-dejavu-core

qt=$("$here/scripts/build-windows-qt.sh" "-j$jobs" | tail -n 1)
[ -d "$qt" ] || { say "scripts/build-windows-qt.sh gave no Qt prefix"; exit 1; }
# velorin-log plot's SVG. Where Debian's archive gives no qt6-svg source, velorin-log.exe is made
# without it (PNG only, and it says so for an .svg); any other failure stops the build.
svg_status=0
qtsvg=$("$here/scripts/build-windows-qtsvg.sh" "-j$jobs" "$qt" | tail -n 1) || svg_status=$?
if [ $svg_status -eq 3 ]; then
  say "no qt6-svg source to be had: velorin-log.exe draws PNG only"
  qtsvg=
elif [ $svg_status -ne 0 ] || [ ! -d "$qtsvg" ]; then
  say "scripts/build-windows-qtsvg.sh gave no prefix for Qt's SVG module"
  exit 1
fi

say "cross-building the program into $build"
mkdir -p "$build"
# The whole program, even in a folder once configured for the library alone. Qt's SVG module is
# looked for afresh each time, in its own prefix beside Qt's (or nowhere).
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELORIN_WINDOWS_LIBRARY=OFF \
  -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64-x86_64.cmake" -DCMAKE_PREFIX_PATH="$qt${qtsvg:+;$qtsvg}" \
  -DQT_ADDITIONAL_PACKAGES_PREFIX_PATH="$qtsvg" -UQt6Svg_DIR \
  >"$build/configure.log" 2>&1 || { cat "$build/configure.log" >&2; exit 1; }
cmake --build "$build" --parallel "$jobs" >"$build/build.log" 2>&1 ||
  { grep -E -m 20 'FAILED:|error' "$build/build.log" >&2 || tail -n 40 "$build/build.log" >&2; exit 1; }

version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
[ -n "$version" ] || { say "no package version in $build/CPackConfig.cmake"; exit 1; }
folder=$build/Velorin
zip=$build/Velorin-$version-win64.zip
setup=$build/Velorin-$version-setup.exe

# The folder is laid out afresh from the install rules, so that nothing an earlier build left
# stays in it; files that did not change keep their times, which tells whether the zip and the
# installer need making again.
stage=$build/.Velorin.new
rm -rf "$stage"
cmake --install "$build" --prefix "$stage" >/dev/null
if [ -d "$folder" ] && diff -r -q "$folder" "$stage" >/dev/null 2>&1; then
  rm -rf "$stage"
else
  rm -rf "$folder"
  mv "$stage" "$folder"
fi

# Every DLL a program or plug-in in the folder loads is in the folder or is one of Windows' own
# (as Wine has them, or an API set, api-ms-win-*, which Windows' loader maps onto its own);
# anything else would fail on a bare Windows.
wine_dlls=/usr/lib/x86_64-linux-gnu/wine/x86_64-windows
missing=()
while IFS= read -r -d '' pe; do
  while read -r dll; do
    lower=${dll,,}
    [[ $lower == api-ms-win-* ]] || [ -e "$folder/$dll" ] || [ -e "$wine_dlls/$lower" ] || missing+=("$(basename "$pe") needs $dll")
  done < <(x86_64-w64-mingw32-objdump -p "$pe" | sed -n 's/^[[:space:]]*DLL Name: //p')
done < <(find "$folder" -type f \( -name '*.exe' -o -name '*.dll' \) -print0)
if [ ${#missing[@]} -gt 0 ]; then
  say "the folder lacks DLLs: ${missing[*]}"
  exit 1
fi

newer_than() { [ -e "$1" ] && [ -z "$(find "$folder" -newer "$1" -print -quit)" ]; }
if ! newer_than "$zip"; then
  say "packing $(basename "$zip")"
  rm -f "$zip"
  (cd "$build" && zip -q -r -X "$zip" Velorin)
fi
# The installer is made again also when its script changed (CPack's settings, Velorin's additions).
installer_script=("$build/CPackConfig.cmake" "$here/cmake/NSIS.template.in" "$here/cmake/WindowsInstaller.nsh"
  "$here/cmake/WindowsInstallMode.nsh" "$here/cmake/WindowsMachineFolder.nsh")
if ! newer_than "$setup" || [ -n "$(find "${installer_script[@]}" -newer "$setup" -print -quit)" ]; then
  say "making the installer $(basename "$setup")"
  rm -f "$setup"
  (cd "$build" && cpack -G NSIS >"$build/cpack.log" 2>&1) || { tail -n 40 "$build/cpack.log" >&2; exit 1; }
  [ -f "$setup" ] || { say "cpack made no $setup"; tail -n 20 "$build/cpack.log" >&2; exit 1; }
fi

say "done in $(( SECONDS - started )) s"
echo "$folder"
echo "$zip"
echo "$setup"
