#!/usr/bin/env bash
# Installs what is missing, builds Velorin and runs the whole test suite.
#   scripts/run-tests.sh              normal build in build/
#   scripts/run-tests.sh --sanitize   the same with AddressSanitizer and UBSan, in build-sanitize/
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=build
cmake_args=()
if [ "${1:-}" = "--sanitize" ]; then
  build_dir=build-sanitize
  cmake_args+=(-DVELORIN_SANITIZE=ON)
fi

scripts/setup.sh
cmake -S . -B "$build_dir" "${cmake_args[@]}" >/dev/null
cmake --build "$build_dir" -j "$(nproc)"

# The window's tests run on the offscreen platform; nothing needs a display.
export QT_QPA_PLATFORM=offscreen
if [ -n "${VELORIN_SANITIZE_RUN:-}" ] || [ "$build_dir" = build-sanitize ]; then
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
fi
ctest --test-dir "$build_dir" --output-on-failure -j "$(nproc)"
