#!/usr/bin/env bash
# Page-to-native command round trip in korvi-desktop's window (the app's own bridge, answering
# `take_deep_link`) against a bare WebKitGTK window whose page posts a raw script message that is
# answered at once. App and bare runs alternate in pairs, the order rotating; prints each pair's
# median time per call and min/median/max of the per-pair ratios, with the load average.
#   bench/bridge/run.sh [build-dir] [pairs]
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=${1:-build}
PAIRS=${2:-6}
CALLS="$PWD/bench/bridge/calls.js"
. bench/window.sh
bench_windows "$BUILD"
bench_enter "$@"

one() {
  local ms
  bench_start "$1" "$CALLS"
  ms=$(bench_value "bridge-bench" 120)
  bench_stop
  echo "$ms"
}

echo "load average before: $(load_average)"
ratios=()
for i in $(seq 1 "$PAIRS"); do
  if ((i % 2)); then bare=$(one "$BARE"); app=$(one "$APP"); else app=$(one "$APP"); bare=$(one "$BARE"); fi
  echo "pair $i: app $app ms per call, raw script message $bare ms"
  ratios+=("$(awk -v a="$app" -v b="$bare" 'BEGIN {print a / b}')")
done
echo "app bridge / raw script message (min median max of $PAIRS pairs): $(printf '%s\n' "${ratios[@]}" | min_median_max) (target <= 1.2)"
echo "load average after: $(load_average)"
