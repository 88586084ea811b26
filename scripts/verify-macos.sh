#!/usr/bin/env bash
# Checks a built macOS helper, on a Mac: what the Linux checks
# (scripts/check-macos.sh) can only show of the build's configuration, shown
# of the binary itself. .github/workflows/macos.yml and
# scripts/package-macos.sh run it.
#
# Usage: scripts/verify-macos.sh <check> <binary> [arguments]
#   libraries                 otool -L lists nothing outside /usr/lib and
#                             /System/Library, in every architecture: a
#                             Homebrew library would end the helper before
#                             main() on any other Mac
#   info-plist <bundle-id>    the Info.plist is embedded (__TEXT,__info_plist)
#                             in every architecture, is a valid property list
#                             with that CFBundleIdentifier, and the signature
#                             binds it under that identifier
#   archs <arch>...           lipo -archs gives exactly these architectures,
#                             each built to run from macOS 12.0 on
#   signature adhoc|identity  a strict signature for the hardened runtime with
#                             exactly the calendar
#                             entitlements, and get-task-allow when ad hoc
#                             but never with an identity, which must be a
#                             Developer ID with a secure timestamp
set -euo pipefail

check=${1:?usage: scripts/verify-macos.sh <check> <binary> [arguments]}
binary=${2:?usage: scripts/verify-macos.sh <check> <binary> [arguments]}
shift 2
[ -f "$binary" ] || { echo "verify-macos: no file $binary"; exit 1; }
fail() {
  echo "verify-macos: $binary: $*"
  exit 1
}

case $check in
  libraries)
    dependencies=$(otool -L -arch all "$binary" | sed -n 's/^[[:space:]]\{1,\}\(.*\) (compatibility version.*/\1/p')
    [ -n "$dependencies" ] || fail "otool -L lists no libraries at all"
    outside=$(grep -vE '^(/usr/lib/|/System/Library/)' <<<"$dependencies" || true)
    [ -z "$outside" ] || fail "links libraries outside the system: $outside"
    echo "verify-macos: links only the system: $(sort -u <<<"$dependencies" | tr '\n' ' ')"
    ;;

  info-plist)
    id=${1:?info-plist needs the bundle identifier}
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    for arch in $(lipo -archs "$binary"); do
      otool -l -arch "$arch" "$binary" | grep -A1 'sectname __info_plist' | grep -q 'segname __TEXT' ||
        fail "no __TEXT,__info_plist section ($arch)"
      lipo -thin "$arch" "$binary" -output "$work/$arch" 2>/dev/null || cp "$binary" "$work/$arch"
      xcrun segedit "$work/$arch" -extract __TEXT __info_plist "$work/$arch.plist"
      plutil -lint "$work/$arch.plist" >/dev/null || fail "the embedded Info.plist is not a valid property list ($arch)"
      [ "$(plutil -extract CFBundleIdentifier raw -o - "$work/$arch.plist")" = "$id" ] ||
        fail "the embedded CFBundleIdentifier is not $id ($arch)"
      [ "$(plutil -extract LSBackgroundOnly raw -o - "$work/$arch.plist")" = "true" ] ||
        fail "the embedded Info.plist is not background-only ($arch)"
      for key in NSCalendarsFullAccessUsageDescription NSCalendarsUsageDescription NSRemindersFullAccessUsageDescription \
        NSRemindersUsageDescription; do
        [ -n "$(plutil -extract "$key" raw -o - "$work/$arch.plist")" ] || fail "the embedded Info.plist lacks $key ($arch)"
      done
    done
    info=$(codesign --display --verbose=2 "$binary" 2>&1)
    grep -qx "Identifier=$id" <<<"$info" || fail "not signed with the identifier $id: $info"
    grep -q '^Info.plist entries=' <<<"$info" || fail "the signature does not bind the Info.plist: $info"
    echo "verify-macos: the Info.plist of $id is embedded and bound to the signature"
    ;;

  archs)
    (($# > 0)) || fail "archs needs the expected architectures"
    actual=$(lipo -archs "$binary" | tr ' ' '\n' | sort | xargs)
    expected=$(printf '%s\n' "$@" | sort | xargs)
    [ "$actual" = "$expected" ] || fail "built for \"$actual\", not \"$expected\""
    for arch in $actual; do
      otool -l -arch "$arch" "$binary" | grep -A4 LC_BUILD_VERSION | grep -q 'minos 12.0' ||
        fail "the $arch slice is not built for macOS 12.0 on"
    done
    echo "verify-macos: $actual, from macOS 12.0 on"
    ;;

  signature)
    kind=${1:?signature needs adhoc or identity}
    codesign --verify --strict --verbose=2 "$binary"
    info=$(codesign --display --verbose=2 "$binary" 2>&1)
    grep -q '^CodeDirectory.*flags=.*runtime' <<<"$info" || fail "not signed for the hardened runtime: $info"
    entitlements=$(codesign --display --entitlements - --xml "$binary" 2>/dev/null)
    # Exactly the calendar entitlement, and get-task-allow
    # in an ad hoc build: nothing that weakens the hardened runtime.
    actual=$(grep -o '<key>[^<]*</key>' <<<"$entitlements" | sed 's/<[^>]*>//g' | sort | xargs)
    debuggable=false
    grep -q '<key>com.apple.security.get-task-allow</key>' <<<"$entitlements" && debuggable=true
    wanted=(com.apple.security.personal-information.calendars)
    if [ "$kind" = adhoc ]; then wanted+=(com.apple.security.get-task-allow); fi
    expected=$(printf "%s\n" "${wanted[@]}" | sort | xargs)
    [ "$actual" = "$expected" ] || fail "the entitlements are \"$actual\", not exactly \"$expected\""
    case $kind in
      adhoc)
        grep -q '^Signature=adhoc' <<<"$info" || fail "not signed ad hoc: $info"
        $debuggable || fail "an ad hoc development build lacks com.apple.security.get-task-allow"
        ;;
      identity)
        grep -q '^Signature=adhoc' <<<"$info" && fail "signed ad hoc, not with an identity"
        grep -q '^Authority=Developer ID Application: ' <<<"$info" || fail "not signed with a Developer ID Application identity: $info"
        grep -q '^Timestamp=' <<<"$info" || fail "the signature has no secure timestamp: $info"
        $debuggable && fail "a build signed with an identity carries com.apple.security.get-task-allow"
        ;;
      *) fail "signature takes adhoc or identity, not $kind" ;;
    esac
    echo "verify-macos: signed ($kind) for the hardened runtime with its entitlements"
    ;;

  *)
    echo "verify-macos: unknown check $check"
    exit 1
    ;;
esac
