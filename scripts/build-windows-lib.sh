#!/usr/bin/env bash
# Cross-builds the serial-link library for Windows, ELEXS.dll, with Debian's MinGW-w64, and checks
# what it exports and needs.
#   scripts/build-windows-lib.sh [BUILD_DIR]     default build-windows-lib (a relative folder is
#                                                the project's); the library in BUILD_DIR/bin
# Only the library, the Windows-side test programs (tests/windows/cross, when there) and the
# bench's Win32 yardstick (bench/windows) are built: nothing here needs Qt for Windows.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build-windows-lib}

source scripts/debian-packages.sh
install_missing build-windows-lib g++-mingw-w64-x86-64-posix

cmake -S . -B "$build_dir" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DVELORIN_WINDOWS_LIBRARY=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build_dir" -j "$(nproc)"

dll=$build_dir/bin/ELEXS.dll
objdump=x86_64-w64-mingw32-objdump
# Exactly the six routines, undecorated, and nothing beyond Windows' own DLLs: the program
# loads the library by name from its own folder, with nothing installed beside it.
exports=$("$objdump" -p "$dll" | awk '/\[Ordinal\/Name Pointer\] Table/ {on = 1; next} on && /^\t\[/ {print $NF} on && /^$/ {on = 0}' | sort | tr '\n' ' ')
expected="CLOSECOM DELAY OPENCOM READBYTE SENDBYTE TIMEINIT "
if [ "$exports" != "$expected" ]; then
  echo "build-windows-lib: $dll exports \"$exports\", not \"$expected\"" >&2
  exit 1
fi
needed=$("$objdump" -p "$dll" | awk '/DLL Name:/ {print $3}' | sort -u | tr '\n' ' ')
for name in $needed; do
  case "${name,,}" in
    kernel32.dll|advapi32.dll|msvcrt.dll|winmm.dll|ntdll.dll|api-ms-win-*) ;;
    *) echo "build-windows-lib: $dll needs $name, which Windows does not have" >&2; exit 1 ;;
  esac
done
echo "build-windows-lib: $dll exports $exports(needs ${needed% })"
