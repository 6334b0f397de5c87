#!/usr/bin/env bash
# Installs what is missing, builds Velorin and runs the whole test suite.
#   scripts/run-tests.sh                    normal build in build/
#   scripts/run-tests.sh --sanitize         AddressSanitizer, UBSan and _GLIBCXX_ASSERTIONS, in build-sanitize/
#   scripts/run-tests.sh --tsan             ThreadSanitizer, in build-tsan/: only the tests that run
#                                           threads of their own (labels linelog, logtool, devsim)
#   ... --build-dir DIR                     build in DIR instead
set -euo pipefail
cd "$(dirname "$0")/.."

sanitize=OFF
tsan=OFF
build_dir=
while [ $# -gt 0 ]; do
  case "$1" in
    --sanitize) sanitize=ON ;;
    --tsan) tsan=ON ;;
    --build-dir) build_dir=${2:?--build-dir needs a folder}; shift ;;
    *) echo "usage: $0 [--sanitize | --tsan] [--build-dir DIR]" >&2; exit 2 ;;
  esac
  shift
done
if [ "$sanitize" = ON ] && [ "$tsan" = ON ]; then
  echo "$0: --sanitize and --tsan are two builds: run them one after the other" >&2
  exit 2
fi
if [ -z "$build_dir" ]; then
  build_dir=build
  [ "$sanitize" = ON ] && build_dir=build-sanitize
  [ "$tsan" = ON ] && build_dir=build-tsan
fi

scripts/setup.sh
# Said either way, so that a folder once built with the sanitizers does not keep them.
cmake -S . -B "$build_dir" -DVELORIN_SANITIZE="$sanitize" -DVELORIN_THREAD_SANITIZE="$tsan" >/dev/null
if [ "$tsan" = ON ]; then
  # The tests that run threads: the log reader's, velorin-log's and the simulator's. Only they,
  # and what they start, are built.
  tsan_labels='linelog|logtool|devsim'
  mapfile -t tsan_tests < <(ctest --test-dir "$build_dir" -N -L "$tsan_labels" | sed -n 's/^ *Test *#[0-9]*: //p')
  cmake --build "$build_dir" -j "$(nproc)" --target "${tsan_tests[@]}"
else
  cmake --build "$build_dir" -j "$(nproc)"
fi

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
if [ "$tsan" = ON ]; then
  # halt_on_error: a report fails its test at once. die_after_fork=0: a child that QProcess
  # forks off a test with threads is taken for a copy that goes on with threads and ended; it
  # only ever execs the program it starts (which has the sanitizer of its own). Reports inside
  # Qt only, each said why in the file.
  export TSAN_OPTIONS=halt_on_error=1:die_after_fork=0:second_deadlock_stack=1:suppressions=$PWD/tests/tsan.supp:print_suppressions=0
fi
# A test that fails is run once more before the run counts as failed: the live-line tests wait on
# a real pseudo-terminal and a timer, and a machine shared with other builds can stall them past
# their (wide) bounds. A test that needed the second run is named in the output.
if [ "$tsan" = ON ]; then
  # A race the second run happens not to meet is a race all the same: any report fails the run.
  output=$(mktemp)
  trap 'rm -f "$output"' EXIT
  status=0
  ctest --test-dir "$build_dir" -L "$tsan_labels" --output-on-failure -j "$(nproc)" --repeat until-pass:2 \
    2>&1 | tee "$output" || status=$?
  if grep -q 'WARNING: ThreadSanitizer' "$output"; then
    echo "$0: ThreadSanitizer reported (above)" >&2
    exit 1
  fi
  exit "$status"
fi
ctest --test-dir "$build_dir" --output-on-failure -j "$(nproc)" --repeat until-pass:2
