#!/usr/bin/env bash
# Typing in korvi-desktop's real window against a plain text area in a bare WebKitGTK window of
# the same size. Keys are sent through XTest, as a keyboard sends them; per key the page times the
# key to the end of the frame that shows it, and the web process's CPU time per key is read from
# /proc. App and bare runs alternate in pairs, the order rotating; prints each pair and the
# min/median/max of the per-pair ratios with the load average.
#   bench/window-typing/run.sh [build-dir] [pairs]
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=${1:-build}
PAIRS=${2:-4}
KEYS_JS=${KEYS_JS:-$PWD/bench/window-typing/keys.js}
TEXT='Could you look at the plan again and tell me which steps we can do this week, please?'
. bench/window.sh
bench_windows "$BUILD"
command -v xdotool >/dev/null || { echo "xdotool is needed (scripts/setup.sh installs it)" >&2; exit 1; }
bench_enter "$@"
# Both windows draw the way the app does (it turns the DMA-BUF renderer off for itself).
export WEBKIT_DISABLE_DMABUF_RENDERER=1

# The browser the app opens for sign-in: creates the account on the page it was given.
stub=$(mktemp -d)
trap 'rm -rf "$stub"' EXIT
cat >"$stub/xdg-open" <<STUB
#!$(command -v node)
const url = process.argv[2];
(async () => {
  await fetch(url);
  const ticket = new URL(url).searchParams.get('ticket');
  const body = new URLSearchParams({ ticket, email: 'ada@example.com', password: 'correct horse battery', name: 'Ada', action: 'create' });
  await fetch(new URL('/signin', url), { method: 'POST', body, redirect: 'manual' });
})();
STUB
chmod +x "$stub/xdg-open"
export PATH="$stub:$PATH"

# CPU ticks (user + system) of the window's web processes (descendants of the window's process).
web_ticks() {
  local pids=("$WIN_PID") total=0 p c
  while ((${#pids[@]})); do
    p=${pids[0]}
    pids=("${pids[@]:1}")
    if [[ $(cat "/proc/$p/comm" 2>/dev/null) == WebKitWebProces* ]]; then
      total=$((total + $(awk '{print $14 + $15}' "/proc/$p/stat" 2>/dev/null || echo 0)))
    fi
    for c in $(pgrep -P "$p" || true); do pids+=("$c"); done
  done
  echo "$total"
}

# one <exe>: "<median ms key to frame> <web process CPU ms per key>"
one() {
  local ms before after win
  bench_start "$1" "$KEYS_JS"
  bench_value "typing-ready" 90 >/dev/null || { bench_stop; return 1; }
  win=$(timeout 20 xdotool search --sync --onlyvisible --pid "$WIN_PID" | head -1)
  timeout 10 xdotool windowfocus "$win" mousemove --window "$win" 600 300
  before=$(web_ticks)
  xdotool type --delay 60 "$TEXT"
  ms=$(bench_value "typing-bench" 30)
  after=$(web_ticks)
  bench_stop
  awk -v m="$ms" -v b="$before" -v a="$after" -v n="${#TEXT}" -v hz="$(getconf CLK_TCK)" \
    'BEGIN {printf "%s %.2f\n", m, (a - b) * 1000 / hz / n}'
}

echo "load average before: $(load_average)"
ratios=() cpu_ratios=()
for i in $(seq 1 "$PAIRS"); do
  if ((i % 2)); then
    read -r bm bc < <(one "$BARE"); read -r am ac < <(one "$APP")
  else
    read -r am ac < <(one "$APP"); read -r bm bc < <(one "$BARE")
  fi
  echo "pair $i: key to frame, composer $am ms, bare text area $bm ms; web process CPU per key $ac / $bc ms"
  ratios+=("$(awk -v a="$am" -v b="$bm" 'BEGIN {print a / b}')")
  cpu_ratios+=("$(awk -v a="$ac" -v b="$bc" 'BEGIN {print (b > 0 ? a / b : 0)}')")
done
echo "key to frame, composer / bare text area (min median max of $PAIRS pairs): $(printf '%s\n' "${ratios[@]}" | min_median_max) (target <= 1.2)"
echo "web process CPU per key, app / bare (min median max): $(printf '%s\n' "${cpu_ratios[@]}" | min_median_max)"
echo "load average after: $(load_average)"
