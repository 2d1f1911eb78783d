#!/usr/bin/env bash
# Configures and builds everything (shell, backend, web UI embedded in the shell) into build/.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
# A Release build unless BUILD_TYPE says otherwise; a tree configured earlier keeps its type.
type=()
if [ -n "${BUILD_TYPE:-}" ] || [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then type=(-DCMAKE_BUILD_TYPE="${BUILD_TYPE:-Release}"); fi
cmake -S . -B "$BUILD_DIR" -G Ninja "${type[@]}" >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)"
