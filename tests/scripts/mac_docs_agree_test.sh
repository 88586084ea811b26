#!/usr/bin/env bash
# What a host's engineers read about the Mac, in docs/macos.md ("What the host
# must carry", Signing) and in the Electron part of clients/node/README.md:
# both name the same things the host must carry, both name the helper's
# entitlements as packaging/macos/native-helper.entitlements holds them, and
# neither repeats what is no longer so; the table of which step of the Mac
# job shows which property names steps the workflow has.
set -uo pipefail
cd "$(dirname "$0")/../.."
docs=(docs/macos.md clients/node/README.md)
failures=0
fail() { echo "$*"; failures=$((failures + 1)); }

# What the host must carry, and what it must know, named in both.
facts=(
  NSCalendarsFullAccessUsageDescription
  NSCalendarsUsageDescription
  NSRemindersFullAccessUsageDescription
  NSRemindersUsageDescription
  com.apple.security.personal-information.calendars
  AXIsProcessTrusted
  'systemPreferences.isTrustedAccessibilityClient(true)'
  'responsible process'
  'Intel Macs'
)
# The helper's own entitlements, from the file it is signed with (a loop of
# read, not mapfile: a Mac's bash is 3.2).
entitlements=()
while IFS= read -r key; do
  entitlements+=("$key")
done < <(grep -o '<key>[^<]*</key>' packaging/macos/native-helper.entitlements | sed 's/<[^>]*>//g')
((${#entitlements[@]})) || fail "no entitlement in packaging/macos/native-helper.entitlements"
for doc in "${docs[@]}"; do
  for fact in "${facts[@]}" ${entitlements[@]+"${entitlements[@]}"}; do
    grep -qF -- "$fact" "$doc" || fail "$doc does not name $fact"
  done
done

# What was once so and is no longer: entitlements the helper does not carry,
# named as its own, and an Intel Mac that could not run the release.
for doc in "${docs[@]}"; do
  for gone in 'runtime exceptions' 'four entitlements' "helper's four" 'Intel Mac it cannot' 'audio input, and'; do
    grep -qiF -- "$gone" "$doc" && fail "$doc still says \"$gone\""
  done
done
grep -q 'device.audio-input' packaging/macos/native-helper.entitlements &&
  fail "the helper is signed with audio-input, which docs/macos.md says it does not carry"

# The table of docs/macos.md that says which step of the Mac job shows which
# property names steps the workflow has: each row's second cell that begins
# with a quoted name names a step, so that a renamed step fails here.
steps=$(sed -n 's/^[[:space:]]*- name: //p' .github/workflows/macos.yml | sed 's/^"\(.*\)"$/\1/')
rows=0
while IFS= read -r row; do
  cell=$(printf '%s\n' "$row" | awk -F' [|] ' '{ print $2 }')
  case $cell in
    '"'*)
      name=${cell#\"}
      name=${name%%\"*}
      rows=$((rows + 1))
      grep -qxF -- "$name" <<<"$steps" || fail "docs/macos.md names the step \"$name\", which .github/workflows/macos.yml has not"
      ;;
  esac
done < <(sed -n '/^| property | the step of/,/^$/p' docs/macos.md)
[ "$rows" -gt 0 ] || fail "docs/macos.md has no table of the steps that show each property"

echo "mac docs agree: $failures failures"
[ "$failures" -eq 0 ]
