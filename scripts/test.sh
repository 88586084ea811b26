#!/usr/bin/env bash
# Builds everything and runs all the tests.
# Usage: scripts/test.sh [build-dir] [extra cmake arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
scripts/setup.sh "$@"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"

# The Node.js client, against the helper just built.
case $build in /*) binary=$build/native-helper ;; *) binary=$PWD/$build/native-helper ;; esac
cd clients/node
npm ci --no-audit --no-fund --loglevel=error
NATIVE_HELPER_BINARY=$binary npm test
