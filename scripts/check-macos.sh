#!/usr/bin/env bash
# Checks of the macOS product, run off macOS (CI runs it on Linux) and without
# an Apple SDK. What only a Mac can show, .github/workflows/macos.yml shows
# (docs/macos.md says which is which).
#
# 1. The Apple configuration. CMake configures the helper for macOS with
#    tools/macos-check/darwin-toolchain.cmake and writes the commands that a
#    Mac would run; nothing is built. Checked there:
#    - the link line names no library outside the system (/usr/lib,
#      /System/Library): frameworks by name, the system's own libraries and
#      the helper's static archives only, and no search path or run-time path
#      elsewhere. A Homebrew dylib on it would end the helper before main()
#      on every Mac but the one that built it;
#    - the helper's Info.plist is embedded (-sectcreate __TEXT __info_plist);
#    - the signing command: hardened runtime, the bundle identifier as the
#      signing identifier, exactly the calendar entitlement
#      with com.apple.security.get-task-allow added when signed ad hoc and
#      never with an identity (which gets a secure timestamp);
#    - NATIVE_HELPER_UNIVERSAL links for arm64 and x86_64.
#    The canary tools/macos-check/canaries/homebrew_dylib.cmake links a
#    Homebrew dylib into the same configuration, and the link check must fail.
#
# 2. Every source of the product (each one the Apple configuration compiles,
#    the portable core as much as the Objective-C++ backend) and every test
#    source that the Mac job builds (the unit tests, the fakes, the end-to-end
#    tests of tests/platform_e2e: the same configuration with the tests on
#    lists them) is parsed by clang for arm64 and for x86_64
#    macOS 12.0, stopping after semantic analysis (-fsyntax-only): nothing is
#    generated or linked. The C++ standard library is libc++, the one Apple
#    ships, with its Apple availability annotations on, so that a library
#    feature newer than macOS 12.0 fails here as it does in Xcode. The Apple
#    interfaces come from tools/macos-check/include, declarations we wrote
#    from Apple's public documentation. Every warning is an error.
#
#    This cannot prove that Apple's SDK agrees with our declarations; it
#    catches every other mistake: syntax, types, selectors that we never
#    declared, ownership rules of ARC (bridged casts, explicit retain or
#    release), calls of interfaces newer than macOS 12.0 outside an
#    availability check, C++ library features that macOS 12.0 lacks, calls,
#    flags and headers of the C library that Linux has and Darwin lacks
#    (pipe2, MSG_NOSIGNAL, <sys/epoll.h>: the deny-list of
#    tools/macos-check/libc), and the C++ around them. The canaries in tools/macos-check/canaries each hold one
#    such mistake, and must each fail, so that a check that lost its teeth
#    fails too.
#
#    The flags, and why:
#      -target <arch>-apple-macos12.0  the product's platform: Darwin's
#                                      Objective-C runtime (ARC needs it),
#                                      blocks, libc++'s Apple branches and
#                                      availability, checked against 12.0
#      -x objective-c++ -fobjc-arc -fblocks (the .mm files), -std=c++20
#      -nostdinc -nostdinc++           no header of this machine's, nor any SDK's
#      -isystem ...                    in this order: our declarations (with
#                                      libc++'s site configuration as Apple
#                                      ships it, and Darwin's <xlocale.h>),
#                                      libc++'s headers, clang's own headers,
#                                      the deny-list (tools/macos-check/libc:
#                                      glibc's headers with what Darwin lacks
#                                      poisoned, and #error for the headers
#                                      Darwin has not), Debian's arm64 C
#                                      library headers standing in for
#                                      Darwin's, Boost's, and for the tests
#                                      GoogleTest's and libspng's
#      -D_GNU_SOURCE                   what glibc's headers expect of a Linux
#                                      compiler for the whole C library (what
#                                      of it Darwin lacks, the deny-list
#                                      takes away again)
#      -DNATIVE_HELPER_SOURCE_DIR=...  the tests' build definitions, any text
#      -U__nonnull                     Darwin predefines __nonnull as a
#                                      nullability keyword; glibc uses the
#                                      name for a macro
#      -Wunguarded-availability        every interface newer than the
#                                      deployment target needs @available
#
# 3. Every shell script the Mac runs (the workflow's run: blocks,
#    tests/scripts/*.sh and the scripts they name) is checked against bash 3.2
#    and BSD userland by tools/mac-shell-check/check.py, whose canaries must
#    each fail it.
set -euo pipefail
cd "$(dirname "$0")/.."

clang=$(command -v clang++-14 || command -v clang++)
resource=$("$clang" -print-resource-dir)
libcxx=/usr/lib/llvm-14/include/c++/v1
cross=/usr/aarch64-linux-gnu/include
boost_configs=(/usr/lib/*/cmake/Boost-1.*)
boost_config=${boost_configs[0]}
for need in "$libcxx/charconv" "$cross/stdio.h" /usr/include/boost/json.hpp "$boost_config"; do
  if [ ! -e "$need" ]; then
    echo "check-macos: $need is missing (libc++-14-dev, libc6-dev-arm64-cross, libboost-json1.81-dev; scripts/setup.sh installs them)"
    exit 1
  fi
done

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failed=0
fail() {
  echo "check-macos: $*"
  failed=$((failed + 1))
}

# ---- 1. The Apple configuration ---------------------------------------------

# Configures the Apple configuration into $1 with the further arguments.
configure_apple() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -G "Unix Makefiles" --toolchain tools/macos-check/darwin-toolchain.cmake \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNATIVE_HELPER_TESTS=OFF -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
    -DBoost_DIR="$boost_config" "$@" >"$dir.log" 2>&1 || {
    cat "$dir.log"
    return 1
  }
}

# The arguments of the link command of native-helper in the configuration
# $1, one a line (xargs undoes CMake's quoting).
link_arguments() { xargs printf '%s\n' <"$1/CMakeFiles/native-helper.dir/link.txt"; }

# The sources that the configuration $1 compiles, one a line.
compiled_sources() { grep -o '"file": "[^"]*"' "$1/compile_commands.json" | sed 's/^"file": "//; s/"$//'; }

system_path() { [[ $1 == /usr/lib/* || $1 == /System/Library/* ]]; }

# Prints every library, library search path and run-time path of the link
# command of the configuration $1 that lies outside the system; fails when
# there is one.
outside_system() {
  local -a args linker=()
  mapfile -t args < <(link_arguments "$1")
  # Options handed to the linker (-Xlinker x, -Wl,x,y) are taken apart first.
  local i=1 arg
  while ((i < ${#args[@]})); do
    arg=${args[i]}
    case $arg in
      -Xlinker) linker+=("${args[i + 1]:-}"); i=$((i + 2)); continue ;;
      -Wl,*) IFS=, read -ra parts <<<"${arg#-Wl,}"; linker+=("${parts[@]}") ;;
      -o | -arch | -isysroot | -target) i=$((i + 2)); continue ;;  # their values are no libraries
      *) linker+=("$arg") ;;
    esac
    i=$((i + 1))
  done
  local found=0 n=${#linker[@]}
  i=0
  while ((i < n)); do
    arg=${linker[i]}
    case $arg in
      -sectcreate) i=$((i + 4)); continue ;;  # segment, section, file: a section's contents
      -framework | -weak_framework)
        # A framework by name comes from the SDK's /System/Library/Frameworks.
        [[ ${linker[i + 1]:-} == */* ]] && { echo "${linker[i + 1]}"; found=1; }
        i=$((i + 2)); continue ;;
      -L | -F | -rpath)
        system_path "${linker[i + 1]:-}" || { echo "$arg ${linker[i + 1]:-}"; found=1; }
        i=$((i + 2)); continue ;;
      -L* | -F*) system_path "${arg:2}" || { echo "$arg"; found=1; } ;;
      -l*)
        # The system's own libraries, all in the SDK's /usr/lib.
        case ${arg#-l} in
          c++ | System | objc | m | c | pthread | dl | proc) ;;
          *) echo "$arg"; found=1 ;;
        esac ;;
      -*) ;;  # a compiler or linker option naming no file
      *.a | *.o) ;;  # static: linked into the helper
      *) system_path "$arg" || { echo "$arg"; found=1; } ;;
    esac
    i=$((i + 1))
  done
  return "$found"
}

# The entitlements the helper uses, and no other: EventKit's calendars. The
# audio input it never records (reading which processes do needs none), and
# those that weaken the hardened runtime (allow-jit,
# allow-unsigned-executable-memory and the like) it never needs.
helper_entitlements=(com.apple.security.personal-information.calendars)

# Fails unless the entitlements file $1 grants exactly the helper's
# entitlements and those further arguments, each <true/>.
expect_entitlements() {
  local file=$1
  shift
  [ -f "$file" ] || { fail "no entitlements file $file"; return; }
  local expected actual
  expected=$(printf '%s\n' "${helper_entitlements[@]}" "$@" | sort | xargs)
  actual=$(grep -o '<key>[^<]*</key>' "$file" | sed 's/<[^>]*>//g' | sort | xargs)
  [ "$actual" = "$expected" ] || fail "$file grants \"$actual\", not exactly \"$expected\""
  [ "$(grep -c '<key>' "$file")" -eq "$(grep -c '<true/>' "$file")" ] || fail "$file grants an entitlement as other than true"
}

# The canaries: one entitlement too many must fail the check of the set,
# whether it weakens the hardened runtime or is the audio input, no longer
# one of the helper's.
for extra in com.apple.security.cs.allow-jit com.apple.security.device.audio-input; do
  printf '%s\n' '<plist version="1.0"><dict>' \
    '<key>com.apple.security.personal-information.calendars</key><true/>' \
    "<key>$extra</key><true/>" '</dict></plist>' >"$tmp/canary.entitlements"
  before=$failed
  expect_entitlements "$tmp/canary.entitlements" >/dev/null
  if ((failed == before)); then
    fail "entitlements that add $extra passed the check of the exact set"
  else
    failed=$before
  fi
done

apple=$tmp/apple
if configure_apple "$apple"; then
  if ! outside_system "$apple" >"$tmp/outside"; then
    fail "the Apple configuration links what is outside the system: $(tr '\n' ' ' <"$tmp/outside")"
  fi
  mapfile -t args < <(link_arguments "$apple")
  line=" ${args[*]} "
  [[ $line == *" -sectcreate -Xlinker __TEXT -Xlinker __info_plist -Xlinker $apple/Info.plist "* ||
    $line == *" -Wl,-sectcreate,__TEXT,__info_plist,$apple/Info.plist "* ]] ||
    fail "the Apple configuration does not embed the Info.plist: $line"
  [[ $line == *" -arch arm64 "* && $line != *" -arch x86_64 "* ]] || fail "the default Apple configuration is not for arm64 alone"

  sign=$(grep -h 'codesign ' "$apple/CMakeFiles/native-helper.dir/build.make" || true)
  [[ $sign == *"--options runtime"* && $sign == *"--identifier com.example.native-helper"* &&
    $sign == *"--timestamp=none"* && $sign == *"--sign - "* ]] ||
    fail "the ad hoc signing command is not as expected: $sign"
  entitlements=$(sed -n 's/.*--entitlements \([^ ]*\).*/\1/p' <<<"$sign")
  expect_entitlements "$entitlements" com.apple.security.get-task-allow

  # Signed with an identity, and built for Apple silicon and Intel: the same
  # configuration again.
  configure_apple "$apple" -DNATIVE_HELPER_SIGN_IDENTITY="Developer ID Application: Example (TEAMID1234)" \
    -DNATIVE_HELPER_UNIVERSAL=ON -DNATIVE_HELPER_BUNDLE_ID=org.example.host.helper
  sign=$(grep -h 'codesign ' "$apple/CMakeFiles/native-helper.dir/build.make" || true)
  [[ $sign == *"--timestamp "* && $sign == *"--identifier org.example.host.helper"* ]] ||
    fail "the signing command with an identity is not as expected: $sign"
  entitlements=$(sed -n 's/.*--entitlements \([^ ]*\).*/\1/p' <<<"$sign")
  expect_entitlements "$entitlements"
  grep -q '<string>org.example.host.helper</string>' "$apple/Info.plist" ||
    fail "the Info.plist does not hold NATIVE_HELPER_BUNDLE_ID"
  mapfile -t args < <(link_arguments "$apple")
  [[ " ${args[*]} " == *" -arch arm64 -arch x86_64 "* ]] || fail "NATIVE_HELPER_UNIVERSAL does not link both architectures"
  outside_system "$apple" >/dev/null || fail "the universal configuration links what is outside the system"
  # The sources of the product, as a Mac compiles them.
  mapfile -t sources < <(compiled_sources "$apple")
else
  fail "the Apple configuration does not configure"
  sources=()
fi

# The tests that the Mac job builds (the unit tests, the fakes and the
# end-to-end tests of tests/platform_e2e), listed by the same configuration
# with the tests on. Only the list is wanted: GoogleTest's libraries are named
# so that CMake finds them, and nothing is linked.
gtest_libs=/usr/lib/$(gcc -print-multiarch)
if configure_apple "$tmp/apple-tests" -DNATIVE_HELPER_TESTS=ON -DGTEST_INCLUDE_DIR=/usr/include \
  -DGTEST_LIBRARY="$gtest_libs/libgtest.a" -DGTEST_MAIN_LIBRARY="$gtest_libs/libgtest_main.a" \
  -DGMOCK_LIBRARY="$gtest_libs/libgmock.a" -DGMOCK_MAIN_LIBRARY="$gtest_libs/libgmock_main.a"; then
  mapfile -t test_sources < <(compiled_sources "$tmp/apple-tests" | grep "^$PWD/tests/")
  ((${#test_sources[@]} >= 20)) ||
    fail "only ${#test_sources[@]} test sources were found in the Apple configuration with the tests on"
  grep -q 'platform_e2e/machine_macos.cpp' <<<"${test_sources[*]}" ||
    fail "the Apple configuration with the tests on does not build tests/platform_e2e/machine_macos.cpp"
else
  fail "the Apple configuration with the tests on does not configure"
  test_sources=()
fi

# The canary: the same configuration with a Homebrew dylib linked.
if configure_apple "$tmp/canary" -DCMAKE_PROJECT_INCLUDE="$PWD/tools/macos-check/canaries/homebrew_dylib.cmake"; then
  outside_system "$tmp/canary" >/dev/null &&
    fail "the canary tools/macos-check/canaries/homebrew_dylib.cmake linked a Homebrew dylib unnoticed"
else
  fail "the canary configuration does not configure"
fi

# ---- 2. Every source, parsed -------------------------------------------------

# Boost, and for the tests GoogleTest and libspng, alone of this machine's
# headers.
mkdir -p "$tmp/boost" "$tmp/test-libraries"
ln -s /usr/include/boost "$tmp/boost/boost"
ln -s /usr/include/gtest /usr/include/gmock /usr/include/spng.h "$tmp/test-libraries/"
# The flags every file shares, as a response file.
printf '%s\n' -std=c++20 -fsyntax-only -nostdinc -nostdinc++ \
  -isystem tools/macos-check/include -isystem "$libcxx" -isystem "$resource/include" \
  -isystem tools/macos-check/libc -isystem "$cross" -isystem "$tmp/boost" -isystem "$tmp/test-libraries" \
  -D_GNU_SOURCE -U__nonnull -I src -I tests \
  '-DNATIVE_HELPER_SOURCE_DIR=\"/source\"' '-DNATIVE_HELPER_BIN=\"/build/native-helper\"' \
  '-DNATIVE_HELPER_INFO_PLIST=\"/build/Info.plist\"' \
  -Wall -Wextra -Werror -Wunguarded-availability >"$tmp/flags"

# parse <target> <file>: quiet on success, the file and clang's errors on failure.
parse() {
  local language=(-x c++)
  [[ $2 == *.mm ]] && language=(-x objective-c++ -fobjc-arc -fblocks)
  local errors
  if ! errors=$("$clang" "@$tmp/flags" -target "$1" "${language[@]}" "$2" 2>&1); then
    printf 'FAILED %s (%s)\n%s\n' "$2" "$1" "$errors"
  fi
}
export -f parse
export clang tmp

mapfile -t files < <(printf '%s\n' "${sources[@]}" "${test_sources[@]}" | sed "s|^$PWD/||" | sort -u)
for file in "${files[@]}"; do
  for target in arm64-apple-macos12.0 x86_64-apple-macos12.0; do printf '%s %s\n' "$target" "$file"; done
done | xargs -P "$(nproc)" -L1 bash -c 'parse "$@"' parse >"$tmp/parsed"
if [ -s "$tmp/parsed" ]; then
  cat "$tmp/parsed"
  fail "$(grep -c '^FAILED ' "$tmp/parsed") of $((2 * ${#files[@]})) parses failed"
fi
if ((${#files[@]} < 30)); then
  fail "only ${#files[@]} sources were found to parse; the Apple configuration lists the product's sources"
fi

# Every source of the backend is built on macOS, and the backend's headers
# (which hold Objective-C) are included by the backend alone.
while IFS= read -r source; do
  if ! grep -qx "  ${source#src/platform/macos/}" src/platform/macos/CMakeLists.txt; then
    fail "$source is not in src/platform/macos/CMakeLists.txt"
  fi
done < <(find src/platform/macos -name '*.mm' | sort)
if grep -rln '"platform/macos/' src tests --include='*.h' --include='*.cpp' | grep -v '^src/platform/macos/'; then
  fail "the files above include the macOS backend's headers"
fi

for canary in tools/macos-check/canaries/*.mm tools/macos-check/canaries/*.cpp; do
  if [ -z "$(parse arm64-apple-macos12.0 "$canary")" ]; then
    fail "the canary $canary compiled, but it holds a mistake the check must catch"
  fi
done

# ---- 3. The Mac's shell --------------------------------------------------------

# Every script the Mac runs (the workflow's run: blocks, tests/scripts, and the
# scripts they name) against bash 3.2 and BSD userland, and the canaries that
# must fail it (tools/mac-shell-check/check.py says which rules).
/usr/bin/python3 tools/mac-shell-check/check.py --canaries || fail "a canary of the Mac's shell check was not caught"
/usr/bin/python3 tools/mac-shell-check/check.py || fail "a script the Mac runs is not bash 3.2 and BSD userland"

echo "check-macos: the Apple configuration links only the system; ${#files[@]} sources parsed for arm64 and x86_64;" \
  "the Mac's scripts checked; $failed failures"
[ "$failed" -eq 0 ]
