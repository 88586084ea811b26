#!/usr/bin/env bash
# The release of the helper, built on a Mac (the Xcode command-line tools,
# CMake, and Homebrew's boost for its headers): one universal binary for
# Apple silicon and Intel Macs, macOS 12.0 on, signed with a Developer ID for
# the hardened runtime with its entitlements and identifier, notarized,
# verified, and zipped with its SHA-256 checksum. docs/macos.md says how a
# host embeds it.
#
# Usage: scripts/package-macos.sh [--ad-hoc] [output folder, default dist]
#   --ad-hoc   signs ad hoc and does not notarize: a trial of the recipe that
#              runs on the machine that built it, never to be shipped (the
#              zip's name says so)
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
if [ "${1:-}" = "--ad-hoc" ]; then
  adhoc=true
  shift
fi
out=${1:-dist}
say() { echo "package-macos: $*"; }

[ "$(uname -s)" = Darwin ] || { say "builds on macOS only"; exit 1; }
bundle_id=${NATIVE_HELPER_BUNDLE_ID:-com.example.native-helper}
if $adhoc; then
  identity=-
else
  identity=${NATIVE_HELPER_SIGN_IDENTITY:-}
  if [ -z "$identity" ] || [ "$identity" = "-" ]; then
    say "set NATIVE_HELPER_SIGN_IDENTITY to a Developer ID Application identity (or give --ad-hoc for a trial)"
    exit 1
  fi
fi
[ "$bundle_id" = com.example.native-helper ] &&
  say "NATIVE_HELPER_BUNDLE_ID is not set: the helper is identified as $bundle_id; set one of your own for a release"

# A fresh build: no cache variable of an earlier configuration carries over.
build="build-release"
rm -rf "$build"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DNATIVE_HELPER_TESTS=OFF -DNATIVE_HELPER_UNIVERSAL=ON \
  -DNATIVE_HELPER_SIGN_IDENTITY="$identity" -DNATIVE_HELPER_BUNDLE_ID="$bundle_id" \
  ${NATIVE_HELPER_VERSION:+-DNATIVE_HELPER_VERSION="$NATIVE_HELPER_VERSION"}
cmake --build "$build" -j "$(sysctl -n hw.ncpu)"  # signs as its last step
binary=$build/native-helper
version=$(plutil -extract CFBundleShortVersionString raw -o - "$build/Info.plist")

if $adhoc; then kind=adhoc; else kind=identity; fi
bash scripts/verify-macos.sh archs "$binary" arm64 x86_64
bash scripts/verify-macos.sh libraries "$binary"
bash scripts/verify-macos.sh info-plist "$binary" "$bundle_id"
bash scripts/verify-macos.sh signature "$binary" "$kind"
# It starts, answers and ends with status 0 when its input ends, with
# nothing on standard error. (End of input ends it at once, so the input stays
# open until the reply has come.)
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
    ditto -c -k "$binary" "$build/notarize.zip"
    say "submitting to the notary service (this waits for its answer)"
    xcrun notarytool submit "$build/notarize.zip" "${credentials[@]}" --wait --output-format json \
      >"$build/notary.json"
    if ! grep -q '"status" *: *"Accepted"' "$build/notary.json"; then
      cat "$build/notary.json"
      id=$(sed -n 's/.*"id" *: *"\([^"]*\)".*/\1/p' "$build/notary.json" | head -n1)
      [ -z "$id" ] || xcrun notarytool log "$id" "${credentials[@]}" || true
      say "notarization was not accepted"
      exit 1
    fi
    assessment=$(spctl --assess --type install -vv "$binary" 2>&1) || true
    grep -q 'source=Notarized Developer ID' <<<"$assessment" || {
      say "Gatekeeper does not assess the helper as notarized: $assessment"
      exit 1
    }
    notarized=true
    say "notarized: $assessment"
  else
    say "NOT NOTARIZED: no notarization credentials in the environment (NOTARY_KEYCHAIN_PROFILE;" \
      "NOTARY_KEY, NOTARY_KEY_ID and NOTARY_ISSUER; or NOTARY_APPLE_ID, NOTARY_TEAM_ID and NOTARY_PASSWORD)." \
      "Gatekeeper refuses the helper downloaded on its own; notarizing the host that embeds it covers it."
  fi
fi

name=native-helper-$version-macos-universal
$adhoc && name+=-adhoc
! $adhoc && ! $notarized && name+=-unnotarized
mkdir -p "$out"
rm -f "$out/$name.zip" "$out/$name.zip.sha256"
# ditto keeps the signature's extended attributes and the executable bit.
ditto -c -k "$binary" "$out/$name.zip"
(cd "$out" && shasum -a 256 "$name.zip" >"$name.zip.sha256")
say "$out/$name.zip ($(cut -d' ' -f1 "$out/$name.zip.sha256"))"
