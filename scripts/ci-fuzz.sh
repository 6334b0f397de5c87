#!/usr/bin/env bash
# The CI's fuzz run: the serial-link library's parsers and the line log's reader under
# libFuzzer, one after the other within one bounded time.
#   scripts/ci-fuzz.sh [SECONDS] [BUILD_DIR]     default 20 s, build in build-fuzz/
# Fails when an input crashes a parser (fuzz/run-fuzz.sh leaves it as crash-* in the build).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
export VELORIN_FUZZ_BUILD=${2:-$PWD/build-fuzz}

scripts/setup.sh
fuzz/run-fuzz.sh "$seconds"
