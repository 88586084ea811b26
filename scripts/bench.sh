#!/usr/bin/env bash
# Builds an optimised helper with the benchmarks and runs them all: the pipe
# benchmarks against the three baselines, the system calls and heap
# allocations each makes per request, the resident set under hostile input,
# the in-process benchmarks and the idle cost. Takes a few minutes; run it on
# a quiet machine (the counts of system calls and allocations do not depend on
# that). Prints the load average it ran under, before and after.
# Usage: [BASELINE_HELPER=<another native-helper>] scripts/bench.sh [--quick]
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

echo "Load average before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) CPUs"
echo
echo "## Over pipes: the helper against the baselines, measured in the same run"
build-bench/bench/pipe_bench build-bench/native-helper build-bench/bench/baseline build-bench/bench/batched_echo \
  build-bench/bench/json_echo $quick
echo "Load average after the pipe benchmarks: $(cut -d' ' -f1-3 /proc/loadavg)"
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
# Heap allocations (malloc and its relatives, counted by a preloaded library)
# of a program answering `count` pipelined "hello" requests, less those of the
# same program given no request, divided by `count`.
allocations() {
  local out
  out=$(mktemp)
  cat "$1" | LD_PRELOAD=$PWD/build-bench/bench/liballoc_count.so ALLOC_COUNT_FILE=$out "$2" >/dev/null
  cat "$out"
  rm -f "$out"
}
allocations_per_request() {
  local with without
  with=$(allocations "$requests" "$1")
  without=$(allocations /dev/null "$1")
  awk -v a="$with" -v b="$without" -v n="$count" 'BEGIN { printf "%.3f", (a - b) / n }'
}
echo "## System calls and heap allocations per pipelined request ($count hellos)"
echo "| program | system calls (strace -c -f) | allocations |"
echo "|---|---|---|"
for program in native-helper bench/baseline bench/batched_echo bench/json_echo; do
  echo "| ${program#bench/} | $(syscalls_per_request build-bench/$program) |" \
    "$(allocations_per_request build-bench/$program) |"
done
echo

echo "## Peak resident set under hostile input (VmHWM)"
build-bench/bench/memory_bench build-bench/native-helper
echo
echo "## Peak resident set answering requests that name long paths and URLs (VmHWM)"
build-bench/bench/request_text_bench build-bench/native-helper
echo

echo "## Peak resident set for what one request leaves behind (VmHWM)"
build-bench/bench/budget_bench build-bench/native-helper
echo

echo "## In process"
build-bench/bench/inprocess_bench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true 2>/dev/null |
  grep -E 'Benchmark|-----|_median'
echo
echo "## Calendar events on generated worlds (bench/calendar_bench.cpp)"
# With BASELINE_HELPER naming another helper (the landed one, built from its
# commit), both are measured side by side.
build-bench/bench/calendar_bench examples/world ${BASELINE_HELPER:-} build-bench/native-helper
echo
echo "## Reminders over large notes (bench/reminders_bench.cpp)"
build-bench/bench/reminders_bench ${BASELINE_HELPER:-} build-bench/native-helper
echo
echo "## Idle"
if [ "$quick" = "--quick" ]; then seconds=10; else seconds=60; fi
build-bench/bench/idle_bench build-bench/native-helper "$seconds"
echo
echo "Load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
