#!/usr/bin/env bash
# Runs one step of CI and says how long it took:  scripts/ci-step.sh NAME COMMAND [ARG...]
# Exits with the command's status.
set -uo pipefail
name=$1
shift
echo "== CI step: $name"
started=$(date +%s)
"$@"
status=$?
echo "== CI step: $name: $(( $(date +%s) - started )) s, $([ $status -eq 0 ] && echo passed || echo "FAILED ($status)")"
exit $status
