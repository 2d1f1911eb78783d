# Shared by the window benchmarks (sourced). Each run gets a network namespace of its own where the
# system allows one (so a backend already on port 8000 neither answers nor blocks), a virtual
# display and a session bus; windows start in a private home and are ended by process id.

# bench_windows <build-dir>: sets APP (korvi-desktop in the build's application directory) and
# BARE (the baseline window), or stops when they are not built.
bench_windows() {
  APP="$PWD/$1/Korvi Control.app/Contents/MacOS/korvi-desktop"
  BARE="$PWD/$1/bench/korvi_bench_bare_window"
  [ -x "$APP" ] && [ -x "$BARE" ] || { echo "build first: scripts/build.sh" >&2; exit 1; }
}

# Re-runs the calling script inside its namespace, display and bus; returns inside them.
bench_enter() {
  if [ -n "${KORVI_BENCH_INNER:-}" ]; then
    [ -n "${KORVI_BENCH_NETNS:-}" ] && ip link set lo up
    return 0
  fi
  export KORVI_BENCH_INNER=1
  # The accessibility bus is not there under a virtual display; waiting for it would dominate.
  export NO_AT_BRIDGE=1 GTK_A11Y=none
  local run=(dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24" "$0" "$@")
  if unshare -rn true 2>/dev/null; then
    export KORVI_BENCH_NETNS=1
    exec unshare -rn "${run[@]}"
  fi
  echo "(no network namespace here: the host's port 8000 must be free)" >&2
  exec "${run[@]}"
}

load_average() { cut -d' ' -f1-3 /proc/loadavg; }

# bench_start <exe> <script>: starts a window in a fresh home; sets WIN_PID, WIN_DIR, WIN_LOG and
# WIN_T0 (wall-clock ms at launch).
bench_start() {
  WIN_DIR=$(mktemp -d)
  WIN_LOG="$WIN_DIR/log"
  WIN_T0=$(($(date +%s%N) / 1000000))
  HOME="$WIN_DIR" XDG_DATA_HOME="$WIN_DIR/data" XDG_CONFIG_HOME="$WIN_DIR/cfg" XDG_CACHE_HOME="$WIN_DIR/cache" \
    KORVI_WEBVIEW_CONSOLE=1 KORVI_BENCH_SCRIPT="$2" "$1" >"$WIN_LOG" 2>&1 &
  WIN_PID=$!
}

# bench_value <name> [seconds]: the number after "<name> " on the window's output, once printed.
bench_value() {
  local i line
  for i in $(seq 1 $((${2:-60} * 50))); do
    line=$(grep -a -o "$1 [0-9.]*" "$WIN_LOG" 2>/dev/null | head -1 || true)
    [ -n "$line" ] && { echo "${line##* }"; return 0; }
    sleep 0.02
  done
  echo "timed out waiting for '$1'; the window printed:" >&2
  tail -20 "$WIN_LOG" >&2
  return 1
}

# Resident memory of the window's process and all its descendants (web and network processes, the
# backend), in KiB.
bench_rss() {
  local pids=("$WIN_PID") total=0 p c kb
  while ((${#pids[@]})); do
    p=${pids[0]}
    pids=("${pids[@]:1}")
    kb=$(awk '/^VmRSS/ {print $2}' "/proc/$p/status" 2>/dev/null || true)
    total=$((total + ${kb:-0}))
    for c in $(pgrep -P "$p" || true); do pids+=("$c"); done
  done
  echo "$total"
}

# Ends the window by its id (the app takes its backend along); a backend left behind is ended by
# the id it was started with.
bench_stop() {
  local backend i
  backend=$(grep -a -o 'spawned backend, bootloader pid = [0-9]*' "$WIN_LOG" | grep -o '[0-9]*$' || true)
  kill -TERM "$WIN_PID" 2>/dev/null || true
  for i in $(seq 1 250); do kill -0 "$WIN_PID" 2>/dev/null || break; sleep 0.02; done
  kill -KILL "$WIN_PID" 2>/dev/null || true
  wait "$WIN_PID" 2>/dev/null || true
  if [ -n "$backend" ] && grep -qa korvi-api "/proc/$backend/cmdline" 2>/dev/null; then kill -KILL "$backend"; fi
  rm -rf "$WIN_DIR"
}

# Reads numbers on standard input; prints "min median max".
min_median_max() { sort -g | awk '{a[NR]=$1} END {printf "%.2f %.2f %.2f", a[1], a[int((NR+1)/2)], a[NR]}'; }
