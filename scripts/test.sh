#!/usr/bin/env bash
# Sets up, builds and runs every test: web type-check and lint, a short fuzzing pass, then all
# C++ tests (unit and the real window under a virtual display) and the web's tests through ctest.
# Each stage's wall time and the load average are printed as it ends ("stage: ...").
set -euo pipefail
cd "$(dirname "$0")/.."

began=$SECONDS
stage() {
  local name=$1 from=$SECONDS
  shift
  "$@"
  echo "stage: $name $((SECONDS - from)) s (total $((SECONDS - began)) s, load $(cut -d' ' -f1-3 /proc/loadavg))" >&2
}

stage setup scripts/setup.sh
stage build scripts/build.sh

stage web-checks bash -c 'cd web && npm run --silent typecheck && npm run --silent lint'

# A short fuzzing pass over every outside input, 20 s a target, in the checked build (clang with
# the address and undefined-behaviour sanitizers, build-sanitize/).
stage fuzz scripts/fuzz.sh 20

# The C++ unit tests and the real-window tests again, against the whole app built in the same
# checked tree.
stage sanitized-tests scripts/sanitized-tests.sh

# The Chromium end-to-end run serves the page the build above just made rather than building it
# again.
export KORVI_E2E_PAGE_DIR="$PWD/build/shell/web-dist"
# No accessibility bus runs under the virtual display; waiting for one only slows every start.
export NO_AT_BRIDGE=1 GTK_A11Y=none
# The window tests need a display and a session bus of their own.
stage tests bash -c 'cd build && dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24" \
  ctest --output-on-failure -j "$(( $(nproc) > 4 ? 4 : $(nproc) ))" --timeout 300'
