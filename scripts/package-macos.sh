#!/usr/bin/env bash
# The release of the helper, built on a Mac (the Xcode command-line tools,
# CMake, and Homebrew's boost for its headers): one universal binary for
# Apple silicon and Intel Macs, macOS 12.0 on, signed with a Developer ID for
# the hardened runtime with its entitlements and identifier, notarized,
# verified, and zipped with its SHA-256 checksum. docs/macos.md says how a
# host embeds it.
#
# Usage: scripts/package-macos.sh [--dry-run] [--ad-hoc] [output folder, default dist]
#   --ad-hoc   signs ad hoc and does not notarize: a trial of the recipe that
#              runs on the machine that built it, never to be shipped (the
#              zip's name says so)
#   --dry-run  prints each command, prefixed with "+ ", instead of running
#              it, on any system: what the recipe would do with this
#              environment. Nothing is built, signed, sent or written. The
#              commands succeed but for those that
#              NATIVE_HELPER_DRY_RUN_FAIL names (for the tests of the recipe's
#              failures): "notarize" (the notary service does not accept the
#              binary) and "gatekeeper" or "gatekeeper=<n>" (Gatekeeper's
#              assessment fails, every time or the first n times).
#
# Environment:
#   NATIVE_HELPER_SIGN_IDENTITY  "Developer ID Application: Example Corp
#                                (TEAMID1234)", in the keychain search list
#   NATIVE_HELPER_BUNDLE_ID      the helper's bundle identifier (default
#                                com.example.native-helper: set your own)
#   NATIVE_HELPER_VERSION        its version, 1 to 3 integers (default: the
#                                project's)
#   Notarization with notarytool, by the first of these that is complete:
#     NOTARY_KEYCHAIN_PROFILE                     a profile saved with
#                                                 `xcrun notarytool store-credentials`
#     NOTARY_KEY, NOTARY_KEY_ID, NOTARY_ISSUER    an App Store Connect API key
#                                                 (the .p8 file's path)
#     NOTARY_APPLE_ID, NOTARY_TEAM_ID, NOTARY_PASSWORD
#                                                 an Apple ID with an
#                                                 app-specific password
#   Without any of them the binary is not notarized: the script says so, and
#   the zip's name ends in -unnotarized.
set -euo pipefail
cd "$(dirname "$0")/.."

adhoc=false
dry=false
while [ $# -gt 0 ]; do
  case $1 in
    --ad-hoc) adhoc=true ;;
    --dry-run) dry=true ;;
    *) break ;;
  esac
  shift
done
out=${1:-dist}
say() { echo "package-macos: $*"; }

# run <command...>: runs it, or in a dry run prints it and succeeds unless
# NATIVE_HELPER_DRY_RUN_FAIL makes this step fail (see above).
run() {
  if ! $dry; then
    "$@"
    return
  fi
  # Printed as a shell would read it, but for the passwords.
  local arg hide=false
  printf '+'
  for arg in "$@"; do
    if $hide; then printf ' <hidden>'; else printf ' %q' "$arg"; fi
    hide=false
    [ "$arg" = --password ] && hide=true
  done
  printf '\n'
  local fails=" ${NATIVE_HELPER_DRY_RUN_FAIL:-} "
  case "$1 $2 $3" in
    "xcrun notarytool submit")
      if [[ $fails == *" notarize "* ]]; then
        echo '{"id":"00000000-dry-run","status":"Invalid","message":"Processing complete"}'
        return 1
      fi
      echo '{"id":"00000000-dry-run","status":"Accepted","message":"Processing complete"}' ;;
    spctl*)
      # The assessment's attempt is counted by the loop that makes it.
      if [[ $fails =~ \ gatekeeper(=([0-9]+))?\  ]] && { [ -z "${BASH_REMATCH[2]}" ] || ((attempt <= BASH_REMATCH[2])); }; then
        echo "${!#}: rejected (the ticket is not found)"
        return 3
      fi
      echo "${!#}: accepted"
      echo "source=Notarized Developer ID" ;;
  esac
}

$dry || [ "$(uname -s)" = Darwin ] || { say "builds on macOS only"; exit 1; }
bundle_id=${NATIVE_HELPER_BUNDLE_ID:-com.example.native-helper}
if $adhoc; then
  identity=-
  [ "$bundle_id" = com.example.native-helper ] &&
    say "NATIVE_HELPER_BUNDLE_ID is not set: this trial is identified as $bundle_id"
else
  identity=${NATIVE_HELPER_SIGN_IDENTITY:-}
  if [ -z "$identity" ] || [ "$identity" = "-" ]; then
    say "set NATIVE_HELPER_SIGN_IDENTITY to a Developer ID Application identity (or give --ad-hoc for a trial)"
    exit 1
  fi
  # A release under the placeholder would be shipped as someone else's: the
  # identifier names the permissions macOS keeps for the helper.
  if [ "$bundle_id" = com.example.native-helper ]; then
    say "NATIVE_HELPER_BUNDLE_ID is not set: a build signed with $identity needs an identifier of your own" \
      "(com.yourcompany.host.native-helper, say); only --ad-hoc builds under com.example.native-helper"
    exit 1
  fi
fi

# A fresh build: no cache variable of an earlier configuration carries over.
build="build-release"
run rm -rf "$build"
run cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DNATIVE_HELPER_TESTS=OFF -DNATIVE_HELPER_UNIVERSAL=ON \
  -DNATIVE_HELPER_SIGN_IDENTITY="$identity" -DNATIVE_HELPER_BUNDLE_ID="$bundle_id" \
  ${NATIVE_HELPER_VERSION:+-DNATIVE_HELPER_VERSION="$NATIVE_HELPER_VERSION"}
if $dry; then jobs=2; else jobs=$(sysctl -n hw.ncpu); fi
run cmake --build "$build" -j "$jobs"  # signs as its last step
binary=$build/native-helper
if $dry; then
  # What the build would write into the Info.plist: the version given, or
  # the project's (project(... VERSION x.y.z) in CMakeLists.txt).
  version=${NATIVE_HELPER_VERSION:-$(sed -n 's/^project([^ ]* VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)}
  [ -n "$version" ] || { say "no project version in CMakeLists.txt"; exit 1; }
else
  version=$(plutil -extract CFBundleShortVersionString raw -o - "$build/Info.plist")
fi

if $adhoc; then kind=adhoc; else kind=identity; fi
run bash scripts/verify-macos.sh archs "$binary" arm64 x86_64
run bash scripts/verify-macos.sh libraries "$binary"
run bash scripts/verify-macos.sh info-plist "$binary" "$bundle_id"
run bash scripts/verify-macos.sh signature "$binary" "$kind"
# It starts, answers and ends with status 0 when its input ends, with
# nothing on standard error. (End of input ends it at once, so the input stays
# open until the reply has come.)
if $dry; then
  echo "+ (\"$binary\" answers hello, ends with status 0 when its input ends, and writes nothing on standard error)"
else
mkfifo "$build/input"
"$binary" <"$build/input" >"$build/output.txt" 2>"$build/stderr.txt" &
helper=$!
exec 3>"$build/input"
printf '{"id":1,"type":"hello"}\n' >&3
for _ in $(seq 100); do
  [ -s "$build/output.txt" ] && break
  sleep 0.1
done
exec 3>&-
status=0
wait "$helper" || status=$?
reply=$(cat "$build/output.txt")
[[ $reply == '{"id":1,"result":{"version":1,"micWatch":'* ]] || { say "the helper answered: $reply"; exit 1; }
[ "$status" -eq 0 ] || { say "the helper ended with status $status"; exit 1; }
[ ! -s "$build/stderr.txt" ] || { say "the helper wrote to standard error: $(cat "$build/stderr.txt")"; exit 1; }
fi

notarized=false
if ! $adhoc; then
  credentials=()
  if [ -n "${NOTARY_KEYCHAIN_PROFILE:-}" ]; then
    credentials=(--keychain-profile "$NOTARY_KEYCHAIN_PROFILE")
  elif [ -n "${NOTARY_KEY:-}" ] && [ -n "${NOTARY_KEY_ID:-}" ] && [ -n "${NOTARY_ISSUER:-}" ]; then
    credentials=(--key "$NOTARY_KEY" --key-id "$NOTARY_KEY_ID" --issuer "$NOTARY_ISSUER")
  elif [ -n "${NOTARY_APPLE_ID:-}" ] && [ -n "${NOTARY_TEAM_ID:-}" ] && [ -n "${NOTARY_PASSWORD:-}" ]; then
    credentials=(--apple-id "$NOTARY_APPLE_ID" --team-id "$NOTARY_TEAM_ID" --password "$NOTARY_PASSWORD")
  fi
  if ((${#credentials[@]})); then
    # The notary service takes a zip; a bare executable cannot have its
    # ticket stapled, so Gatekeeper looks the ticket up online.
    run ditto -c -k "$binary" "$build/notarize.zip"
    say "submitting to the notary service (this waits for its answer)"
    # Whatever the submission ends with, the service's answer and its log
    # are shown before the recipe fails: they say why.
    submitted=0
    answer=$(run xcrun notarytool submit "$build/notarize.zip" "${credentials[@]}" --wait --output-format json) ||
      submitted=$?
    echo "$answer"
    if [ "$submitted" -ne 0 ] || ! grep -q '"status" *: *"Accepted"' <<<"$answer"; then
      id=$(sed -n 's/.*"id" *: *"\([^"]*\)".*/\1/p' <<<"$answer" | head -n1)
      if [ -n "$id" ]; then
        run xcrun notarytool log "$id" "${credentials[@]}" || say "the notarization log of $id could not be fetched"
      else
        say "the notary service gave no submission id: there is no log to fetch"
      fi
      say "notarization was not accepted (notarytool submit ended with status $submitted)"
      exit 1
    fi
    # The notarization ticket can take a while to reach Gatekeeper's servers:
    # the assessment is tried a few times, a while apart, before it fails.
    attempts=5
    for ((attempt = 1; ; attempt++)); do
      say "assessing (attempt $attempt of $attempts): spctl --assess --type install -vv $binary"
      assessed=0
      assessment=$(run spctl --assess --type install -vv "$binary" 2>&1) || assessed=$?
      echo "$assessment"
      if [ "$assessed" -eq 0 ] && grep -q 'source=Notarized Developer ID' <<<"$assessment"; then
        break
      fi
      if ((attempt == attempts)); then
        say "Gatekeeper does not assess the helper as notarized after $attempts attempts (spctl ended with status $assessed)"
        exit 1
      fi
      $dry || sleep 30
    done
    notarized=true
    say "notarized: $(grep 'source=' <<<"$assessment")"
  else
    say "NOT NOTARIZED: no notarization credentials in the environment (NOTARY_KEYCHAIN_PROFILE;" \
      "NOTARY_KEY, NOTARY_KEY_ID and NOTARY_ISSUER; or NOTARY_APPLE_ID, NOTARY_TEAM_ID and NOTARY_PASSWORD)." \
      "Gatekeeper refuses the helper downloaded on its own; notarizing the host that embeds it covers it."
  fi
fi

name=native-helper-$version-macos-universal
$adhoc && name+=-adhoc
! $adhoc && ! $notarized && name+=-unnotarized
run mkdir -p "$out"
run rm -f "$out/$name.zip" "$out/$name.zip.sha256"
# ditto keeps the signature's extended attributes and the executable bit.
run ditto -c -k "$binary" "$out/$name.zip"
if $dry; then
  echo "+ (cd $out && shasum -a 256 $name.zip >$name.zip.sha256)"
  say "$out/$name.zip (dry run: nothing was made)"
  exit 0
fi
(cd "$out" && shasum -a 256 "$name.zip" >"$name.zip.sha256")
say "$out/$name.zip ($(cut -d' ' -f1 "$out/$name.zip.sha256"))"
