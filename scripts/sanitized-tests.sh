#!/usr/bin/env bash
# The shell's unit tests and the stand-in backend's tests again, built with the address and
# undefined-behaviour sanitizers (gcc, a build directory of their own). Leaks are not checked:
# GLib keeps its type data for the life of the process.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${SANITIZE_BUILD_DIR:-build-sanitize}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKORVI_SANITIZE=ON >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)" --target korvi_api_tests korvi_shell_unit
export ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
"$BUILD_DIR/tests/korvi_shell_unit" --gtest_brief=1
"$BUILD_DIR/backend/korvi_api_tests" --gtest_brief=1
