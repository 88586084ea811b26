#!/usr/bin/env bash
# Compile check of the macOS backend, run off macOS (CI runs it on Linux).
#
# clang parses every source of src/platform/macos (and the macOS-only source
# of the end-to-end tests) as Objective-C++ with ARC and
# blocks, for arm64 macOS 12.0, and stops after semantic analysis
# (-fsyntax-only): nothing is generated or linked. The Apple interfaces come
# from tools/macos-check/include, declarations we wrote from Apple's public
# documentation; the C++ standard library and the C library come from Debian's
# arm64 cross packages, a stand-in for the SDK's. Every warning is an error.
#
# This cannot prove that Apple's SDK agrees with our declarations; it catches
# every other mistake: syntax, types, selectors that we never declared,
# ownership rules of ARC (bridged casts, explicit retain or release), calls of
# interfaces newer than macOS 12.0 outside an availability check, and the C++
# around them. The canaries in tools/macos-check/canaries each hold one such
# mistake, and must each fail, so that a check that lost its teeth fails too.
#
# The flags, and why:
#   -target arm64-apple-macos12.0  the product's platform: Darwin's Objective-C
#                                  runtime (ARC needs it), blocks, BOOL as bool,
#                                  availability checked against 12.0
#   -x objective-c++ -fobjc-arc -fblocks -std=c++20
#   -nostdinc -nostdinc++          no header of the host's, nor any SDK's
#   -isystem ...                   our declarations, then the arm64 libstdc++,
#                                  clang's own headers and the arm64 C library
#   -D_GNU_SOURCE                  what g++ predefines on Linux and glibc's
#                                  headers expect for the whole C library
#   -U__nonnull                    Darwin predefines __nonnull as a nullability
#                                  keyword; glibc uses the name for a macro
#   -Wunguarded-availability       every interface newer than the deployment
#                                  target needs @available
set -euo pipefail
cd "$(dirname "$0")/.."

clang=$(command -v clang++-14 || command -v clang++)
cross=/usr/aarch64-linux-gnu/include
if [ ! -d "$cross/c++/12" ]; then
  echo "check-macos: the arm64 cross headers are missing (libc6-dev-arm64-cross, libstdc++-12-dev-arm64-cross; scripts/setup.sh installs them)"
  exit 1
fi

flags=(
  -target arm64-apple-macos12.0 -x objective-c++ -std=c++20 -fobjc-arc -fblocks -fsyntax-only
  -nostdinc -nostdinc++
  -isystem tools/macos-check/include
  -isystem "$cross/c++/12" -isystem "$cross/c++/12/aarch64-linux-gnu"
  -isystem "$("$clang" -print-resource-dir)/include"
  -isystem "$cross"
  -D_GNU_SOURCE -U__nonnull
  -I src -I tests
  -Wall -Wextra -Werror -Wunguarded-availability
)

failed=0
checked=0
# The backend, and the part of the macOS end-to-end tests that asks the
# machine itself.
for source in src/platform/macos/*.mm tests/platform_e2e/*_macos.cpp; do
  if "$clang" "${flags[@]}" "$source"; then
    checked=$((checked + 1))
  else
    echo "check-macos: $source does not compile"
    failed=$((failed + 1))
  fi
done

# Every source is built on macOS, and the backend's headers (which hold
# Objective-C) are included by the backend alone.
for source in src/platform/macos/*.mm; do
  if ! grep -qx "  $(basename "$source")" src/platform/macos/CMakeLists.txt; then
    echo "check-macos: $source is not in src/platform/macos/CMakeLists.txt"
    failed=$((failed + 1))
  fi
done
if grep -rln '"platform/macos/' src tests --include='*.h' --include='*.cpp' | grep -v '^src/platform/macos/'; then
  echo "check-macos: the files above include the macOS backend's headers"
  failed=$((failed + 1))
fi

for canary in tools/macos-check/canaries/*.mm; do
  if "$clang" "${flags[@]}" "$canary" 2>/dev/null; then
    echo "check-macos: the canary $canary compiled, but it holds a mistake the check must catch"
    failed=$((failed + 1))
  fi
done

echo "check-macos: $checked sources compiled, $failed failures"
[ "$failed" -eq 0 ]
