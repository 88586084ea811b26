#!/usr/bin/env bash
# Builds the libFuzzer targets and runs each for a bounded time on its seed
# corpus (fuzz/corpus/<target>). New inputs go to a temporary folder; a crash
# fails the run and leaves its input in build-fuzz/crashes/ to be kept as a
# regression input in the corpus.
# Usage: scripts/fuzz.sh [seconds per target, default 60] [extra cmake arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
CC=clang CXX=clang++ bash scripts/setup.sh build-fuzz -DNATIVE_HELPER_FUZZ=ON -DNATIVE_HELPER_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
mkdir -p build-fuzz/crashes
for corpus in fuzz/corpus/*/; do
  target=$(basename "$corpus")
  work=$(mktemp -d)
  echo "fuzzing ${target} for ${seconds}s"
  "build-fuzz/fuzz/${target}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix=build-fuzz/crashes/"${target}"- "$work" "$corpus" >build-fuzz/"${target}".log 2>&1 || {
    tail -40 build-fuzz/"${target}".log
    echo "FAILED: ${target}"
    exit 1
  }
  rm -rf "$work"
  tail -1 build-fuzz/"${target}".log
done
