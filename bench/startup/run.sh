#!/usr/bin/env bash
# Cold start to a loaded page, and memory once loaded, of korvi-desktop against a bare
# WebKitGTK window serving one page from a custom scheme, measured in the same run. Prints the
# ratios (absolute times on these machines are noise). Runs under its own virtual display.
#   bench/startup/run.sh [build-dir] [runs]
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=${1:-build}
RUNS=${2:-5}
APP="$PWD/$BUILD/Korvi Control.app/Contents/MacOS/korvi-desktop"
BARE="$PWD/$BUILD/bench/korvi_bench_bare_window"
[ -x "$APP" ] && [ -x "$BARE" ] || { echo "build first: scripts/build.sh" >&2; exit 1; }

# The accessibility bus is not there under a virtual display; waiting for it would dominate.
export NO_AT_BRIDGE=1 GTK_A11Y=none
if [ -z "${KORVI_BENCH_INNER:-}" ]; then
  export KORVI_BENCH_INNER=1
  exec dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24" "$0" "$@"
fi

# Resident memory of a process and all its descendants, in KiB, leaving out the backend
# (a separate program the app starts, not part of the shell).
tree_rss() {
  local pids=("$1") all=() p
  while ((${#pids[@]})); do
    p=${pids[0]}; pids=("${pids[@]:1}"); all+=("$p")
    for c in $(pgrep -P "$p" || true); do pids+=("$c"); done
  done
  local total=0 kb comm
  for p in "${all[@]}"; do
    comm=$(cat "/proc/$p/comm" 2>/dev/null || true)
    [ "$comm" = "korvi-api" ] && continue
    kb=$(awk '/^VmRSS/ {print $2}' "/proc/$p/status" 2>/dev/null || echo 0)
    total=$((total + ${kb:-0}))
  done
  echo "$total"
}

# One cold start: milliseconds until the page-loaded line, then RSS a second later.
measure() {
  local exe=$1 tmp log pid t0 t1
  tmp=$(mktemp -d)
  log="$tmp/log"
  t0=$(date +%s%N)
  HOME="$tmp" XDG_DATA_HOME="$tmp/data" XDG_CONFIG_HOME="$tmp/cfg" XDG_CACHE_HOME="$tmp/cache" \
    KORVI_WEBVIEW_CONSOLE=1 "$exe" >"$log" 2>&1 &
  pid=$!
  for _ in $(seq 1 600); do
    grep -q "page loaded" "$log" && break
    sleep 0.01
  done
  t1=$(date +%s%N)
  sleep 1
  local rss
  rss=$(tree_rss "$pid")
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pkill -KILL -f "$tmp" 2>/dev/null || true
  rm -rf "$tmp"
  echo "$(( (t1 - t0) / 1000000 )) $rss"
}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

app_ms=(); app_rss=(); bare_ms=(); bare_rss=()
for i in $(seq 1 "$RUNS"); do
  read -r ms rss < <(measure "$BARE"); bare_ms+=("$ms"); bare_rss+=("$rss")
  read -r ms rss < <(measure "$APP"); app_ms+=("$ms"); app_rss+=("$rss")
done
am=$(printf '%s\n' "${app_ms[@]}" | median); bm=$(printf '%s\n' "${bare_ms[@]}" | median)
ar=$(printf '%s\n' "${app_rss[@]}" | median); br=$(printf '%s\n' "${bare_rss[@]}" | median)
echo "start-up to loaded page (median of $RUNS): korvi-desktop ${am} ms, bare window ${bm} ms, ratio $(awk -v a="$am" -v b="$bm" 'BEGIN{printf "%.2f", a/b}') (target <= 1.5)"
echo "resident memory once loaded (median):     korvi-desktop ${ar} KiB, bare window ${br} KiB, ratio $(awk -v a="$ar" -v b="$br" 'BEGIN{printf "%.2f", a/b}') (target <= 1.3)"
