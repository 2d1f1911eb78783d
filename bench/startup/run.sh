#!/usr/bin/env bash
# Start-up of korvi-desktop against a bare WebKitGTK window of the same size serving one page from
# a custom scheme, both on the same renderer. Each app start is paired with a bare start, the order
# rotating, and each pair gives its ratios: the app's first painted pixels (first contentful paint)
# and its sign-in screen drawn, each over the bare window's first painted pixels, and the screen's
# last frame (its web font and logo in) over the bare screen's last frame, both marked the same
# way. Prints min/median/max of the per-pair ratios, the load average beside them, and the
# resident memory a few seconds after start (the app with its web processes and its backend).
#   bench/startup/run.sh [build-dir] [pairs]
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=${1:-build}
PAIRS=${2:-8}
MARKS="$PWD/bench/startup/marks.js"
. bench/window.sh
bench_windows "$BUILD"
bench_enter "$@"

# one <exe>: "<first paint ms> <screen ms> <live ms> <rss KiB> <settled ms>" after launch (live:
# the app's renderer mounted; the bare window has none, so its screen stands in).
one() {
  local paint screen settled live rss
  bench_start "$1" "$MARKS"
  paint=$(bench_value "startup-mark first-paint")
  screen=$(bench_value "startup-mark screen")
  settled=$(bench_value "startup-mark settled")
  sleep 2
  live=$(grep -a -o "startup-mark live [0-9.]*" "$WIN_LOG" | head -1 | cut -d' ' -f3 || true)
  rss=$(bench_rss)
  bench_stop
  awk -v p="$paint" -v s="$screen" -v l="${live:-$screen}" -v t="$WIN_T0" -v r="$rss" -v f="$settled" \
    'BEGIN {printf "%.1f %.1f %.1f %d %.1f\n", p - t, s - t, l - t, r, f - t}'
}

echo "load average before: $(load_average)"
paint_ratios=() screen_ratios=() settled_ratios=() live_ratios=() app_rss=() bare_rss=() rss_ratios=()
for i in $(seq 1 "$PAIRS"); do
  if ((i % 2)); then
    read -r bp bs bl br bf < <(one "$BARE"); read -r ap as al ar af < <(one "$APP")
  else
    read -r ap as al ar af < <(one "$APP"); read -r bp bs bl br bf < <(one "$BARE")
  fi
  printf 'pair %d: bare first paint %s ms, last frame %s ms; app first paint %s ms, sign-in drawn %s ms, last frame %s ms, renderer mounted %s ms\n' \
    "$i" "$bp" "$bf" "$ap" "$as" "$af" "$al"
  paint_ratios+=("$(awk -v a="$ap" -v b="$bp" 'BEGIN {print a / b}')")
  screen_ratios+=("$(awk -v a="$as" -v b="$bp" 'BEGIN {print a / b}')")
  settled_ratios+=("$(awk -v a="$af" -v b="$bf" 'BEGIN {print a / b}')")
  live_ratios+=("$(awk -v a="$al" -v b="$bp" 'BEGIN {print a / b}')")
  app_rss+=("$ar"); bare_rss+=("$br")
  rss_ratios+=("$(awk -v a="$ar" -v b="$br" 'BEGIN {print a / b}')")
done
echo "app first painted pixels / bare first painted pixels (min median max of $PAIRS pairs): $(printf '%s\n' "${paint_ratios[@]}" | min_median_max)"
echo "app sign-in screen drawn (fallback font) / bare first painted pixels (min median max): $(printf '%s\n' "${screen_ratios[@]}" | min_median_max)"
echo "app sign-in screen's last frame (web font and logo in) / bare screen's last frame (min median max): $(printf '%s\n' "${settled_ratios[@]}" | min_median_max) (target <= 1.15)"
echo "app renderer mounted (the sign-in screen answers presses itself) / bare first painted pixels (min median max): $(printf '%s\n' "${live_ratios[@]}" | min_median_max)"
echo "resident memory 2 s after start (median KiB): app with backend $(printf '%s\n' "${app_rss[@]}" | min_median_max | cut -d' ' -f2), bare window $(printf '%s\n' "${bare_rss[@]}" | min_median_max | cut -d' ' -f2); app / bare (min median max): $(printf '%s\n' "${rss_ratios[@]}" | min_median_max)"
echo "load average after: $(load_average)"
