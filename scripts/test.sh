#!/usr/bin/env bash
# Builds everything and runs all the tests.
# Usage: scripts/test.sh [build-dir] [extra cmake arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
scripts/setup.sh "$@"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"

# The Node.js client, against the helper just built. Its tests need node and
# npm: Debian's nodejs (Node 18) where there is no node yet.
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends nodejs npm >/dev/null
fi
case $build in /*) binary=$build/native-helper ;; *) binary=$PWD/$build/native-helper ;; esac
cd clients/node
npm ci --no-audit --no-fund --loglevel=error
NATIVE_HELPER_BINARY=$binary npm test
# Hosts that install the packed client from its tarball (an ES module and a
# CommonJS TypeScript host, a plain .cjs script), run as they are and bundled
# by esbuild, on this node and on Node 18 from npm's "node" package.
(cd consumers && npm ci --no-audit --no-fund --loglevel=error)
NATIVE_HELPER_BINARY=$binary npm run test:consumers
