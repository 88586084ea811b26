#!/usr/bin/env bash
# Builds the helper and runs it on a fresh copy of the demo world: type one
# JSON request a line, read the replies; end input (Ctrl-D) to stop it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh build >/dev/null
world=$(mktemp -d)
trap 'rm -rf "$world"' EXIT
cp -a examples/world/. "$world/"
echo "native-helper on a copy of the demo world at $world; try {\"id\":1,\"type\":\"hello\"}" >&2
NATIVE_HELPER_WORLD="$world" build/native-helper
