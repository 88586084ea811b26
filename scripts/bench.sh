#!/usr/bin/env bash
# Builds an optimised helper with the benchmarks and runs them all: the pipe
# benchmarks against the baseline, the in-process benchmarks and the idle
# cost. Takes a few minutes; run it on a quiet machine.
# Usage: scripts/bench.sh [--quick]
set -euo pipefail
cd "$(dirname "$0")/.."
quick=${1:-}
bash scripts/setup.sh build-bench -DCMAKE_BUILD_TYPE=Release -DNATIVE_HELPER_TESTS=OFF -DNATIVE_HELPER_BENCH=ON >/dev/null
echo "## Over pipes: the helper against the baseline, measured in the same run"
build-bench/bench/pipe_bench build-bench/native-helper build-bench/bench/baseline $quick
echo
echo "## In process"
build-bench/bench/inprocess_bench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true 2>/dev/null |
  grep -E 'Benchmark|-----|_median'
echo
echo "## Idle"
if [ "$quick" = "--quick" ]; then seconds=10; else seconds=60; fi
build-bench/bench/idle_bench build-bench/native-helper "$seconds"
