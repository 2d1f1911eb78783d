#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ in the checked tree (scripts/checked-build.sh) and runs each
# from its seed corpus for a bounded time, printing its executions and crashes. Exits non-zero when
# any target crashed; the input that did it is kept under build-sanitize/fuzz-runs/<target>/.
#   scripts/fuzz.sh [seconds per target=20] [target...]
#   FUZZ_RUNS=1000000 scripts/fuzz.sh 0 ...   # a number of executions instead of a time
#   FUZZ_JOBS=1 scripts/fuzz.sh                # one target at a time (default: one a core)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
shift || true
BUILD_DIR=${CHECKED_BUILD_DIR:-build-sanitize}
scripts/checked-build.sh korvi_fuzz_all

targets=("$@")
if ((${#targets[@]} == 0)); then
  for d in fuzz/*/corpus; do targets+=("$(basename "$(dirname "$d")")"); done
fi
# A fixed seed keeps the short pass repeatable: a run that passed here passes in CI. FUZZ_SEED=0
# draws a new one each time.
seed=${FUZZ_SEED:-1}
limit=(-max_total_time="$seconds")
[ -n "${FUZZ_RUNS:-}" ] && limit=(-runs="$FUZZ_RUNS")

# Inputs nested deeper than any stack holds, written into a target's work corpus: too big to keep
# among the committed seeds, and out of reach of mutation from small ones.
deep_seeds() {
  local dir=$1 depth=150000
  case "$2" in
    command_call)
      { printf '\005{"id":1,"cmd":"nope","args":{"a":'; head -c $depth /dev/zero | tr '\0' '['
        head -c $depth /dev/zero | tr '\0' ']'; printf '}}'; } >"$dir/deep_args"
      { printf '\005{"id":'; head -c $depth /dev/zero | tr '\0' '['; head -c $depth /dev/zero | tr '\0' ']'
        printf ',"cmd":"nope","args":{}}'; } >"$dir/deep_id" ;;
    json_body)
      { printf '{"text":"'; head -c $depth /dev/zero | tr '\0' '['; printf '","a":'; head -c $depth /dev/zero | tr '\0' '{'
        printf '}'; } >"$dir/deep" ;;
  esac
}

# One target's run into its work directory; its exit status goes to <work>/rc.
run_target() {
  local t=$1 work="$BUILD_DIR/fuzz-runs/$1" max_len=8192 rc
  rm -rf "$work"
  mkdir -p "$work/corpus"
  deep_seeds "$work/corpus" "$t"
  # Targets that read nested text take inputs long enough to nest past any stack.
  case "$t" in command_call | json_body | form_fields) max_len=1048576 ;; esac
  # New inputs go to the work copy; the committed seeds are only read.
  set +e
  "$BUILD_DIR/fuzz/fuzz_$t" "${limit[@]}" -seed="$seed" -max_len="$max_len" -timeout=25 -rss_limit_mb=4096 -print_final_stats=1 \
    -artifact_prefix="$work/" "$work/corpus" "fuzz/$t/corpus" >"$work/log" 2>&1
  rc=$?
  set -e
  echo "$rc" >"$work/rc"
}

# A fuzzer keeps one core busy and nothing else, so the targets run one a core at a time: each
# still gets its whole time on a core of its own, and the pass takes a share of the wall time.
jobs=${FUZZ_JOBS:-$(nproc)}
running=0
for t in "${targets[@]}"; do
  if ((running >= jobs)); then
    wait -n || true
    running=$((running - 1))
  fi
  run_target "$t" &
  running=$((running + 1))
done
wait

failed=0
printf '%-16s %12s %8s\n' target executions crashes
for t in "${targets[@]}"; do
  work="$BUILD_DIR/fuzz-runs/$t"
  rc=$(cat "$work/rc" 2>/dev/null || echo 1)
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log" | tail -1)
  crashes=$(find "$work" -maxdepth 1 \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | wc -l)
  if [ "$rc" -ne 0 ] && [ "$crashes" -eq 0 ]; then crashes=1; fi
  printf '%-16s %12s %8s\n' "$t" "${runs:-?}" "$crashes"
  if [ "$crashes" -ne 0 ]; then
    failed=1
    grep -E "ERROR|fuzz check failed|SUMMARY|^    #[0-9]" "$work/log" | head -30 >&2
  fi
done
exit "$failed"
