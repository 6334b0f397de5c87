#!/usr/bin/env bash
# Fuzzes the serial-link library's parsers for a bounded time.
#   fuzz/run-fuzz.sh [SECONDS]     default 20; the build goes to build-fuzz/ beside fuzz/
# Builds the target with clang in its own folder (VELORIN_FUZZ_BUILD overrides it), replays the
# committed corpus and fuzzes from a scratch copy of it, so the committed one stays small.
# Exits non-zero when an input crashes a parser; that input is left as crash-* in the build
# folder: copy it to fuzz/regressions/ so the unit tests and the replay keep checking it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${VELORIN_FUZZ_BUILD:-$here/../build-fuzz}
seconds=${1:-20}
case "$seconds" in
  ''|*[!0-9]*) echo "usage: $0 [SECONDS]" >&2; exit 2 ;;
esac

cmake -S "$here" -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp "$here"/corpus/* "$scratch"/

inputs=("$scratch" "$here/corpus")
[ -d "$here/regressions" ] && inputs+=("$here/regressions")

"$build/elexs_parsers_fuzz" -max_total_time="$seconds" -max_len=512 -timeout=5 \
  -artifact_prefix="$build/" -print_final_stats=1 "${inputs[@]}"
