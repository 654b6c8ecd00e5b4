#!/bin/sh
# Installs what is missing, builds everything into build/ and runs every test.
set -eu
cd "$(dirname "$0")"

./scripts/install-deps.sh

JOBS=$(nproc 2>/dev/null || echo 2)
BUILD_DIR=${BUILD_DIR:-build}

cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD_DIR" -j "$JOBS"
# The benchmarks are not run here, but they must keep building.
cmake --build "$BUILD_DIR" -j "$JOBS" --target bench
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$JOBS" --timeout 300
