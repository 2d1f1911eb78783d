#!/usr/bin/env bash
# The long fuzzing run, by hand: every target of fuzz/ for a million executions (or RUNS), from a
# new random seed each time, so each meets far more inputs than the short pass in CI. Crashing
# inputs stay under build-sanitize/fuzz-runs/<target>/; each becomes a case in that input's table test.
#   bench/fuzz/run.sh [target...]
set -euo pipefail
cd "$(dirname "$0")/../.."
FUZZ_SEED=${FUZZ_SEED:-0} FUZZ_RUNS=${RUNS:-1000000} exec scripts/fuzz.sh 0 "$@"
