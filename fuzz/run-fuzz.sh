#!/usr/bin/env bash
# Fuzzes the serial-link library's parsers and the line log's reader for a bounded time.
#   fuzz/run-fuzz.sh [SECONDS]     default 20 in all, shared between the targets, one after the
#                                  other; the build goes to build-fuzz/ beside fuzz/
# Builds the targets with clang in their own folder (VELORIN_FUZZ_BUILD overrides it), replays
# each committed corpus and fuzzes from a scratch copy of it, so the committed one stays small.
# Exits non-zero when an input crashes a target; that input is left as crash-* in the build
# folder: copy it to the target's regressions folder (fuzz/regressions/ for the library's
# parsers, fuzz/linelog-regressions/ for the line log's) so the unit tests and the replay keep
# checking it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${VELORIN_FUZZ_BUILD:-$here/../build-fuzz}
seconds=${1:-20}
case "$seconds" in
  ''|*[!0-9]*) echo "usage: $0 [SECONDS]" >&2; exit 2 ;;
esac

cmake -S "$here" -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# target, corpus, regressions, longest input: a line log needs room for a few exchanges.
targets=(
  "elexs_parsers_fuzz corpus regressions 512"
  "linelog_fuzz linelog-corpus linelog-regressions 8192"
)
share=$(( seconds / ${#targets[@]} ))
[ "$share" -ge 1 ] || share=1
for entry in "${targets[@]}"; do
  read -r target corpus regressions longest <<<"$entry"
  mkdir -p "$scratch/$target"
  cp "$here/$corpus"/* "$scratch/$target"/
  inputs=("$scratch/$target" "$here/$corpus")
  [ -d "$here/$regressions" ] && inputs+=("$here/$regressions")
  echo "== $target, $share s"
  "$build/$target" -max_total_time="$share" -max_len="$longest" -timeout=5 \
    -artifact_prefix="$build/" -print_final_stats=1 "${inputs[@]}"
done
