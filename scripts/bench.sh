#!/usr/bin/env bash
# Builds an optimised helper with the benchmarks and runs them all: the pipe
# benchmarks against the baseline, the system calls each makes per request,
# the in-process benchmarks and the idle cost. Takes a few minutes; run it on a
# quiet machine (the system call counts do not depend on that).
# Usage: scripts/bench.sh [--quick]
set -euo pipefail
cd "$(dirname "$0")/.."
quick=${1:-}
bash scripts/setup.sh build-bench -DCMAKE_BUILD_TYPE=Release -DNATIVE_HELPER_TESTS=OFF -DNATIVE_HELPER_BENCH=ON >/dev/null
if ! command -v strace >/dev/null; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends strace >/dev/null
fi

echo "## Over pipes: the helper against the baseline, measured in the same run"
build-bench/bench/pipe_bench build-bench/native-helper build-bench/bench/baseline $quick
echo

# System calls of every thread of a program answering `count` pipelined
# "hello" requests that come through a pipe and whose replies go to a pipe,
# divided by `count` (start-up included).
count=100000
requests=$(mktemp)
trap 'rm -f "$requests" "$requests.strace"' EXIT
awk -v n="$count" 'BEGIN { for (i = 0; i < n; i++) print "{\"id\":1,\"type\":\"hello\"}" }' >"$requests"
syscalls_per_request() {
  if ! cat "$requests" | strace -f -c -o "$requests.strace" "$1" | cat >/dev/null; then
    echo "n/a"
    return
  fi
  awk -v n="$count" '$NF == "total" { printf "%.3f", $4 / n }' "$requests.strace"
}
echo "## System calls per pipelined request (strace -c -f, $count hellos)"
echo "| program | calls per request |"
echo "|---|---|"
echo "| helper | $(syscalls_per_request build-bench/native-helper) |"
echo "| baseline | $(syscalls_per_request build-bench/bench/baseline) |"
echo

echo "## In process"
build-bench/bench/inprocess_bench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true 2>/dev/null |
  grep -E 'Benchmark|-----|_median'
echo
echo "## Idle"
if [ "$quick" = "--quick" ]; then seconds=10; else seconds=60; fi
build-bench/bench/idle_bench build-bench/native-helper "$seconds"
