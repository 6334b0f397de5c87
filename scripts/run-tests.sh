#!/usr/bin/env bash
# Installs what is missing, builds Velorin and runs the whole test suite.
#   scripts/run-tests.sh                    normal build in build/
#   scripts/run-tests.sh --sanitize         AddressSanitizer, UBSan and _GLIBCXX_ASSERTIONS, in build-sanitize/
#   ... --build-dir DIR                     build in DIR instead
set -euo pipefail
cd "$(dirname "$0")/.."

sanitize=OFF
build_dir=
while [ $# -gt 0 ]; do
  case "$1" in
    --sanitize) sanitize=ON ;;
    --build-dir) build_dir=${2:?--build-dir needs a folder}; shift ;;
    *) echo "usage: $0 [--sanitize] [--build-dir DIR]" >&2; exit 2 ;;
  esac
  shift
done
if [ -z "$build_dir" ]; then
  build_dir=build
  [ "$sanitize" = ON ] && build_dir=build-sanitize
fi

scripts/setup.sh
# Said either way, so that a folder once built with the sanitizers does not keep them.
cmake -S . -B "$build_dir" -DVELORIN_SANITIZE="$sanitize" >/dev/null
cmake --build "$build_dir" -j "$(nproc)"

# The window's tests run on the offscreen platform; nothing needs a display.
export QT_QPA_PLATFORM=offscreen
if [ "$sanitize" = ON ]; then
  # intercept_tls_get_addr=0: GCC 12's runtime takes some dynamic TLS blocks of glibc 2.36 for an
  # old layout, and LeakSanitizer's tracer then crashes at exit in every program that loads
  # libraries at run time (Qt's plugins, our serial-link library).
  # fast_unwind_on_malloc=0: Qt is built without frame pointers, so the fast unwinder stops at
  # the first Qt frame and a leak inside Qt shows no function a suppression could name.
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0:fast_unwind_on_malloc=0
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  # Leaks inside third-party libraries only; see the file.
  export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0
fi
# A test that fails is run once more before the run counts as failed: the live-line tests wait on
# a real pseudo-terminal and a timer, and a machine shared with other builds can stall them past
# their (wide) bounds. A test that needed the second run is named in the output.
ctest --test-dir "$build_dir" --output-on-failure -j "$(nproc)" --repeat until-pass:2
