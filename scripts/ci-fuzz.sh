#!/usr/bin/env bash
# The CI's fuzz run: the serial-link library's parsers under libFuzzer for a bounded time.
#   scripts/ci-fuzz.sh [SECONDS] [BUILD_DIR]     default 20 s, build in build-fuzz/
# Fails when an input crashes a parser (fuzz/run-fuzz.sh leaves it as crash-* in the build).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
export VELORIN_FUZZ_BUILD=${2:-$PWD/build-fuzz}

scripts/setup.sh
# libFuzzer's runtime is only recommended by clang, and setup.sh installs without
# recommendations.
if ! dpkg-query -W -f='${Status}' libclang-rt-dev 2>/dev/null | grep -q "install ok installed"; then
  as_root=()
  [ "$(id -u)" -eq 0 ] || as_root=(sudo)
  echo "ci-fuzz: installing libclang-rt-dev (libFuzzer)"
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends \
    libclang-rt-dev >/dev/null
fi
fuzz/run-fuzz.sh "$seconds"
